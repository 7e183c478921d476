// The restart after Select, in a real terminal: with and without a restart
// command, and with a root file that could not be replaced.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::TmuxSession;

namespace {

// Both files get DOS line ends, so a test can compare them byte for byte after the copy.
void StartUpFiles(const TempDir& drive) {
    drive.write("AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    drive.write("CONFIG.SYS", "FILES=30\r\n");
}

// Select, then the default configuration in the pick list.
void SelectDefault(TmuxSession& s) {
    ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
    s.keys({"s", "Enter"});
    ASSERT_TRUE(s.waitForText("DEFAULT SYSTEM CONFIGURATION")) << s.dump();
    s.keys({"Enter"});
}

}  // namespace

TEST(Restart, WithoutACommandSaysSoAndEndsWithStatus3) {
    TempDir drive;
    StartUpFiles(drive);
    TmuxSession::Options o;
    o.drive = drive.path();
    TmuxSession s(o);
    SelectDefault(s);
    EXPECT_EQ(s.waitForExit(10), 3) << s.dump();
    EXPECT_TRUE(s.waitForText("The chosen configuration is installed: restart the machine")) << s.dump();
    // Text that should be absent costs the whole timeout, so it is kept short; the message awaited
    // above is already on the screen.
    EXPECT_FALSE(s.waitForText("not replaced", 0.2));
    // Mouse reporting off, alternate screen left, cursor visible: "001".
    EXPECT_EQ(s.paneFormat("#{mouse_any_flag}#{alternate_on}#{cursor_flag}"), "001");
}

TEST(Restart, CommandRunsInTheStartingFolderOnARestoredTerminal) {
    TempDir drive;
    StartUpFiles(drive);
    // Gives the drive a UTIL folder to start the program in.
    drive.write("UTIL/x", "x");
    TempDir out;
    TmuxSession::Options o;
    o.drive = drive.path();
    o.cwd = drive.path() / "UTIL";
    const std::string marker = (out.path() / "restart").string();
    // The marker lies outside the drive and is an absolute path, so it does not depend on the
    // folder that the command reports. The first line holds that folder, the rest the terminal's
    // modes.
    o.env = {{"BOOTDECK_RESTART", "pwd > '" + marker + "'; stty -a >> '" + marker + "'"}};
    TmuxSession s(o);
    SelectDefault(s);
    EXPECT_EQ(s.waitForExit(10), 0) << s.dump();
    std::string report = out.read("restart");
    // The temporary path may contain symbolic links, so the expected side is resolved first.
    EXPECT_EQ(report.substr(0, report.find('\n')), fs::canonical(drive.path() / "UTIL").string());
    EXPECT_NE(report.find(" icanon"), std::string::npos) << report;
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), "@ECHO OFF\r\nPATH C:\\DOS\r\n");   // the default's copy
}

TEST(Restart, NamesTheRootFileThatWasNotReplaced) {
    TempDir drive;
    StartUpFiles(drive);
    // Without any write permission the file counts as one that must not be replaced; CONFIG.SYS
    // stays writable.
    fs::permissions(drive.path() / "AUTOEXEC.BAT", fs::perms::owner_write | fs::perms::group_write |
                    fs::perms::others_write, fs::perm_options::remove);
    TmuxSession::Options o;
    o.drive = drive.path();
    TmuxSession s(o);
    SelectDefault(s);
    EXPECT_EQ(s.waitForExit(10), 3) << s.dump();
    ASSERT_TRUE(s.waitForText("boot-deck: not replaced: ")) << s.dump();
    std::string line;
    for (const auto& row : s.screen())
        if (row.find("not replaced") != std::string::npos) line = row;
    // Upper case makes the check independent of how the program spells the file name.
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(line.find("NOT REPLACED: AUTOEXEC.BAT "), std::string::npos) << line;
    // Only the file that failed may be named.
    EXPECT_EQ(line.find("CONFIG.SYS"), std::string::npos) << line;
    EXPECT_TRUE(s.waitForText("The chosen configuration is installed")) << s.dump();
}
