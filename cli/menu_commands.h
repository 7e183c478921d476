// The commands that speak DOS's start-up menus (import-menu, export-menu)
// and check a configuration before it boots (check, and select's warnings).
#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"

CommandResult ImportMenuCommand(const CommandLine& cmd);
CommandResult ExportMenuCommand(const CommandLine& cmd);
CommandResult CheckCommand(const CommandLine& cmd);

// What `check N` finds, as "FILE:LINE: message" lines (empty: nothing).
std::string ConfigurationFindings(int n);
