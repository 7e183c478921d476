// Two programs on one drive: a second writer stops before it touches
// anything; a reader runs beside the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

using e2e::TmuxSession;

namespace fs = std::filesystem;

// Runs sessions in turn on one temporary drive folder: while the first sits in its menu, a second
// session, a list and a save-current are tried against it, and once it quits a third must start
// normally.
TEST(DriveLock, ASecondProgramOnTheDriveSaysItIsInUseAndStops) {
    TempDir drive;
    drive.write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    drive.write("CONFIG.SYS", "FILES=30\r\n");
    drive.write(".bootdeck-Ab12Cd", "left by a killed run");
    TmuxSession::Options o;
    o.drive = drive.path();
    TmuxSession first(o);
    ASSERT_TRUE(first.waitForText("Quit program")) << first.dump();
    EXPECT_FALSE(drive.exists(".bootdeck-Ab12Cd")) << "the first program cleans up";

    // Planted only after the first program's start-up cleanup has been seen, so if it vanishes the
    // second program is to blame.
    drive.write(".bootdeck-Zz99Yy", "not the second program's to remove");
    // Taken while the first program runs, so whatever that one keeps on the drive is in both
    // listings.
    auto before = drive.listing();
    TmuxSession second(o);
    EXPECT_EQ(second.waitForExit(), 2) << second.dump();
    EXPECT_TRUE(second.waitForText("is in use")) << second.dump();
    EXPECT_EQ(drive.listing(), before);

    // A command that only reads runs beside it; one that writes does not.
    const auto list = e2e::RunWithoutTerminal({"--drive", drive.path().string(), "list"}, {}, drive.path());
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "  1 * DEFAULT SYSTEM CONFIGURATION\n");
    const auto add = e2e::RunWithoutTerminal({"--drive", drive.path().string(), "save-current", "--title", "X"}, {},
                                             drive.path());
    // The same status the second session ended with.
    EXPECT_EQ(add.status, 2);
    EXPECT_NE(add.err.find("in use"), std::string::npos) << add.err;

    first.keys({"q", "Enter"});
    // The exit must be complete before the third session starts, or that one could be refused like
    // the second.
    EXPECT_EQ(first.waitForExit(), 0);
    TmuxSession third(o);
    EXPECT_TRUE(third.waitForText("Quit program")) << "free again: " << third.dump();
    third.keys({"q", "Enter"});
    EXPECT_EQ(third.waitForExit(), 0);
}
