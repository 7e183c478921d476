// The configurations that the root start-up files hold.
#pragma once

#include <string>
#include <vector>

#include "app/catalog.h"

// The configurations whose two files equal the root pair byte for byte (a
// missing file equals a missing one). False when a file could not be read.
bool InstalledConfigurations(const ConfigCatalog& catalog, std::vector<int>& installed);
