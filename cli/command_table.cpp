/*
 * Expands one list of entry functions twice, first to declare them and then to call them and fill
 * the table of commands. Lookup by name and the help texts read that one table, so a command added
 * to the list appears in both, at its place in the list. The lookups in CommandArgs serve code
 * that reads the options once the parser has filled them in.
 */
#include "cli/command_table.h"

#include "cli/command_line.h"

// The commands in the order --help lists them: one line each, naming the
// function that the command's own file defines to give its entry.
#define BOOTDECK_COMMANDS(X) \
    X(ListEntry)             \
    X(CurrentEntry)          \
    X(ShowEntry)             \
    X(SelectEntry)           \
    X(DiffEntry)             \
    X(AddEntry)              \
    X(SaveCurrentEntry)      \
    X(DropKeptEntry)         \
    X(RemoveEntry)           \
    X(RenameEntry)           \
    X(CopyEntry)             \
    X(SetEntry)              \
    X(MoveEntry)             \
    X(EditEntry)             \
    X(ImportMenuEntry)       \
    X(ExportMenuEntry)       \
    X(CheckEntry)            \
    X(FsckEntry)

#define BOOTDECK_DECLARE(entry) CommandEntry entry();
// The declarations stand outside the unnamed namespace below, so they refer to functions that
// other source files define.
BOOTDECK_COMMANDS(BOOTDECK_DECLARE)
#undef BOOTDECK_DECLARE

namespace {

// UsageText puts the commands' lines between this text and kUsageTail, so this one must end with a
// line feed, and the tail begins with one to leave a blank line.
const char* const kUsageHead =
    "Usage: boot-deck [--drive PATH] [COMMAND ...]\n"
    "       boot-deck --help | -h | --version\n"
    "       boot-deck help [COMMAND] | COMMAND --help\n"
    "\n"
    "Keeps up to 50 boot configurations (a batch file and a driver file that\n"
    "replace the root AUTOEXEC.BAT and CONFIG.SYS) of a DOS drive, lets you add\n"
    "and edit them, and installs the one you select. Without a command it runs\n"
    "full screen: the terminal must have at least 80 columns and 25 rows.\n"
    "\n"
    "Commands (each runs once and ends, without the full screen):\n";

const char* const kUsageTail =
    "\n"
    "Options:\n"
    "  --drive PATH      the folder or FAT disk image that is drive C:\n"
    "                    (in place of BOOTDECK_DRIVE), before the command or after\n"
    "  --freedos         FreeDOS's root pair and menus: FDCONFIG.SYS, choice\n"
    "                    digits, the batch file SHELL=... /P= names\n"
    "\n"
    "Environment:\n"
    "  BOOTDECK_DRIVE    the folder that is the root of drive C:\n"
    "                    (default: the current directory, which must lie inside it),\n"
    "                    or a FAT disk image file (IMAGE@N: its partition N)\n"
    "  BOOTDECK_DOS      'freedos': --freedos for every command that touches the\n"
    "                    root pair (FDCONFIG.SYS and the batch file its SHELL\n"
    "                    line's /P= names)\n"
    "  BOOTDECK_RESTART  shell command that restarts the machine after Select\n"
    "  BOOTDECK_MOUSE    'off': no mouse; 'on': the mouse also under GNU screen\n"
    "  BOOTDECK_IGNORE_OPEN  set (not 0): write to a disk image that another\n"
    "                    program has open (refused otherwise)\n"
    "  NO_COLOR          set and not empty: monochrome display\n"
    "  VISUAL, EDITOR    edit's editor, a shell command line (default: vi)\n"
    "\n"
    "Exit status: 0 done (full screen: quit), 1 refused or a file could not be\n"
    "saved, 2 usage error or bad start-up (also: the drive is in use),\n"
    "3 configuration installed but no restart command, 4 select could not put\n"
    "the first root file back after the second failed (both are named),\n"
    "5 a change of several files stopped half way (the next start finishes it).\n";

}  // namespace

std::optional<std::string> CommandArgs::value(const std::string& option) const {
    // An option that was not given and a flag given without a value look the same here; given()
    // tells them apart.
    const auto it = options.find(option);
    return it == options.end() ? std::nullopt : it->second;
}

std::optional<long> CommandArgs::number(const std::string& option) const {
    long n = 0;
    const std::optional<std::string> text = value(option);
    // Text that ParseNumber rejects also gives none, just like an absent option.
    if (!text || !ParseNumber(*text, n)) return std::nullopt;
    return n;
}

const std::vector<CommandEntry>& Commands() {
#define BOOTDECK_ENTRY(entry) entry(),
    // Filled on the first call and then kept unchanged, so the pointers FindCommand returns stay
    // valid. Being local to the function, it is also ready if another file's static initialisation
    // asks for it.
    static const std::vector<CommandEntry> all = {BOOTDECK_COMMANDS(BOOTDECK_ENTRY)};
#undef BOOTDECK_ENTRY
    return all;
}

const CommandEntry* FindCommand(const std::string& name) {
    for (const CommandEntry& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

std::string HelpLines(const CommandEntry& entry) {
    constexpr size_t kAboutColumn = 27;   // from 0
    std::string text;
    for (const Usage& u : entry.usage) {
        std::string line = std::string("  ") + entry.name + (*u.args ? " " : "") + u.args;
        // Beside the synopsis when two blanks still fit before the column.
        line += line.size() + 2 <= kAboutColumn ? std::string(kAboutColumn - line.size(), ' ')
                                                : "\n" + std::string(kAboutColumn, ' ');
        // A line feed within the description gets 27 blanks after it, so the following lines align
        // with the first.
        for (const char* c = u.about; *c; ++c) line += *c == '\n' ? "\n" + std::string(kAboutColumn, ' ') : std::string(1, *c);
        text += line + "\n";
    }
    return text;
}

std::string UsageText() {
    std::string text = kUsageHead;
    for (const CommandEntry& c : Commands()) text += HelpLines(c);
    // The help word is not in the table, so an entry is built on the spot to give it the same
    // layout. Its run stays null: it serves the text alone.
    text += HelpLines({.name = kHelpWord, .usage = {{"[COMMAND]", "this text, or COMMAND's lines alone (as COMMAND --help)"}}});
    return text + kUsageTail;
}

std::string CommandHelp(const CommandEntry& entry) {
    return std::string("Usage: boot-deck [--drive PATH] ") + entry.name + " ...\n\n" + HelpLines(entry);
}
