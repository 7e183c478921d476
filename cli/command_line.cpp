/*
 * Turns the argument list into an Invocation and rejects what the command table does not allow,
 * with a reason in `error`. One cursor moves through the arguments: --drive may come first, then
 * the command's name picks its entry, and that entry decides which options and numbers are taken
 * from the rest. ApplyDosDialect works on the finished Invocation, so it must come after
 * ParseCommandLine, which begins by clearing it.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cctype>

#include "cli/closest_name.h"

namespace {

// Holds references to the arguments and the error text, so both must outlive it. `at` is the next
// argument to read; fail returns false so that a caller can report and leave in one statement.
struct Parser {
    const std::vector<std::string>& args;
    size_t at = 0;
    std::string& error;

    bool fail(std::string reason) {
        error = std::move(reason);
        return false;
    }
    bool done() const { return at >= args.size(); }

    // The value after option `name`.
    bool value(const std::string& name, std::string& out) {
        // `at` stands on the option itself here and ends up past its value. The next argument is
        // taken whatever it looks like, even if it begins with dashes.
        if (at + 1 >= args.size()) return fail(name + " needs a value");
        out = args[++at];
        ++at;
        return true;
    }
};

// One option of the command's entry at the parser's place.
bool ParseOption(Parser& p, const CommandEntry& entry, const OptionSpec& option, CommandArgs& out) {
    const std::string name = option.name;
    if (out.given(name)) return p.fail(name + " given twice");
    // Looking the name up creates its entry, and for a flag that empty entry is the mark that it
    // was given. The test for a repeat must therefore come first.
    std::optional<std::string>& value = out.options[name];
    switch (option.kind) {
    case OptionKind::Flag: ++p.at; return true;
    case OptionKind::FlagOrNumber: {
        ++p.at;
        long k = 0;
        // The following word is taken only if it is a number; otherwise it stays for ParseCommand
        // to read as an argument of its own.
        if (!p.done() && ParseNumber(p.args[p.at], k)) value = p.args[p.at++];
        return true;
    }
    case OptionKind::Value:
    case OptionKind::File:
    case OptionKind::Number: {
        std::string text;
        if (!p.value(name, text)) return false;
        long n = 0;
        if (option.kind == OptionKind::File && text.empty()) return p.fail(name + " needs a file");
        if (option.kind == OptionKind::Number && !ParseNumber(text, n))
            return p.fail(std::string(entry.name) + ": " + name + " needs a number");
        value = std::move(text);
        return true;
    }
    }
    return false;
}

// The arguments after the command's name, as its entry declares them.
// `help`: COMMAND --help was asked for.
// --drive PATH, before the command or after it, once.
bool ParseDrive(Parser& p, Invocation& invocation) {
    // The same field serves --drive before and after the command, so one in each place is a repeat
    // too.
    if (invocation.drive) return p.fail("--drive given twice");
    std::string drive;
    if (!p.value("--drive", drive)) return false;
    if (drive.empty()) return p.fail("--drive needs a folder");
    invocation.drive = drive;
    return true;
}

// "; did you mean 'NAME'?" for a word that is none of `names`.
std::string Hint(const std::string& word, const std::vector<std::string>& names) {
    const std::string meant = ClosestName(word, names);
    return meant.empty() ? "" : "; did you mean '" + meant + "'?";
}

bool ParseCommand(Parser& p, Invocation& invocation, bool& help) {
    const CommandEntry& entry = *invocation.command;
    CommandArgs& out = invocation.args;
    const std::string name = entry.name;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        const auto option = std::find_if(entry.options.begin(), entry.options.end(),
                                         [&](const OptionSpec& o) { return a == o.name; });
        long number = 0;
        if (option != entry.options.end()) {
            if (!ParseOption(p, entry, *option, out)) return false;
        } else if (a == "--help" || a == "-h") {
            // Reading stops here, so later arguments and the checks below the loop are skipped.
            help = true;
            return true;
        } else if (a == "--drive") {
            if (!ParseDrive(p, invocation)) return false;
        } else if ((entry.mostNumbers < 0 || static_cast<int>(out.numbers.size()) < entry.mostNumbers) &&
                   ParseNumber(a, number)) {
            out.numbers.push_back(number);
            // Leading zeros go but one digit stays: 007 becomes 7, and 000 becomes 0.
            out.numberTexts.push_back(a.substr(std::min(a.find_first_not_of('0'), a.size() - 1)));
            ++p.at;
        } else {
            std::vector<std::string> options;
            for (const OptionSpec& o : entry.options) options.push_back(o.name);
            return p.fail(name + ": unknown argument '" + a + "'" + (a.rfind("--", 0) == 0 ? Hint(a, options) : ""));
        }
    }
    if (static_cast<int>(out.numbers.size()) < entry.leastNumbers)
        return p.fail(name + ": which configuration? (" + name + " " + entry.usage.front().args + ")");
    if (entry.check)
        if (std::string why = entry.check(out); !why.empty()) return p.fail(name + ": " + why);
    return true;
}

}  // namespace

std::string RepairCommandLine(const std::string& image) { return "boot-deck --drive " + image + " fsck --repair"; }

bool ParseNumber(const std::string& text, long& number) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    // More than 6 digits after the leading zeros become 1000000, which keeps std::stol from
    // overflowing: 0000012 gives 12, 1234567 gives 1000000. The "0" in front leaves std::stol
    // something to read when the text is nothing but zeros.
    number = text.size() - first > 6 ? 1000000 : std::stol("0" + text.substr(first));
    return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, Invocation& invocation, std::string& error) {
    invocation = Invocation{};
    Parser p{args, 0, error};
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version")) {
        invocation.asked = args[0] == "--version" ? Invocation::Asked::Version : Invocation::Asked::Help;
        return true;
    }
    if (!p.done() && p.args[0] == "--drive" && !ParseDrive(p, invocation)) return false;
    // No command is no error: the command stays null, and Writes answers false for it.
    if (p.done()) return true;
    const std::string& name = args[p.at++];
    std::vector<std::string> names;
    for (const CommandEntry& c : Commands()) names.push_back(c.name);
    // help [COMMAND]: the help, or that command's lines alone.
    if (name == kHelpWord) {
        invocation.asked = Invocation::Asked::Help;
        if (p.done()) return true;
        const std::string& about = args[p.at++];
        if (!(invocation.command = FindCommand(about)))
            return p.fail(std::string(kHelpWord) + ": no command '" + about + "'" + Hint(about, names));
        return p.done() || p.fail(std::string(kHelpWord) + ": unknown argument '" + args[p.at] + "'");
    }
    invocation.command = FindCommand(name);
    if (!invocation.command) {
        if (!name.empty() && name[0] == '-') return p.fail("unknown argument '" + name + "'");
        names.push_back(kHelpWord);
        return p.fail("unknown command '" + name + "'" + Hint(name, names));
    }
    bool help = false;
    if (!ParseCommand(p, invocation, help)) return false;
    if (help) {
        invocation.asked = Invocation::Asked::Help;
        // Options read before --help are dropped; the drive and the command are kept.
        invocation.args = CommandArgs{};
    }
    return true;
}

bool Writes(const Invocation& invocation) {
    // Asking for a command's help does not count as running it, and an entry without a `writes`
    // function counts as not writing.
    return invocation.command && invocation.asked == Invocation::Asked::Run && invocation.command->writes &&
           invocation.command->writes(invocation.args);
}

bool ApplyDosDialect(const char* value, Invocation& invocation, std::string& error) {
    if (value == nullptr || *value == '\0') return true;
    if (std::string(value) != "freedos") {
        error = "BOOTDECK_DOS is '" + std::string(value) + "'; it takes 'freedos' (or stays unset)";
        return false;
    }
    // Leaves the same empty entry as a typed --freedos, so having both is no error.
    if (invocation.command && invocation.command->rootPair) invocation.args.options["--freedos"] = std::nullopt;
    return true;
}
