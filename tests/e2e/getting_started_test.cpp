// The README's "Getting started", run as a newcomer would: every `sh` block
// of that section (but those of "Installing it") in one bash script, in a
// fresh HOME, with `boot-deck` on PATH and DOSBox headless. The commands are
// read from README.md itself, so the page and the program cannot drift
// apart; the manual page's EXAMPLES must make the image with the same lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Walk {
    std::string script;   // the commands, in the page's order
    std::string error;    // why no walk was found
};

Walk GettingStarted() {
    const std::string page = ReadHostFile(BOOTDECK_SOURCE_DIR "/README.md");
    const size_t start = page.find("\n## Getting started\n");
    if (start == std::string::npos) return {"", "README.md has no section '## Getting started'"};
    const size_t end = page.find("\n## ", start + 1);
    std::istringstream in(page.substr(start, end == std::string::npos ? std::string::npos : end - start));
    Walk walk;
    std::string line, subsection;
    bool inBlock = false, runs = false;
    while (std::getline(in, line)) {
        if (!inBlock && line.rfind("### ", 0) == 0) subsection = line.substr(4);
        if (!inBlock && line.rfind("```", 0) == 0) {
            inBlock = true;
            runs = line == "```sh" && subsection != "Installing it";   // the install needs root and a network
        } else if (inBlock && line == "```") {
            inBlock = false;
        } else if (inBlock && runs) {
            walk.script += line + "\n";
        }
    }
    if (walk.script.empty()) walk.error = "'## Getting started' of README.md has no sh block to run";
    return walk;
}

}  // namespace

TEST(GettingStarted, TheReadmesWalkMakesAnImageInstallsAConfigurationAndDosRunsIt) {
    const Walk walk = GettingStarted();
    ASSERT_EQ(walk.error, "");
    // The steps a newcomer needs, each by the tool the page names.
    for (const char* step : {"mkdir", "truncate", "sfdisk", "mkfs.fat", "--offset", "@@", " list", " add ",
                             " select ", "dosbox", "exit", "mtype"})
        EXPECT_NE(walk.script.find(step), std::string::npos) << "the walk lost its step '" << step << "':\n"
                                                             << walk.script;

    TempDir tmp;
    const fs::path home = tmp.path() / "home";
    fs::create_directories(home);
    fs::create_directories(tmp.path() / "bin");
    fs::create_symlink(BOOTDECK_BINARY, tmp.path() / "bin" / "boot-deck");
    tmp.write("walk.sh", "set -euo pipefail\n" + walk.script);
    const char* path = std::getenv("PATH");
    const auto r = e2e::RunProcess({"bash", (tmp.path() / "walk.sh").string()},
                                   {{"HOME", home.string()},
                                    {"PATH", (tmp.path() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
                                    {"SDL_VIDEODRIVER", "dummy"},
                                    {"SDL_AUDIODRIVER", "dummy"}},
                                   home, 120);
    const std::string report = "the walk:\n" + walk.script + "\nits output:\n" + r.out + r.err;
    ASSERT_EQ(r.status, 0) << report;
    // `list` after `select` marks the new configuration; the marker file
    // that its AUTOEXEC.BAT wrote under DOS is read back from the image.
    EXPECT_NE(r.out.find("\n  2 * Hello\n"), std::string::npos) << report;
    EXPECT_NE(r.out.find("\nHello from BOOT-DECK"), std::string::npos) << report;
}

TEST(GettingStarted, TheManualPageMakesTheImageWithTheSameCommands) {
    const Walk walk = GettingStarted();
    ASSERT_EQ(walk.error, "");
    const auto page = e2e::RunProcess({"mandoc", "-T", "ascii", BOOTDECK_SOURCE_DIR "/doc/boot-deck.1"}, {}, {});
    ASSERT_EQ(page.status, 0) << page.err;
    std::istringstream in(walk.script);
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        std::string command = line.substr(0, line.find(" #"));   // without a trailing comment
        while (!command.empty() && command.back() == ' ') command.pop_back();
        if (command.find("sfdisk") == std::string::npos && command.find("mkfs.fat") == std::string::npos &&
            command.find("truncate") == std::string::npos && command.find("mcopy") == std::string::npos)
            continue;
        ++compared;
        EXPECT_NE(page.out.find(command + "\n"), std::string::npos)
            << "the EXAMPLES of doc/boot-deck.1 lack the README's line: " << command;
    }
    EXPECT_EQ(compared, 4) << walk.script;
}
