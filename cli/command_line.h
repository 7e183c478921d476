// The command line: `boot-deck [--drive PATH] [COMMAND ARGUMENTS...]`.
#pragma once

#include <optional>
#include <string>
#include <vector>

enum class CommandKind {
    FullScreen, Help, Version, List, Show, Select, Add, SaveCurrent,
    Remove, Rename, Copy, Set, Move, Diff, DropKept,
    ImportMenu, ExportMenu, Check
};
enum class ShowPart { Both, Batch, Driver };

struct CommandLine {
    CommandKind kind = CommandKind::FullScreen;
    std::optional<std::string> drive;   // --drive PATH
    bool json = false;                  // list --json
    bool raw = false;                   // show --raw
    ShowPart part = ShowPart::Both;     // show --autoexec / --config
    bool restart = false;               // select --restart
    bool fromKept = false;              // save-current --from-kept [K]
    bool kept = false;                  // list --kept
    bool cp437 = false;                 // add, set --cp437
    long number = 0;                    // show N, select N ... (numbers too big stay too big)
    std::optional<long> second;         // move N M, diff N [M], save-current --from-kept K
    std::optional<std::string> title;   // --title TITLE (select, add, save-current, rename, copy, set)
    std::string autoexecFile;           // add, set --autoexec FILE
    std::string configFile;             // add, set --config FILE
    // import-menu, export-menu, check
    bool dryRun = false;                // import-menu --dry-run
    std::vector<long> numbers;          // export-menu N...
    long defaultNumber = 0;             // export-menu --default N
    long timeout = -1;                  // export-menu --timeout SECONDS
    bool toRoot = false;                // export-menu --to-root
    bool root = false;                  // check --root
    bool freedos = false;               // --freedos (or BOOTDECK_DOS=freedos): FreeDOS's root pair and menus
};

// Parses the arguments after the program's name. False with a one-line
// reason in `error` for a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& command, std::string& error);

// BOOTDECK_DOS (null: unset): "freedos" sets `freedos` for the commands
// that touch the root pair; any other value is a usage error.
bool ApplyDosDialect(const char* value, CommandLine& command, std::string& error);

// Whether a command only reads the drive (it may share the drive with other
// readers) or also writes it (it must hold the drive alone).
bool CommandOnlyReads(CommandKind kind);

// What --help prints.
extern const char* const kUsageText;
