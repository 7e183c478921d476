// Running one command of the command line.
#pragma once

#include "cli/command_line.h"
#include "cli/command_result.h"

// Runs the invocation's command. driveHeldAlone: the drive is held alone
// (else shared, as for a command that only reads). A change an earlier run
// left half done is finished first; a command holding the drive shared is
// sent back to be run again holding it alone.
CommandResult RunCommand(const Invocation& invocation, bool driveHeldAlone = true);
// A command's `again` (command_result.h), holding the drive alone: a change
// an earlier run left half done is finished first.
CommandResult RunAgain(const CommandResult& first);
