#include "cli/command_line.h"

#include <algorithm>
#include <cctype>

const char* const kUsageText =
    "Usage: boot-deck [--drive PATH] [COMMAND ...]\n"
    "       boot-deck --help | --version\n"
    "\n"
    "Keeps up to 50 boot configurations (a batch file and a driver file that\n"
    "replace the root AUTOEXEC.BAT and CONFIG.SYS) of a DOS drive, lets you add\n"
    "and edit them, and installs the one you select. Without a command it runs\n"
    "full screen: the terminal must have at least 80 columns and 25 rows.\n"
    "\n"
    "Commands (each runs once and ends, without the full screen):\n"
    "  list [--json]            the configurations; * marks the one installed now;\n"
    "                           then the kept pairs\n"
    "  list --kept [--json]     the kept pairs alone\n"
    "  show N [--raw] [--autoexec | --config]\n"
    "                           configuration N's files as UTF-8 text (--raw: the bytes)\n"
    "  select N [--restart] [--freedos]\n"
    "                           install configuration N, all or nothing\n"
    "  select --title TITLE [--restart] [--freedos]\n"
    "                           install the configuration titled TITLE;\n"
    "                           --restart then runs BOOTDECK_RESTART\n"
    "  diff N [M]               a unified diff of N's files against M's or the root\n"
    "                           files' (status 0 the same, 1 different, 2 trouble)\n"
    "  add --title TITLE --autoexec FILE --config FILE [--cp437]\n"
    "                           a new configuration from two host text files\n"
    "                           (UTF-8; --cp437: code page 437 as DOS wrote them)\n"
    "  save-current --title TITLE [--from-kept [K]] [--freedos]\n"
    "                           a new configuration from the root files as they are\n"
    "                           (--from-kept: from kept pair K, AUTOEXEC.BKK and\n"
    "                           CONFIG.BKK, which then goes)\n"
    "  drop-kept K              kept pair K goes\n"
    "  remove N                 configuration N goes; those above move down one\n"
    "  rename N --title TITLE   a new title for configuration N\n"
    "  copy N --title TITLE     a new configuration at the end with N's files\n"
    "  set N [--autoexec FILE] [--config FILE] [--title TITLE] [--cp437]\n"
    "                           replace N's files from host text files, its title\n"
    "  move N M                 configuration N becomes number M\n"
    "  import-menu [--config FILE] [--autoexec FILE] [--cp437] [--dry-run] [--freedos]\n"
    "                           one configuration per choice of a DOS menu CONFIG.SYS\n"
    "                           and its AUTOEXEC.BAT (default: the drive's root pair)\n"
    "  export-menu [N...] [--default N] [--timeout SECONDS] [--to-root | --config FILE --autoexec FILE] [--freedos]\n"
    "                           configurations N... (default: all) as one menu pair,\n"
    "                           installed as select installs, written to FILEs, or shown\n"
    "  check N | --root [--json] [--freedos]\n"
    "                           what would keep configuration N (or the root pair)\n"
    "                           from booting; status 1 when anything is found\n"
    "\n"
    "Options:\n"
    "  --drive PATH      the folder or FAT disk image that is drive C:\n"
    "                    (in place of BOOTDECK_DRIVE)\n"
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
    "\n"
    "Exit status: 0 done (full screen: quit), 1 refused or a file could not be\n"
    "saved, 2 usage error or bad start-up (also: the drive is in use),\n"
    "3 configuration installed but no restart command, 4 select could not put\n"
    "the first root file back after the second failed (both are named),\n"
    "5 a change of several files stopped half way (the next start finishes it).\n";

namespace {

struct Parser {
    const std::vector<std::string>& args;
    size_t at = 0;
    std::string& error;

    bool fail(std::string reason) {
        error = std::move(reason);
        return false;
    }
    bool done() const { return at >= args.size(); }

