// The commands that change configurations already there: remove, rename,
// copy, set and move, each a change made as a whole (change_set.h).
#pragma once

#include "cli/command_result.h"
#include "cli/command_table.h"

// set N's work, as edit uses it too: `verb` names the change in its message
// ("set", "edited").
CommandResult SetFiles(const CommandArgs& args, const char* verb);
