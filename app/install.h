// Installing a configuration over the root start-up files, keeping a root
// pair that no configuration holds, and which configurations the root
// files hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/catalog.h"

// The first configuration whose whole 40-character title is `title`; 0 if none.
int FirstWithTitle(const ConfigCatalog& catalog, const std::string& title);

// The configurations whose two files equal the root pair byte for byte (a
// missing file equals a missing one). 0, or the number of the configuration
// whose files (or the root pair) could not be read, with LastError set.
int InstalledConfigurations(const ConfigCatalog& catalog, std::vector<int>& installed);

// A kept pair is on the drive (either of its files).
bool KeptPairExists();

struct InstallResult {
    bool installed = false;     // the copies were made (perhaps not all of them)
    bool kept = false;          // the old root pair was kept first
    int16_t keepError = 0;      // the old pair could not be kept: nothing was installed
    std::string replaced;       // root files replaced, as shown ("AUTOEXEC.BAT, CONFIG.SYS")
    std::string notReplaced;    // root files a copy could not replace
};

// Copies configuration f's files over the root pair, keeping their
// attributes and times; each failed copy beeps once and the other is still
// made. First, a root pair that the copies change and that equals no
// configuration is kept as AUTOEXEC.BDK and CONFIG.BDK, replacing an older
// keep; if that fails, it beeps once and nothing is installed.
InstallResult InstallConfiguration(const ConfigCatalog& catalog, int f);
