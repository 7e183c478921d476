// check N | --root: what would keep a configuration from booting as meant;
// select gives the same findings as warnings.
#pragma once

#include <string>

// What `check N` finds, as "FILE:LINE: message" lines (empty: nothing);
// freedos: the driver file as FreeDOS reads it. `fault`: set when a finding
// is a fault (check's status 1) or the check could not be made.
std::string ConfigurationFindings(int n, bool freedos = false, bool* fault = nullptr);
