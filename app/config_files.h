// The names of the catalogue, of configuration n's two files and of the root
// start-up files, as each step spells them. The drive resolves names without
// regard to case; a file the program creates gets the spelling of the step
// that creates it.
#pragma once

#include <string>

// The catalogue: loaded, and made by the first run, as kCatalogFile; a
// record is rewritten in place as kCatalogRewriteFile.
constexpr const char* kCatalogFile = "B_CONFIG.DAT";
constexpr const char* kCatalogRewriteFile = "b_config.dat";

// The root start-up files that Select replaces, and the names its message
// gives them.
constexpr const char* kRootBatchFile = "autoexec.bat";
constexpr const char* kRootDriverFile = "CONFIG.SYS";
constexpr const char* kRootBatchShown = "AUTOEXEC.BAT";
constexpr const char* kRootDriverShown = "CONFIG.SYS";

// Configuration 1 as the first run copies it from the root files.
constexpr const char* kFirstBatchCopy = "b_auto1.bat";
constexpr const char* kFirstDriverCopy = "B_CONF1.SYS";

// Configuration n's files: as Add and Edit edit them (Select installs the
// batch file under this name too), as Add checks that both were saved and
// Select installs the driver file.
std::string BatchFileName(int n);        // "B_AUTO" + n + ".bat"
std::string DriverFileName(int n);       // "B_conf" + n + ".sys"
std::string SavedBatchName(int n);       // "B_auto" + n + ".bat"
std::string SavedDriverName(int n);      // "B_CONF" + n + ".sys"
