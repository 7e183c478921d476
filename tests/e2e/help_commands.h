// The commands that `boot-deck --help` lists, for the tests that check the
// manual page and the shell completion against it: each line "  NAME ARGS"
// of the help (a command line's synopsis, before its description).
#pragma once

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"

namespace e2e {

struct HelpCommand {
    std::string name;       // "show"
    std::string synopsis;   // "show N [--raw] [--autoexec | --config]"
};

inline std::vector<HelpCommand> HelpCommands() {
    const ProcessResult help = RunWithoutTerminal({"--help"}, {}, {});
    std::vector<HelpCommand> out;
    std::istringstream in(help.out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line.compare(0, 2, "  ") != 0 || line[2] < 'a' || line[2] > 'z') continue;
        std::string synopsis = line.substr(2, line.find("   ", 2) == std::string::npos ? std::string::npos
                                                                                         : line.find("   ", 2) - 2);
        out.push_back({synopsis.substr(0, synopsis.find(' ')), synopsis});
    }
    return out;
}

// Every --option named in the help text.
inline std::vector<std::string> HelpOptions() {
    const ProcessResult help = RunWithoutTerminal({"--help"}, {}, {});
    std::vector<std::string> out;
    for (size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < help.out.size() && (std::islower(static_cast<unsigned char>(help.out[end])) ||
                                         std::isdigit(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-'))
            ++end;
        std::string option = help.out.substr(at, end - at);
        if (option.size() > 2 && std::find(out.begin(), out.end(), option) == out.end()) out.push_back(option);
        at = end - 2;
    }
    return out;
}

}  // namespace e2e