    // The value after option `name`, once.
    bool value(const std::string& name, std::string& out, bool& seen) {
        if (seen) return fail(name + " given twice");
        if (at + 1 >= args.size()) return fail(name + " needs a value");
        seen = true;
        out = args[++at];
        ++at;
        return true;
    }
    // A value that names a file: never empty.
    bool file(const std::string& name, std::string& out, bool& seen) {
        if (!value(name, out, seen)) return false;
        return !out.empty() || fail(name + " needs a file");
    }
    bool flag(const std::string& name, bool& out) {
        if (out) return fail(name + " given twice");
        out = true;
        ++at;
        return true;
    }
};

// A configuration number: decimal digits. Numbers too big for any
// configuration stay too big.
bool ParseNumber(const std::string& text, long& number) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    number = text.size() - first > 6 ? 1000000 : std::stol("0" + text.substr(first));
    return true;
}

bool ParseList(Parser& p, CommandLine& c) {
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        if (a == "--json") {
            if (!p.flag(a, c.json)) return false;
        } else if (a == "--kept") {
            if (!p.flag(a, c.kept)) return false;
        } else {
            return p.fail("list: unknown argument '" + a + "'");
        }
    }
    return true;
}

bool ParseShow(Parser& p, CommandLine& c) {
    bool part = false, numbered = false;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        if (a == "--raw") {
            if (!p.flag(a, c.raw)) return false;
        } else if (a == "--autoexec" || a == "--config") {
            if (part) return p.fail("show: give --autoexec or --config, once");
            part = true;
            c.part = a == "--autoexec" ? ShowPart::Batch : ShowPart::Driver;
            ++p.at;
        } else if (!numbered && ParseNumber(a, c.number)) {
            numbered = true;
            ++p.at;
        } else {
            return p.fail("show: unknown argument '" + a + "'");
        }
    }
    if (!numbered) return p.fail("show: which configuration? (show N)");
    return true;
}

bool ParseSelect(Parser& p, CommandLine& c) {
    bool titled = false, numbered = false;
    std::string title;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        if (a == "--restart") {
            if (!p.flag(a, c.restart)) return false;
        } else if (a == "--freedos") {
            if (!p.flag(a, c.freedos)) return false;
        } else if (a == "--title") {
            if (!p.value(a, title, titled)) return false;
            c.title = title;
        } else if (!numbered && ParseNumber(a, c.number)) {
            numbered = true;
            ++p.at;
        } else {
            return p.fail("select: unknown argument '" + a + "'");
        }
    }
    if (titled == numbered) return p.fail("select: give a number or --title TITLE (one of them)");
    return true;
}

bool ParseNew(Parser& p, CommandLine& c, bool add) {
    const std::string name = add ? "add" : "save-current";
    bool titled = false, batch = false, driver = false;
    std::string title;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        if (a == "--title") {
            if (!p.value(a, title, titled)) return false;
            c.title = title;
        } else if (add && a == "--autoexec") {
            if (!p.file(a, c.autoexecFile, batch)) return false;
        } else if (add && a == "--config") {
            if (!p.file(a, c.configFile, driver)) return false;
        } else if (add && a == "--cp437") {
            if (!p.flag(a, c.cp437)) return false;
        } else if (!add && a == "--freedos") {
            if (!p.flag(a, c.freedos)) return false;
        } else if (!add && a == "--from-kept") {
            if (!p.flag(a, c.fromKept)) return false;
            long k = 0;
            if (!p.done() && ParseNumber(p.args[p.at], k)) {
                c.second = k;
                ++p.at;
            }
        } else {
            return p.fail(name + ": unknown argument '" + a + "'");
        }
    }
    if (!titled) return p.fail(name + ": --title TITLE is needed");
    if (add && (!batch || !driver)) return p.fail("add: --autoexec FILE and --config FILE are needed");
    return true;
}

