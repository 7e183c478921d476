// The commands that speak DOS's start-up menus (import-menu, export-menu)
// and check a configuration before it boots (check, and select's warnings).
#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "store/config_files.h"

CommandResult ImportMenuCommand(const CommandLine& cmd);
CommandResult ExportMenuCommand(const CommandLine& cmd);
CommandResult CheckCommand(const CommandLine& cmd);

// What `check N` finds, as "FILE:LINE: message" lines (empty: nothing).
std::string ConfigurationFindings(int n, bool freedos = false);

// FreeDOS's root pair for a configuration's driver file: FDCONFIG.SYS and
// the batch file its SHELL line names. Refused (in `r`) when the choices
// name different ones or one outside the root.
bool FreedosRootPairOf(const std::string& driverFile, RootPair& root, CommandResult& r);

// On a drive whose root holds FDCONFIG.SYS, the notice on standard error
// that FreeDOS will not read the CONFIG.SYS `what` ("being installed").
void NoteFreedosRoot(CommandResult& r, const char* what);
