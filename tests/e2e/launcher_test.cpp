// Start-up checks of the launcher: these need no terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::RunWithoutTerminal;

namespace {

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
    return names;
}

}  // namespace

TEST(Launcher, HelpAndVersionPrintAndTouchNothing) {
    TempDir drive;
    drive.write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    auto before = Listing(drive.path());
    auto help = RunWithoutTerminal({"--help"}, {{"BOOTDECK_DRIVE", drive.path().string()}}, drive.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: boot-deck"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("BOOTDECK_DRIVE"), std::string::npos);
    for (const char* command : {"list [--json]", "show N", "select N", "select --title TITLE", "add --title TITLE", "save-current"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    EXPECT_NE(help.out.find("NO_COLOR          set and not empty: monochrome"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    auto version = RunWithoutTerminal({"--version"}, {}, drive.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("boot-deck ", 0), 0u) << version.out;
    // Even a bad drive does not matter to them.
    auto badDrive = RunWithoutTerminal({"--help"}, {{"BOOTDECK_DRIVE", "/no/such/folder"}}, drive.path());
    EXPECT_EQ(badDrive.status, 0);
    EXPECT_EQ(Listing(drive.path()), before);
}

TEST(Launcher, AnyOtherArgumentIsAUsageErrorOnOneLine) {
    TempDir drive;
    auto before = Listing(drive.path());
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--frobnicate"}, "unknown argument '--frobnicate'"},
        {{"C:\\"}, "unknown command 'C:\\'"},
        {{"--help", "extra"}, "unknown argument '--help'"},
        {{"-h"}, "unknown argument '-h'"},
        {{"list", "extra"}, "list: unknown argument 'extra'"},
    };
    for (const auto& c : cases) {
        auto r = RunWithoutTerminal(c.args, {{"BOOTDECK_DRIVE", drive.path().string()}}, drive.path());
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err.rfind(std::string("boot-deck: ") + c.reason, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Listing(drive.path()), before);
}

TEST(Launcher, BadDriveStopsBeforeAnything) {
    TempDir tmp;
    tmp.write("drive/AUTOEXEC.BAT", "@ECHO OFF\r\n");
    tmp.write("afile", "x");
    tmp.write("elsewhere/x", "x");
    fs::path drive = tmp.path() / "drive";
    auto before = Listing(tmp.path());
    struct Case {
        const char* what;
        std::string env;
        fs::path cwd;
        const char* message;
    } cases[] = {
        {"missing folder", (tmp.path() / "missing").string(), drive, "not an existing folder"},
        {"a file", (tmp.path() / "afile").string(), drive, "not an existing folder"},
        {"empty", "", drive, "empty"},
        {"current directory outside", drive.string(), tmp.path() / "elsewhere", "not inside"},
    };
    for (const auto& c : cases) {
        auto r = RunWithoutTerminal({}, {{"BOOTDECK_DRIVE", c.env}}, c.cwd);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
    }
    EXPECT_EQ(Listing(tmp.path()), before);
}

TEST(Launcher, NoTerminalToDrawOn) {
    TempDir drive;
    drive.write("sub/x", "x");
    auto before = Listing(drive.path());
    auto r = RunWithoutTerminal({}, {{"BOOTDECK_DRIVE", drive.path().string()}}, drive.path() / "sub");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no terminal"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Listing(drive.path()), before);
}
