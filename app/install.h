// Installing a configuration over the root start-up files, and which
// configurations the root files hold.
#pragma once

#include <string>
#include <vector>

#include "app/catalog.h"

// The first configuration whose whole 40-character title is `title`; 0 if none.
int FirstWithTitle(const ConfigCatalog& catalog, const std::string& title);

// The configurations whose two files equal the root pair byte for byte (a
// missing file equals a missing one). False when a file could not be read.
bool InstalledConfigurations(const ConfigCatalog& catalog, std::vector<int>& installed);

struct InstallResult {
    std::string replaced;       // root files replaced, as shown ("AUTOEXEC.BAT, CONFIG.SYS")
    std::string notReplaced;    // root files a copy could not replace
};

// Copies configuration f's files over the root pair, keeping their
// attributes and times; each failed copy beeps once and the other is still
// made.
InstallResult InstallConfiguration(int f);
