// Catalogue records as the program writes them: the title padded with
// blanks to 40 characters, then the configuration's number as a 16-bit
// little-endian word.
#pragma once

#include <string>

inline std::string Padded(const std::string& title) { return title + std::string(40 - title.size(), ' '); }

inline std::string Record(const std::string& title, int n) {
    return Padded(title) + static_cast<char>(n & 0xFF) + static_cast<char>((n >> 8) & 0xFF);
}
