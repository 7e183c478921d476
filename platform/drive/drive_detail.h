// Shared by the drive layer's sources: DOS name matching, and the names in
// a host folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Letter case aside (ASCII letters only, as DOS folds them).
inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

inline bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The names in the folder open as `dir` (without "." and ".."), sorted;
// none when it cannot be read.
std::vector<std::string> ListFolder(int dir);
