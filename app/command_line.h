// The command line: `boot-deck [--drive PATH] [COMMAND ARGUMENTS...]`.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class CommandKind { FullScreen, Help, Version, List, Show, Select, Add, SaveCurrent };
enum class ShowPart { Both, Batch, Driver };

struct CommandLine {
    CommandKind kind = CommandKind::FullScreen;
    std::optional<std::string> drive;   // --drive PATH
    bool json = false;                  // list --json
    bool raw = false;                   // show --raw
    ShowPart part = ShowPart::Both;     // show --autoexec / --config
    bool restart = false;               // select --restart
    bool fromKept = false;              // save-current --from-kept
    long number = 0;                    // show N, select N (numbers too big stay too big)
    std::optional<std::string> title;   // --title TITLE (select, add, save-current)
    std::string autoexecFile;           // add --autoexec FILE
    std::string configFile;             // add --config FILE
};

// Parses the arguments after the program's name. False with a one-line
// reason in `error` for a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& command, std::string& error);

// Whether a command only reads the drive (it may share the drive with other
// readers) or also writes it (it must hold the drive alone).
bool CommandOnlyReads(CommandKind kind);

// What --help prints.
extern const char* const kUsageText;
