// A text file of the drive read whole into code page 437 lines, by the rule
// its caller names (services/line_reader.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "services/line_reader.h"

// The most bytes of a drive file read as text.
constexpr size_t kDriveTextLimit = 1 << 20;

// A missing file has no lines (`missing` then). False with the reason in
// `error` ("NAME: ...", the name as the disk spells it) when the file
// cannot be read or is larger than kDriveTextLimit. `bytes`, when given,
// receives the file's bytes.
bool ReadDriveText(const std::string& name, LineRule rule, std::vector<std::string>& lines, bool& missing,
                   std::string& error, std::string* bytes = nullptr);
