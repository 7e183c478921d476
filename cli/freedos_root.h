// FreeDOS's root pair as the commands find it on the drive: FDCONFIG.SYS and
// the batch file its SHELL line names.
#pragma once

#include <string>
#include <vector>

#include "cli/command_result.h"
#include "store/config_files.h"

// The batch file FreeDOS's shell runs for these FDCONFIG.SYS lines, as a
// root file name: every choice's SHELL line must name the same one, in the
// root. `shown` names the lines in a refusal.
bool FreedosBatchOf(const std::vector<std::string>& driver, const std::string& shown, std::string& name,
                    CommandResult& r);

// FreeDOS's root pair for a configuration's driver file: FDCONFIG.SYS and
// the batch file its SHELL line names. Refused (in `r`) when the choices
// name different ones or one outside the root.
bool FreedosRootPairOf(const std::string& driverFile, RootPair& root, CommandResult& r);

// The root pair configuration n installs over as FreeDOS's; false (not
// compared) when its SHELL line leads out of the root.
bool FreedosRootOf(int n, RootPair& root);

// On a drive whose root holds FDCONFIG.SYS, the notice on standard error
// that FreeDOS will not read the CONFIG.SYS `what` ("being installed").
void NoteFreedosRoot(CommandResult& r, const char* what);
