// Arbitrary batch lines through the batch line reader and the flow: every
// part it finds lies within its line, and the lines that run for a value
// are lines of the file, in order.
#include <cstdlib>

#include "dos/batch_flow.h"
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
    const std::vector<std::string>& lines = files[0];
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("WIN")}) {
        const BatchFlow flow = FollowBatch(lines, value);
        if (flow.reached.size() != lines.size() || flow.acts.size() != lines.size()) std::abort();
        if (!lines.empty() && !flow.reached[0]) std::abort();
        for (size_t i = 0; i < lines.size(); ++i)
            if (flow.acts[i] && !flow.reached[i]) std::abort();
    }
    const std::vector<std::string> run = LinesThatRun(lines, "WIN");
    size_t at = 0;
    for (const std::string& line : run) {
        while (at < lines.size() && lines[at] != line) ++at;
        if (at++ >= lines.size()) std::abort();
    }
    return 0;
}