// The commands that name configurations (or kept pairs) by number: `least`
// to `most` numbers, and the options each takes.
struct NumberedCommand {
    const char* name;
    CommandKind kind;
    int least, most;
    bool title, titleNeeded, files;
    const char* usage;
};

constexpr NumberedCommand kNumbered[] = {
    {"remove", CommandKind::Remove, 1, 1, false, false, false, "remove N"},
    {"rename", CommandKind::Rename, 1, 1, true, true, false, "rename N --title TITLE"},
    {"copy", CommandKind::Copy, 1, 1, true, true, false, "copy N --title TITLE"},
    {"set", CommandKind::Set, 1, 1, true, false, true,
     "set N [--autoexec FILE] [--config FILE] [--title TITLE] [--cp437]"},
    {"move", CommandKind::Move, 2, 2, false, false, false, "move N M"},
    {"diff", CommandKind::Diff, 1, 2, false, false, false, "diff N [M]"},
    {"drop-kept", CommandKind::DropKept, 1, 1, false, false, false, "drop-kept K"},
};

bool ParseNumbered(Parser& p, CommandLine& c, const NumberedCommand& n) {
    const std::string name = n.name;
    bool titled = false, batch = false, driver = false;
    std::string title;
    int numbers = 0;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        long number = 0;
        if (n.title && a == "--title") {
            if (!p.value(a, title, titled)) return false;
            c.title = title;
        } else if (n.files && a == "--autoexec") {
            if (!p.file(a, c.autoexecFile, batch)) return false;
        } else if (n.files && a == "--config") {
            if (!p.file(a, c.configFile, driver)) return false;
        } else if (n.files && a == "--cp437") {
            if (!p.flag(a, c.cp437)) return false;
        } else if (numbers < n.most && ParseNumber(a, number)) {
            (numbers == 0 ? c.number : c.second.emplace()) = number;
            ++numbers;
            ++p.at;
        } else {
            return p.fail(name + ": unknown argument '" + a + "'");
        }
    }
    if (numbers < n.least) return p.fail(name + ": which configuration? (" + n.usage + ")");
    if (n.titleNeeded && !titled) return p.fail(name + ": --title TITLE is needed");
    if (n.files && !titled && !batch && !driver)
        return p.fail(name + ": give --autoexec FILE, --config FILE or --title TITLE");
    if (c.cp437 && !batch && !driver) return p.fail(name + ": --cp437 is for --autoexec FILE or --config FILE");
    return true;
}

bool ParseImportMenu(Parser& p, CommandLine& c) {
    bool batch = false, driver = false;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        if (a == "--autoexec") {
            if (!p.file(a, c.autoexecFile, batch)) return false;
        } else if (a == "--config") {
            if (!p.file(a, c.configFile, driver)) return false;
        } else if (a == "--dry-run") {
            if (!p.flag(a, c.dryRun)) return false;
        } else if (a == "--cp437") {
            if (!p.flag(a, c.cp437)) return false;
        } else if (a == "--freedos") {
            if (!p.flag(a, c.freedos)) return false;
        } else {
            return p.fail("import-menu: unknown argument '" + a + "'");
        }
    }
    return true;
}

bool ParseExportMenu(Parser& p, CommandLine& c) {
    bool batch = false, driver = false, defaulted = false, timed = false;
    std::string value;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        long number = 0;
        if (a == "--autoexec") {
            if (!p.file(a, c.autoexecFile, batch)) return false;
        } else if (a == "--config") {
            if (!p.file(a, c.configFile, driver)) return false;
        } else if (a == "--to-root") {
            if (!p.flag(a, c.toRoot)) return false;
        } else if (a == "--freedos") {
            if (!p.flag(a, c.freedos)) return false;
        } else if (a == "--default" || a == "--timeout") {
            if (!p.value(a, value, a == "--default" ? defaulted : timed)) return false;
            if (!ParseNumber(value, number)) return p.fail("export-menu: " + a + " needs a number");
            (a == "--default" ? c.defaultNumber : c.timeout) = number;
        } else if (ParseNumber(a, number)) {
            c.numbers.push_back(number);
            ++p.at;
        } else {
            return p.fail("export-menu: unknown argument '" + a + "'");
        }
    }
    if (batch != driver) return p.fail("export-menu: give --config FILE and --autoexec FILE together");
    if (batch && c.toRoot) return p.fail("export-menu: give --to-root or --config and --autoexec, not both");
    if (timed && c.timeout > 90) return p.fail("export-menu: --timeout takes 0 to 90 seconds, as DOS does");
    return true;
}

