// The command line: `boot-deck [--drive PATH] [COMMAND ARGUMENTS...]`, read
// by the command table's entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_table.h"

struct Invocation {
    enum class Asked { Run, Help, Version };
    Asked asked = Asked::Run;                // Help with a command: COMMAND --help
    std::optional<std::string> drive;        // --drive PATH
    const CommandEntry* command = nullptr;   // none: the full screen
    CommandArgs args;
};

// Parses the arguments after the program's name. False with a one-line
// reason in `error` for a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, Invocation& invocation, std::string& error);

// BOOTDECK_DOS (null: unset): "freedos" gives --freedos to the commands
// that work on the root pair; any other value is a usage error.
bool ApplyDosDialect(const char* value, Invocation& invocation, std::string& error);

// The command changes the drive (decided from its options): it must hold
// the drive alone; else it may share it with other readers.
bool Writes(const Invocation& invocation);

// The command line that repairs the disk image shown as `image`.
std::string RepairCommandLine(const std::string& image);

// A configuration number: decimal digits. Numbers too big for any
// configuration stay too big.
bool ParseNumber(const std::string& text, long& number);
