// Arbitrary batch lines through the batch line reader: every part it finds
// lies within its line.
#include <cstdlib>

#include "dos/batch_lines.h"
#include "tests/support/fuzz_dos_files.h"

namespace {

void Within(const std::string& line, const LineSpan& span) {
    if (span.found && (span.at > line.size() || span.length > line.size() - span.at)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::vector<std::string>> files = DosFiles(data, size, 1);
    for (const std::string& line : files[0]) {
        Within(line, LabelName(line));
        Within(line, CommandWord(line));
        const LineSpan target = GotoTarget(line);
        Within(line, target);
        if (target.found && target.length == 0) std::abort();
        for (size_t at = 0; at <= line.size(); at += 7) Within(line, NextWord(line, at));
        if (LabelKey(line).size() > kLabelSignificant) std::abort();
    }
    return 0;
}
