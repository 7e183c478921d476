#include "services/line_reader.h"

#include <algorithm>
#include <array>

#include "platform/drive/drive.h"
#include "platform/platform.h"
#include "services/library_state.h"

namespace {

// Splits bytes into lines by the reading rule, one byte at a time.
struct LineSplitter {
    std::string line;
    bool started = false;    // bytes of a line were seen
    bool afterCr = false;
    bool ended = false;      // a 1Ah byte ended the text

    // Feeds one byte; returns true when it completed a line (in `line`).
    // NUL bytes are dropped as if they were not there.
    bool feed(char c) {
        if (c == '\0') return false;
        if (afterCr) {
            afterCr = false;
            if (c == '\n') return false;
        }
        switch (c) {
        case '\x1A': ended = true; return takePartial();
        case '\r': afterCr = true; started = false; return true;
        default:
            line += c;
            started = true;
            return false;
        }
    }
    // At the end of the text: a last line without its CR.
    bool takePartial() {
        bool any = started;
        started = false;
        return any;
    }
};

}  // namespace

ReadLinesResult ReadLines(const std::string& name, LineArray& lines, int first, int last) {
    ReadLinesResult result;
    SetLastError(0);
    Drive& drive = Host().drive();
    DriveReader in;
    result.error = drive.openRead(name, in);
    if (result.error) {
        SetLastError(static_cast<int16_t>(result.error));
        return result;
    }
    last = std::min(last, static_cast<int>(lines.size()) - 1);
    first = std::max(first, 0);
    int next = first;
    LineSplitter split;
    auto take = [&] {
        if (next <= last) {
            lines[next++] = std::move(split.line);
            ++result.linesRead;
        } else {
            result.moreText = true;
            if (!split.line.empty()) result.moreNonEmpty = true;
        }
        split.line.clear();
    };
    std::array<char, 4096> buffer;
    while (!split.ended && !result.moreNonEmpty) {
        size_t got = 0;
        result.error = drive.read(in, buffer.data(), buffer.size(), got);
        if (result.error) {
            SetLastError(static_cast<int16_t>(result.error));
            return result;
        }
        if (got == 0) {
            if (split.takePartial()) take();
            break;
        }
        for (size_t i = 0; i < got && !split.ended && !result.moreNonEmpty; ++i)
            if (split.feed(buffer[i])) take();
    }
    return result;
}
