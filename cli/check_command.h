// check N | --root: what would keep a configuration from booting as meant;
// select gives the same findings as warnings.
#pragma once

#include <string>

// What `check N` finds, as "FILE:LINE: message" lines (empty: nothing);
// freedos: the driver file as FreeDOS reads it.
std::string ConfigurationFindings(int n, bool freedos = false);
