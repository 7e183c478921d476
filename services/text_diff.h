// A unified diff of two texts by the system's diff program (run directly,
// no shell), from copies of the texts in private temporary files.
#pragma once

#include <string>

struct TextDiff {
    int status = 2;       // 0 the same, 1 different, 2 trouble (`error` says what)
    std::string out;      // the unified diff
    std::string error;
};

TextDiff UnifiedDiff(const std::string& a, const std::string& b, const std::string& labelA,
                     const std::string& labelB);
