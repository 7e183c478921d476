// The names of the catalogue, of configuration n's two files and of the root
// start-up files. The drive resolves names without regard to case, an exact
// match first; each name has one spelling for every access, so that a second
// spelling on the disk never takes part of the reads or writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr const char* kCatalogFile = "B_CONFIG.DAT";

// The root start-up files that Select replaces, and the names its message
// gives them.
constexpr const char* kRootBatchFile = "autoexec.bat";
constexpr const char* kRootDriverFile = "CONFIG.SYS";
constexpr const char* kRootBatchShown = "AUTOEXEC.BAT";
constexpr const char* kRootDriverShown = "CONFIG.SYS";

// The root pair an install replaces: DOS's AUTOEXEC.BAT and CONFIG.SYS,
// or FreeDOS's FDCONFIG.SYS and the batch file its shell runs.
constexpr const char* kFreedosDriverFile = "FDCONFIG.SYS";
struct RootPair {
    std::string batch = kRootBatchFile, driver = kRootDriverFile;
    std::string batchShown = kRootBatchShown, driverShown = kRootDriverShown;
    bool freedos = false;
};
// FreeDOS's pair, its batch file named as in the root ("FDAUTO.BAT").
RootPair FreedosRootPair(const std::string& batch);

// The root pair kept by an install that replaced a pair no configuration
// holds.
constexpr const char* kKeptBatchFile = "AUTOEXEC.BDK";
constexpr const char* kKeptDriverFile = "CONFIG.BDK";

// The journal of a change of several files (change_set.h).
constexpr const char* kJournalFile = "B_CONFIG.JNL";
// Where a journal found on the drive that fails its check is set aside.
constexpr const char* kSetAsideJournalFile = "B_CONFIG.BAD";

// The menu pair that older runs of export-menu staged on the drive for an
// install: still the program's own names, so that a leftover is removed.
constexpr const char* kOldMenuPairFiles[] = {"B_MENU.BAT", "B_MENU.SYS"};

// Which configuration the root pair was before the last select of the
// command line (select_record.h).
constexpr const char* kPreviousFile = "B_CONFIG.PRV";

// Configuration n's files (configuration 1 as the first run copies them).
std::string BatchFileName(int n);        // "B_AUTO" + n + ".bat"
std::string DriverFileName(int n);       // "B_conf" + n + ".sys"
// Every file an install may read, as DOS wildcard patterns: the catalogue,
// every configuration's files, the root files and select's record.
std::vector<std::string> InstallFilePatterns();
// Whether a root file name (any letter case) is one this program writes:
// the catalogue and its journal, configurations' files, kept pairs, the
// root start-up files and an older run's menu pair (kOldMenuPairFiles).
bool ProgramFileName(std::string_view name);

// The files a journal may name (any letter case): those of ProgramFileName
// but the journal itself and the older menu pair, and a root batch file
// that a SHELL line names (IsRootBatchName), which the journal's check adds.
bool JournalMayName(std::string_view name);
// CONFIG.SYS or FDCONFIG.SYS (upper case).
bool IsRootDriverName(std::string_view upperName);
// A plain 8.3 name of a batch file (upper case): NAME.BAT.
bool IsRootBatchName(std::string_view upperName);
