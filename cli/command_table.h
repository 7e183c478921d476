// The commands of the command line: one entry each in one table, holding
// its name, its synopses for --help, its options and how many numbers it
// takes, the rules between them, whether it writes the drive (decided from
// the options given) and its run. The parser, --help, COMMAND --help and
// the drive's lock all read the table; the shell completion and the manual
// page's test read --help.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_result.h"

enum class OptionKind {
    Flag,           // --json
    Value,          // --title TITLE: any text, even an empty one
    File,           // --autoexec FILE: never empty
    Number,         // --default N
    FlagOrNumber,   // --from-kept [K]: a number may follow
};

struct OptionSpec {
    const char* name;
    OptionKind kind;
};

// What the parser found: the numbers in the order given, and each option
// given with its value (none for a flag).
struct CommandArgs {
    std::vector<long> numbers;
    std::vector<std::string> numberTexts;   // each as given, without leading zeros

    std::map<std::string, std::optional<std::string>> options;

    bool given(const std::string& option) const { return options.count(option) > 0; }
    // The option's value; none when it was not given or took none.
    std::optional<std::string> value(const std::string& option) const;
    // The file an option names; empty when it was not given.
    std::string file(const std::string& option) const { return value(option).value_or(""); }
    // The option's number; `otherwise` when it was not given or took none.
    std::optional<long> number(const std::string& option) const;
    // The nth number (from 0); `otherwise` when there are fewer.
    long nth(size_t n, long otherwise = 0) const { return n < numbers.size() ? numbers[n] : otherwise; }
    // The nth number as given, for a message (one too large to hold too).
    std::string nthText(size_t n) const { return n < numberTexts.size() ? numberTexts[n] : std::to_string(nth(n)); }
    bool operator==(const CommandArgs&) const = default;
};

// One way to give the command: what follows its name, and what it does
// (lines separated by '\n').
struct Usage {
    const char* args;
    const char* about;
};

struct CommandEntry {
    const char* name;
    std::vector<Usage> usage;          // the first also says what a missing number is
    std::vector<OptionSpec> options = {};
    int leastNumbers = 0;
    int mostNumbers = 0;               // -1: any number of them
    // The rules between the options once all are read: "" or the reason,
    // which the parser gives after the command's name.
    std::string (*check)(const CommandArgs&) = nullptr;
    // The command changes the drive, and must hold it alone.
    bool (*writes)(const CommandArgs&) = nullptr;
    CommandResult (*run)(const CommandArgs&) = nullptr;
    // It reads what an install reads (read together with the root's listing).
    bool installs = false;
    // It works on the root pair, which BOOTDECK_DOS=freedos makes FreeDOS's
    // (as --freedos does).
    bool rootPair = false;
    // It works on the file system beneath the configurations: a change an
    // earlier run left half done is not finished first.
    bool fileSystem = false;
};

// The word that asks for the help, or a command's (help [COMMAND]): not a
// command of the table.
constexpr const char* kHelpWord = "help";

// Every command, in the order --help lists them.
const std::vector<CommandEntry>& Commands();
// The command of that name; none when there is no such command.
const CommandEntry* FindCommand(const std::string& name);

// What --help prints.
std::string UsageText();
// The command's lines of --help: each synopsis at column 3, what it does
// beside it or beneath it at column 28.
std::string HelpLines(const CommandEntry& entry);
// What COMMAND --help prints.
std::string CommandHelp(const CommandEntry& entry);

// For the entries of commands that only read, and of those that always write.
inline bool NeverWrites(const CommandArgs&) { return false; }
inline bool AlwaysWrites(const CommandArgs&) { return true; }
// The rule of the commands that need a title.
inline std::string NeedsTitle(const CommandArgs& a) { return a.given("--title") ? "" : "--title TITLE is needed"; }
