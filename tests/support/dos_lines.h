// Text as DOS keeps it: each line ended by CR LF.
#pragma once

#include <string>
#include <vector>

inline std::string DosLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}
