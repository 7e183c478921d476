// The commands that change configurations already there: remove, rename,
// copy, set and move. Each change of several files is made as a whole
// (change_set.h).
#pragma once

#include "cli/command_line.h"
#include "cli/commands.h"

CommandResult RemoveCommand(const CommandLine& cmd);
CommandResult RenameCommand(const CommandLine& cmd);
CommandResult CopyCommand(const CommandLine& cmd);
CommandResult SetCommand(const CommandLine& cmd);
CommandResult MoveCommand(const CommandLine& cmd);
