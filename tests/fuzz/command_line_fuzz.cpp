// Arbitrary argument lists through the command line's parser: the input's
// NUL bytes separate the arguments. A parse gives the same answer twice;
// a refusal has a reason of one line (unless it quotes a line end), an
// accepted line none.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

bool Same(const CommandLine& a, const CommandLine& b) {
    return a.kind == b.kind && a.drive == b.drive && a.json == b.json && a.raw == b.raw && a.part == b.part &&
           a.restart == b.restart && a.fromKept == b.fromKept && a.number == b.number && a.title == b.title &&
           a.autoexecFile == b.autoexecFile && a.configFile == b.configFile && a.kept == b.kept && a.cp437 == b.cp437 &&
           a.second == b.second && a.dryRun == b.dryRun && a.numbers == b.numbers &&
           a.defaultNumber == b.defaultNumber && a.timeout == b.timeout && a.toRoot == b.toRoot && a.root == b.root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (size > 0) args.push_back(arg);

    CommandLine first, second;
    std::string error, again;
    const bool ok = ParseCommandLine(args, first, error);
    if (ParseCommandLine(args, second, again) != ok || again != error || !Same(first, second)) std::abort();
    if (ok != error.empty()) std::abort();
    // One line, unless it quotes an argument that holds a line end.
    bool lineEnds = false;
    for (const std::string& a : args) lineEnds = lineEnds || a.find('\n') != std::string::npos;
    if (!lineEnds && error.find('\n') != std::string::npos) std::abort();
    if (ok && first.kind == CommandKind::Add && (first.autoexecFile.empty() || first.configFile.empty() || !first.title))
        std::abort();
    return 0;
}