bool ParseCheck(Parser& p, CommandLine& c) {
    bool numbered = false;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        if (a == "--json") {
            if (!p.flag(a, c.json)) return false;
        } else if (a == "--root") {
            if (!p.flag(a, c.root)) return false;
        } else if (a == "--freedos") {
            if (!p.flag(a, c.freedos)) return false;
        } else if (!numbered && ParseNumber(a, c.number)) {
            numbered = true;
            ++p.at;
        } else {
            return p.fail("check: unknown argument '" + a + "'");
        }
    }
    if (numbered == c.root) return p.fail("check: give a number or --root (one of them)");
    return true;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& command, std::string& error) {
    command = CommandLine{};
    Parser p{args, 0, error};
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
        command.kind = args[0] == "--help" ? CommandKind::Help : CommandKind::Version;
        return true;
    }
    if (!p.done() && p.args[0] == "--drive") {
        std::string drive;
        bool seen = false;
        if (!p.value("--drive", drive, seen)) return false;
        if (drive.empty()) return p.fail("--drive needs a folder");
        command.drive = drive;
    }
    if (p.done()) return true;
    const std::string& name = args[p.at++];
    if (name == "list") {
        command.kind = CommandKind::List;
        return ParseList(p, command);
    }
    if (name == "show") {
        command.kind = CommandKind::Show;
        return ParseShow(p, command);
    }
    if (name == "select") {
        command.kind = CommandKind::Select;
        return ParseSelect(p, command);
    }
    if (name == "add") {
        command.kind = CommandKind::Add;
        return ParseNew(p, command, true);
    }
    if (name == "save-current") {
        command.kind = CommandKind::SaveCurrent;
        return ParseNew(p, command, false);
    }
    for (const NumberedCommand& n : kNumbered) {
        if (name != n.name) continue;
        command.kind = n.kind;
        return ParseNumbered(p, command, n);
    }
    if (name == "import-menu") {
        command.kind = CommandKind::ImportMenu;
        return ParseImportMenu(p, command);
    }
    if (name == "export-menu") {
        command.kind = CommandKind::ExportMenu;
        return ParseExportMenu(p, command);
    }
    if (name == "check") {
        command.kind = CommandKind::Check;
        return ParseCheck(p, command);
    }
    if (!name.empty() && name[0] == '-') return p.fail("unknown argument '" + name + "'");
    return p.fail("unknown command '" + name + "'");
}

bool CommandOnlyReads(CommandKind kind) {
    return kind == CommandKind::List || kind == CommandKind::Show || kind == CommandKind::Diff ||
           kind == CommandKind::Check;
}

bool ApplyDosDialect(const char* value, CommandLine& command, std::string& error) {
    if (value == nullptr || *value == '\0') return true;
    if (std::string(value) != "freedos") {
        error = "BOOTDECK_DOS is '" + std::string(value) + "'; it takes 'freedos' (or stays unset)";
        return false;
    }
    switch (command.kind) {
    case CommandKind::List: case CommandKind::Select: case CommandKind::SaveCurrent: case CommandKind::Diff:
    case CommandKind::ImportMenu: case CommandKind::ExportMenu: case CommandKind::Check:
        command.freedos = true;
        break;
    default:
        break;
    }
    return true;
}
