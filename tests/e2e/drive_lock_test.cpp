// Two programs on one drive: the second stops before it touches anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

using e2e::TmuxSession;

namespace fs = std::filesystem;

// Runs three programs in turn on one temporary drive: the first holds it, the second must be
// turned away with status 2, and the third gets in once the first has quit.
TEST(DriveLock, ASecondProgramOnTheDriveSaysItIsInUseAndStops) {
    TempDir drive;
    drive.write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    drive.write("CONFIG.SYS", "FILES=30\r\n");
    drive.write(".bootdeck-Ab12Cd", "left by a killed run");
    TmuxSession::Options o;
    o.drive = drive.path();
    TmuxSession first(o);
    // Waiting for the menu fixes the order: the cleanup check and the second start both rely on
    // the first program being up.
    ASSERT_TRUE(first.waitForText("Quit program")) << first.dump();
    EXPECT_FALSE(drive.exists(".bootdeck-Ab12Cd")) << "the first program cleans up";

    // Planted after the first program's cleanup, so if it vanishes from the listing below, the
    // second program cleaned up before it stopped.
    drive.write(".bootdeck-Zz99Yy", "not the second program's to remove");
    auto before = drive.listing();
    TmuxSession second(o);
    EXPECT_EQ(second.waitForExit(), 2) << second.dump();
    EXPECT_TRUE(second.waitForText("is in use")) << second.dump();
    EXPECT_EQ(drive.listing(), before);

    first.keys({"q", "Enter"});
    EXPECT_EQ(first.waitForExit(), 0);
    // Starts only after the first has exited, showing that a normal quit frees the drive.
    TmuxSession third(o);
    EXPECT_TRUE(third.waitForText("Quit program")) << "free again: " << third.dump();
    third.keys({"q", "Enter"});
    EXPECT_EQ(third.waitForExit(), 0);
}
