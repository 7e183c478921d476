#include "cli/command_line.h"

#include <algorithm>
#include <cctype>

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

    // The value after option `name`.
    bool value(const std::string& name, std::string& out) {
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
    std::optional<std::string>& value = out.options[name];
    switch (option.kind) {
    case OptionKind::Flag: ++p.at; return true;
    case OptionKind::FlagOrNumber: {
        ++p.at;
        long k = 0;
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
bool ParseCommand(Parser& p, const CommandEntry& entry, CommandArgs& out, bool& help) {
    const std::string name = entry.name;
    while (!p.done()) {
        const std::string& a = p.args[p.at];
        const auto option = std::find_if(entry.options.begin(), entry.options.end(),
                                         [&](const OptionSpec& o) { return a == o.name; });
        long number = 0;
        if (option != entry.options.end()) {
            if (!ParseOption(p, entry, *option, out)) return false;
        } else if (a == "--help") {
            help = true;
            return true;
        } else if ((entry.mostNumbers < 0 || static_cast<int>(out.numbers.size()) < entry.mostNumbers) &&
                   ParseNumber(a, number)) {
            out.numbers.push_back(number);
            ++p.at;
        } else {
            return p.fail(name + ": unknown argument '" + a + "'");
        }
    }
    if (static_cast<int>(out.numbers.size()) < entry.leastNumbers)
        return p.fail(name + ": which configuration? (" + name + " " + entry.usage.front().args + ")");
    if (entry.check)
        if (std::string why = entry.check(out); !why.empty()) return p.fail(name + ": " + why);
    return true;
}

}  // namespace

bool ParseNumber(const std::string& text, long& number) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    const size_t first = std::min(text.find_first_not_of('0'), text.size());
    number = text.size() - first > 6 ? 1000000 : std::stol("0" + text.substr(first));
    return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, Invocation& invocation, std::string& error) {
    invocation = Invocation{};
    Parser p{args, 0, error};
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "--version")) {
        invocation.asked = args[0] == "--help" ? Invocation::Asked::Help : Invocation::Asked::Version;
        return true;
    }
    if (!p.done() && p.args[0] == "--drive") {
        std::string drive;
        if (!p.value("--drive", drive)) return false;
        if (drive.empty()) return p.fail("--drive needs a folder");
        invocation.drive = drive;
    }
    if (p.done()) return true;
    const std::string& name = args[p.at++];
    invocation.command = FindCommand(name);
    if (!invocation.command) {
        if (!name.empty() && name[0] == '-') return p.fail("unknown argument '" + name + "'");
        return p.fail("unknown command '" + name + "'");
    }
    bool help = false;
    if (!ParseCommand(p, *invocation.command, invocation.args, help)) return false;
    if (help) invocation.asked = Invocation::Asked::Help;
    return true;
}

bool Writes(const Invocation& invocation) {
    return invocation.command && invocation.asked == Invocation::Asked::Run && invocation.command->writes &&
           invocation.command->writes(invocation.args);
}

bool ApplyDosDialect(const char* value, Invocation& invocation, std::string& error) {
    if (value == nullptr || *value == '\0') return true;
    if (std::string(value) != "freedos") {
        error = "BOOTDECK_DOS is '" + std::string(value) + "'; it takes 'freedos' (or stays unset)";
        return false;
    }
    if (invocation.command && invocation.command->rootPair) invocation.args.options["--freedos"] = std::nullopt;
    return true;
}
