// Shared types of the service library and its users.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Text lines; element 0 is a file's first line. The program's arrays have
// elements 0 to 150.
using LineArray = std::vector<std::string>;
constexpr int kLineArrayLast = 150;

// Key strings that end a widget; element 0 is never used, an empty entry
// never matches.
using ExitKeys = std::vector<std::string>;

inline bool IsExitKey(const ExitKeys& exitKeys, const std::string& key) {
    for (size_t i = 1; i < exitKeys.size(); ++i)
        if (!exitKeys[i].empty() && exitKeys[i] == key) return true;
    return false;
}

// One rectangle of the mouse hit test (1-based, inclusive); top 0 ends a list.
struct HitRect {
    uint16_t top = 0;
    uint16_t bottom = 0;
    uint16_t left = 0;
    uint16_t right = 0;
};

// The key string of a key without a character: NUL + scan code.
inline std::string ExtendedKey(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }
