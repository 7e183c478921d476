// The command-line commands: each runs once on the drive the library is
// attached to, and ends. Nothing is drawn.
#pragma once

#include <string>

#include "cli/command_line.h"

struct CommandResult {
    int status = 0;          // 0 done, 1 refused, 2 usage (codes/exit_status.h)
    std::string out;         // standard output
    std::string err;         // standard error: "boot-deck: " lines
    bool restart = false;    // select --restart: restart once the output is out
    bool needsDriveAlone = false;   // run it again holding the drive alone (a change is half done)
};

// driveHeldAlone: the drive is held alone (else shared, as for a command
// that only reads).
CommandResult RunCommand(const CommandLine& command, bool driveHeldAlone = true);
