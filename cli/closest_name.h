// The name a mistyped word most likely meant, for "did you mean ...?".
#pragma once

#include <string>
#include <vector>

// The one of `names` that `word` begins (the only one), else the nearest
// within a typo or two (letters left out, added, changed or swapped; more
// for longer words); "" when none is near or two are as near.
std::string ClosestName(const std::string& word, const std::vector<std::string>& names);
