// Arbitrary argument lists through the command line's parser: the input's
// NUL bytes separate the arguments. A parse gives the same answer twice;
// a refusal has a reason of one line (unless it quotes a line end), an
// accepted line none.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace {

bool Same(const Invocation& a, const Invocation& b) {
    return a.asked == b.asked && a.drive == b.drive && a.command == b.command && a.args == b.args;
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

    Invocation first, second;
    std::string error, again;
    const bool ok = ParseCommandLine(args, first, error);
    if (ParseCommandLine(args, second, again) != ok || again != error || !Same(first, second)) std::abort();
    if (ok != error.empty()) std::abort();
    // One line, unless it quotes an argument that holds a line end.
    bool lineEnds = false;
    for (const std::string& a : args) lineEnds = lineEnds || a.find('\n') != std::string::npos;
    if (!lineEnds && error.find('\n') != std::string::npos) std::abort();
    if (ok && first.asked == Invocation::Asked::Run && first.command && std::string(first.command->name) == "add" &&
        (first.args.file("--autoexec").empty() || first.args.file("--config").empty() || !first.args.given("--title")))
        std::abort();
    return 0;
}
