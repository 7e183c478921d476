/*
 * Cuts a DOS text into lines with a small state machine that is fed one byte at a time. SplitLines
 * runs it over bytes in memory, ReadLines over a drive file or its overlaid copy, in buffers. Both
 * must empty `line` after each completed line, since feed only appends, and ask takePartial for an
 * unended last line.
 */
#include "services/line_reader.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/drive/drive.h"
#include "platform/platform.h"
#include "services/file_services.h"
#include "services/library_state.h"

bool LineSplitter::feed(char c) {
    if (c == '\0') return false;
    // The flag outlives the call, so a CR LF pair split between two buffers still ends one line.
    if (afterCr) {
        afterCr = false;
        if (c == '\n') return false;
    }
    switch (c) {
    // Right after a line end nothing has started, so "a", CR, 1Ah gives one line and no empty
    // second one.
    case '\x1A': ended = true; return takePartial();
    case '\r': afterCr = true; started = false; return true;
    case '\n':
        if (rule == LineRule::Host) {
            started = false;
            return true;
        }
        [[fallthrough]];
    default:
        line += c;
        started = true;
        return false;
    }
}

bool LineSplitter::takePartial() {
    const bool any = started;
    started = false;
    return any;
}

std::vector<std::string> SplitLines(std::string_view bytes, LineRule rule) {
    std::vector<std::string> lines;
    LineSplitter split;
    split.rule = rule;
    for (size_t i = 0; i < bytes.size() && !split.ended; ++i)
        if (split.feed(bytes[i])) lines.push_back(std::exchange(split.line, std::string()));
    if (!split.ended && split.takePartial()) lines.push_back(std::move(split.line));
    return lines;
}

ReadLinesResult ReadLines(const std::string& name, LineArray& lines, int first, int last) {
    ReadLinesResult result;
    SetLastError(0);
    Drive& drive = Host().drive();
    DriveReader in;
    const auto* overlaid = OverlaidFile(name);
    // A null pointer means the name is not overlaid; an overlaid entry without bytes is a deleted
    // file.
    result.error = !overlaid ? drive.openRead(name, in) : *overlaid ? 0 : dos::kFileNotFound;
    if (result.error) {
        SetLastError(static_cast<int16_t>(result.error));
        return result;
    }
    // An empty array makes `last` -1, so nothing is stored and any line found counts as more text.
    last = std::min(last, static_cast<int>(lines.size()) - 1);
    first = std::max(first, 0);
    int next = first;
    LineSplitter split;   // the drive's rule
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
    size_t overlaidAt = 0;
    while (!split.ended && !result.moreNonEmpty) {
        size_t got = 0;
        if (overlaid) {
            // The overlaid bytes, a buffer at a time.
            got = std::min(buffer.size(), (*overlaid)->size() - overlaidAt);
            std::copy_n((*overlaid)->data() + overlaidAt, got, buffer.data());
            overlaidAt += got;
        } else {
            result.error = drive.read(in, buffer.data(), buffer.size(), got);
        }
        // Elements filled before a failed read keep their new text, and linesRead still counts
        // them.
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
