// A DOS text file's lines, by one of two rules each reader names. In both a
// 1Ah byte ends the text, NUL bytes are dropped, blanks are kept, and a last
// line without its line end counts when it holds anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/types.h"

enum class LineRule {
    // The drive's, as the full screen reads its files: CR ends a line (an
    // LF right after it is skipped), an LF alone stays in the line.
    Drive,
    // The host's, for files of this machine and for the start-up files as
    // DOS carries them out: CR LF, CR or LF ends a line.
    Host,
};

// Splits bytes into lines, one byte at a time.
struct LineSplitter {
    LineRule rule = LineRule::Drive;
    std::string line;
    bool started = false;    // bytes of a line were seen
    bool afterCr = false;
    bool ended = false;      // a 1Ah byte ended the text

    // Feeds one byte; true when it completed a line (in `line`).
    bool feed(char c);
    // At the end of the bytes: true when a last line without its line end
    // is in `line`.
    bool takePartial();
};

std::vector<std::string> SplitLines(std::string_view bytes, LineRule rule);

struct ReadLinesResult {
    int error = 0;            // 0, or a LastError value (the file could not be read)
    int linesRead = 0;        // elements filled
    bool moreText = false;    // the file holds lines beyond `last`
    bool moreNonEmpty = false;  // ... and at least one of them is not empty
};

// Reads the file's lines by the drive's rule into elements first, first + 1, ... up to last
// (at most the array's last element); elements after the file's last line are
// left as they were. Reading stops once the rest of the file is known to hold
// a non-empty line. LastError is set as `error`.
ReadLinesResult ReadLines(const std::string& name, LineArray& lines, int first, int last);
