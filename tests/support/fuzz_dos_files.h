// Fuzz input as the lines of DOS text files: split at CR LF, CR or LF; a
// NUL byte ends one file and starts the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<std::vector<std::string>> DosFiles(const uint8_t* data, size_t size, size_t count) {
    std::vector<std::vector<std::string>> files(count);
    size_t file = 0;
    std::string line;
    bool pending = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0' && file + 1 < count) {
            if (pending) files[file].push_back(line);
            line.clear();
            pending = false;
            ++file;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n') ++i;
            files[file].push_back(line);
            line.clear();
            pending = false;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending) files[file].push_back(line);
    return files;
}
