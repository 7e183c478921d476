// Installing a configuration over the root start-up files, keeping a root
// pair that no configuration holds, and which configurations the root
// files hold.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/catalog.h"
#include "store/config_files.h"
#include "store/kept_pairs.h"

// The first configuration whose whole 40-character title is `title`; 0 if none.
int FirstWithTitle(const ConfigCatalog& catalog, const std::string& title);
// Every configuration with that title, in number order.
std::vector<int> AllWithTitle(const ConfigCatalog& catalog, const std::string& title);

// The configurations whose two files equal the root pair byte for byte (a
// missing file equals a missing one, but a configuration with neither file
// is never installed). 0, or the number of the configuration
// whose files (or the root pair) could not be read, with LastError set.
// `rootOf` gives the root pair configuration n would be installed over
// (false: n is not compared); without it, DOS's.
int InstalledConfigurations(const ConfigCatalog& catalog, std::vector<int>& installed,
                            const std::function<bool(int, RootPair&)>& rootOf = {});

// Reads together, where the drive gains by it (a disk image), the files
// that listing the configurations or installing configuration f (0: none)
// reads: the catalogue, each configuration's file whose size is its root
// file's (the only ones compared byte for byte), f's pair and, for an
// install, the root pair.
void PrefetchConfigurationFiles(int f);

struct InstallResult {
    bool installed = false;     // the copies were made (perhaps not all of them)
    bool kept = false;          // the old root pair was kept first, as `keptPair`
    KeptPair keptPair;
    int16_t keepError = 0;      // the old pair could not be kept: nothing was installed
    bool keepRoomFull = false;  // ... because nine kept pairs exist
    std::string replaced;       // root files replaced, as shown ("AUTOEXEC.BAT, CONFIG.SYS")
    std::string notReplaced;    // root files a copy could not replace
};

// The full screen's install: copies configuration f's files over the root
// pair, keeping their attributes and times; each failed copy beeps once and
// the other is still made. First, a root pair that the copies change and
// that equals no configuration is kept as a new numbered pair; if that
// fails, it beeps once and nothing is installed.
InstallResult InstallConfiguration(const ConfigCatalog& catalog, int f);

// The command line's install, all or nothing. Everything that can fail is
// tried before a root file changes: both configuration files are read and
// both root files checked. A configuration without a batch or driver file
// stands for a drive without that root file, which is then removed (after
// the keep); one whose file is a folder, device, FIFO or socket installs
// nothing. The two root files change as a whole, through the journal.
enum class WholeOutcome {
    Installed,
    Refused,   // nothing installed (a new keep is taken away again)
    Pending,   // stopped between the two files: the next start finishes the pair
};
struct WholeInstall {
    WholeOutcome outcome = WholeOutcome::Installed;
    bool kept = false;
    KeptPair keptPair;
    std::string done;     // Installed: "replaced AUTOEXEC.BAT and CONFIG.SYS", "replaced ... and created ...",
                          // "replaced ... and removed ..."
    std::string reason;   // Refused, Pending: which file and why
};
// `recordPrevious`: select's record (select_record.h) changes with the root
// files, as a whole, naming the configuration that held the root pair
// before; unchanged when that was f itself.
WholeInstall InstallWhole(const ConfigCatalog& catalog, int f, const RootPair& root = RootPair(),
                          bool recordPrevious = false);
// The same from two other files of the drive. `selected`: the
// configuration whose record it writes (0: none).
WholeInstall InstallWholePair(const ConfigCatalog& catalog, const std::string& batchSource,
                              const std::string& driverSource, const RootPair& root = RootPair(), int selected = 0);
// The same from the two files' new bytes, held in memory: nothing else is
// written on the drive. Both root files are written (a new file's time and
// bits); select's record stays.
WholeInstall InstallWholeBytes(const ConfigCatalog& catalog, const std::string& batchBytes,
                               const std::string& driverBytes, const RootPair& root = RootPair());

// What the command line's install of configuration f over `root` would do,
// found without writing anything.
struct InstallPlan {
    std::vector<std::string> replaced, created, removed;   // root files, as shown (as the install writes
                                                           // them: a file with a source even unchanged)
    bool keeps = false;          // the root pair would be kept first, as `keptPair`
    KeptPair keptPair;
    bool keepRoomFull = false;   // ... but nine kept pairs exist: refused
    int16_t error = 0;           // a file could not be looked at (LastError's value); `what` names it
    std::string what;
};
InstallPlan PlanInstall(const ConfigCatalog& catalog, int f, const RootPair& root = RootPair());
