/*
 * Runs the block table, the start-up of display and mouse, and the current-directory calls against
 * a simulated host. Outcomes are checked in return values, in the UiBlock that SystemSetup fills,
 * and in the state shared through Library() and LastError(). Order matters: the host's mouse is
 * configured before SystemSetup probes it, and MouseWindow is called after that probe.
 */
#include <gtest/gtest.h>

#include "codes/dos_errors.h"
#include "services/library_state.h"
#include "tests/support/test_machine.h"

namespace {

struct LibraryFixture : TestMachine<>, ::testing::Test {
    UiBlock ui;
};

using BlockTable = LibraryFixture;

TEST_F(BlockTable, HoldsFiftyBlocksAndRefusesTheNextWithoutAskingForMemory) {
    std::vector<uint16_t> handles;
    for (int i = 0; i < kBlockSlots; ++i) {
        // Sizes are in units of 16 bytes, so 4 asks for 64 bytes.
        uint16_t h = ObtainBlock(4);
        ASSERT_NE(h, 0) << i;
        // Staying under 0x8000 keeps a handle positive when it is carried in an int16_t, where -1
        // means failure.
        EXPECT_LT(h, 0x8000);
        handles.push_back(h);
    }
    Library().memoryLimit = 1000;
    EXPECT_EQ(ObtainBlock(1), 0);
    EXPECT_EQ(Library().memoryLimit, 1000u);

    EXPECT_EQ(ReleaseBlock(handles[7]), 0);
    uint16_t again = ObtainBlock(1);
    EXPECT_NE(again, 0);
    EXPECT_NE(again, handles[7]);   // a released handle is not handed out again at once
    // The release returns 4 units (64 bytes) and the new block takes one (16), so the limit ends
    // at 1048.
    EXPECT_EQ(Library().memoryLimit, 1000u + 64 - 16);
}

TEST_F(BlockTable, ReleaseOfAHandleNotHeldGivesMinusOneAndChangesNothing) {
    uint16_t h = ObtainBlock(2);
    ASSERT_NE(h, 0);
    // Taken while the block is held, so the comparison below would show a slot disturbed by either
    // failed release.
    auto slots = Library().blockSlots;
    EXPECT_EQ(ReleaseBlock(static_cast<uint16_t>(h + 1)), -1);
    EXPECT_EQ(ReleaseBlock(0), -1);
    EXPECT_EQ(Library().blockSlots, slots);
    EXPECT_EQ(BlockBytes(h)->size(), 32u);
    EXPECT_EQ(ReleaseBlock(h), 0);
    EXPECT_EQ(ReleaseBlock(h), -1);
    EXPECT_EQ(BlockBytes(h), nullptr);
}

TEST_F(BlockTable, TooLittleMemoryFailsAndCleanupReleasesEverything) {
    // Five units need 80 bytes and are refused; four need exactly 64 and fit, so the limit is
    // inclusive. The last check finds 64 again because cleanup credits the block it releases.
    Library().memoryLimit = 64;
    EXPECT_EQ(ObtainBlock(5), 0);
    uint16_t h = ObtainBlock(4);
    EXPECT_NE(h, 0);
    // SystemSetup has not run here, so the flags are set by hand to give cleanup something to
    // clear.
    Library().mousePresent = Library().pointerShown = true;
    LibraryCleanup();
    EXPECT_EQ(BlockBytes(h), nullptr);
    for (uint16_t slot : Library().blockSlots) EXPECT_EQ(slot, 0);
    EXPECT_FALSE(Library().mousePresent);
    EXPECT_FALSE(Library().pointerShown);
    EXPECT_EQ(Library().memoryLimit, 64u);
}

TEST(SystemSetup, TakesTheDisplayFromTheHost) {
    struct Case {
        DisplayInfo info;
        int16_t segment;
    } cases[] = {
        {{3, 25, 80}, kColourSegment},
        {{2, 25, 80}, kColourSegment},
        {{7, 25, 80}, kMonoSegment},
        {{0x12, 30, 80}, kGraphicsSegment},
    };
    for (const auto& c : cases) {
        TestMachine<> m(c.info);
        // A stale error shows that SystemSetup clears LastError itself.
        SetLastError(5);
        UiBlock ui;
        SystemSetup(ui);
        EXPECT_EQ(LastError(), 0);
        EXPECT_EQ(ui.videoMode, c.info.mode);
        EXPECT_EQ(ui.videoSegment, c.segment) << c.info.mode;
        EXPECT_EQ(ui.screenRows, c.info.rows);
        EXPECT_EQ(ui.screenCols, 80);
        EXPECT_EQ(Library().screenCols, 80);
        EXPECT_EQ(ui.mouseButtons, 2);
        EXPECT_EQ(ui.mouseBits, 2);
    }
}

TEST(SystemSetup, MouseResetCountsButtonsAndSeesNoDriverBehindAnEmptyVector) {
    // The last value of info is the raw button number: 2 and 3 stand, 0xFFFF counts as 2, and 0, 1
    // and 7 become 1. The first three rows expect no mouse although that number is 2, because an
    // earlier value rules the driver out.
    struct Case {
        MouseResetInfo info;
        int16_t buttons;
    } cases[] = {
        {{false, false, 0xFFFF, 2}, 0},
        {{true, true, 0xFFFF, 2}, 0},
        {{true, false, 0x0000, 2}, 0},
        {{true, false, 0xFFFF, 0xFFFF}, 2},
        {{true, false, 0xFFFF, 2}, 2},
        {{true, false, 0xFFFF, 3}, 3},
        {{true, false, 0xFFFF, 1}, 1},
        {{true, false, 0xFFFF, 0}, 1},
        {{true, false, 0xFFFF, 7}, 1},
    };
    for (const auto& c : cases) {
        TestMachine<> m;
        m.host.setMouse(c.info);
        UiBlock ui;
        SystemSetup(ui);
        EXPECT_EQ(ui.mouseButtons, c.buttons) << c.info.buttons;
        EXPECT_EQ(ui.mouseBits, c.buttons);
        EXPECT_EQ(Library().mousePresent, c.buttons != 0);
        // Once present, a reset only reports the stored count.
        m.host.setMouse({true, false, 0xFFFF, 3});
        // Where no mouse was found, the driver is asked again and the new 3 comes through.
        EXPECT_EQ(MouseReset(), c.buttons ? c.buttons : 3);
    }
}

TEST_F(LibraryFixture, MouseWindowConfinesThePointerToTheWindow) {
    SystemSetup(ui);
    // Window cells count from 1, mouse positions from 0 in steps of 8 per cell: column 20 becomes
    // 19 * 8 = 152 and row 10 becomes 72.
    ui.winTop = 5, ui.winBottom = 10, ui.winLeft = 20, ui.winRight = 40;
    MouseWindow(ui);
    host.press(1, 1);
    host.idle();
    MouseReport m = host.mouseState();
    EXPECT_EQ(m.x, 19 * 8);
    EXPECT_EQ(m.y, 4 * 8);
    host.move(25, 80);
    host.idle();
    m = host.mouseState();
    EXPECT_EQ(m.x, 39 * 8);
    EXPECT_EQ(m.y, 9 * 8);
}

TEST_F(LibraryFixture, MouseWindowWithoutAMouseLeavesTheRangeAlone) {
    host.setNoMouse();
    SystemSetup(ui);
    ui.winTop = 5, ui.winBottom = 10, ui.winLeft = 20, ui.winRight = 40;
    MouseWindow(ui);
    host.press(1, 1);
    host.idle();
    // Column 1 is position 0; a confined pointer would have stopped at 152.
    EXPECT_EQ(host.mouseState().x, 0);
}

TEST_F(LibraryFixture, GetCurrentDirNamesTheDriveAndEndsInABackslash) {
    tmp.write("Util/Sub/x", "");
    // Drive 0 is the current one, 3 is C by number, and 0x43 and 0x63 are its letter in either
    // case. Results show the folder names as created, not as typed in ChangeDir.
    struct Case {
        const char* dir;
        int16_t drive;
        const char* result;
        int16_t error;
    } cases[] = {
        {"\\", 0, "C:\\", 0},
        {"\\", 3, "C:\\", 0},
        {"\\util", 0, "C:\\Util\\", 0},
        {"\\util\\sub", 0x63, "C:\\Util\\Sub\\", 0},
        {"\\util\\sub", 0x43, "C:\\Util\\Sub\\", 0},
        {"\\util", 1, "", dos::kInvalidDrive},
        {"\\util", 4, "", dos::kInvalidDrive},
        {"\\util", 0x64, "", dos::kInvalidDrive},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ChangeDir(c.dir), 0) << c.dir;
        // Set after ChangeDir, which reports through LastError too, so the value checked below
        // comes from GetCurrentDir.
        SetLastError(99);
        EXPECT_EQ(GetCurrentDir(c.drive), c.result) << c.dir << " " << c.drive;
        EXPECT_EQ(LastError(), c.error);
    }
}

TEST_F(LibraryFixture, ChangeDirReportsAMissingFolder) {
    EXPECT_EQ(ChangeDir("\\nowhere"), dos::kPathNotFound);
    EXPECT_EQ(LastError(), dos::kPathNotFound);
    // The failed change leaves the current folder as it was.
    EXPECT_EQ(GetCurrentDir(0), "C:\\");
    EXPECT_EQ(LastError(), 0);
}

}  // namespace
