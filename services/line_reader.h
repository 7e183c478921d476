// Reading a text file into a LineArray: a 1Ah byte ends the text, CR ends a
// line (an LF right after it is skipped), a lone LF stays in the line, NUL
// bytes are dropped, blanks are kept.
#pragma once

#include <cstdint>
#include <string>

#include "services/types.h"

struct ReadLinesResult {
    int error = 0;            // 0, or a LastError value (the file could not be read)
    int linesRead = 0;        // elements filled
    bool moreText = false;    // the file holds lines beyond `last`
    bool moreNonEmpty = false;  // ... and at least one of them is not empty
};

// Reads the file's lines into elements first, first + 1, ... up to last
// (at most the array's last element); elements after the file's last line are
// left as they were. Reading stops once the rest of the file is known to hold
// a non-empty line. LastError is set as `error`.
ReadLinesResult ReadLines(const std::string& name, LineArray& lines, int first, int last);
