/*
 * Checks what SetupDisplay writes into a fresh UiBlock for several adapters, and how it treats the
 * mouse. Each test builds its own TestMachine, runs the set-up and then reads the block's fields
 * or the simulated screen; one test also draws a box to see the default frame and shadow in use.
 * RangePlatform sits between the set-up and the test platform and keeps the mouse ranges asked
 * for, so both their values and their absence can be tested.
 */
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "tests/support/test_machine.h"
#include "services/library_state.h"
#include "services/text_screen.h"
#include "widgets/display_setup.h"

namespace {

// Records the mouse ranges the set-up asks for.
struct RangePlatform : TestPlatform {
    using TestPlatform::TestPlatform;
    // Each entry is direction, minimum, maximum, in the order of the calls; the bool becomes 0 for
    // the horizontal range and 1 for the vertical one.
    std::vector<std::array<int, 3>> ranges;
    void mouseRange(bool vertical, int min, int max) override {
        ranges.push_back({vertical, min, max});
        TestPlatform::mouseRange(vertical, min, max);
    }
};

TEST(DisplaySetup, ColourSchemeAndCursorShapesFollowTheAdapter) {
    struct Case {
        int mode;
        bool mono;
        int16_t cursor[4];
    } cases[] = {
        {3, false, {6, 7, 4, 7}},
        {2, true, {6, 7, 4, 7}},      // colour buffer without colour: mono scheme, colour cursor
        {7, true, {12, 13, 5, 13}},
        {0x12, false, {12, 13, 5, 13}},
    };
    for (const auto& c : cases) {
        TestMachine<RangePlatform> m(DisplayInfo{c.mode, 25, 80});
        UiBlock ui;
        SetupDisplay(ui);
        const int16_t colour[] = {0x34, 0x08, 0x30, 0x4F, 0x31, 0x1F, 0x30, 0x4F, 0x34, 0x30};
        const int16_t mono[] = {0x07, 0x08, 0x07, 0x70, 0x0F, 0x0F, 0x07, 0x70, 0x0F, 0x07};
        const int16_t* want = c.mono ? mono : colour;
        // The order must match colour and mono above, since the loop compares by index.
        const int16_t got[] = {ui.frameAttr, ui.shadowAttr, ui.textAttr, ui.highlightAttr, ui.thumbAttr,
                               ui.titleAttr, ui.menuAttr, ui.menuHighlightAttr, ui.menuHotAttr, ui.descAttr};
        for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << "mode " << c.mode << " field " << i;
        EXPECT_EQ(ui.cursorStart, c.cursor[0]) << c.mode;
        EXPECT_EQ(ui.cursorEnd, c.cursor[1]) << c.mode;
        EXPECT_EQ(ui.insertCursorStart, c.cursor[2]) << c.mode;
        EXPECT_EQ(ui.insertCursorEnd, c.cursor[3]) << c.mode;
        EXPECT_EQ(ui.videoMode, c.mode);
    }
}

// What the defaults do: a box has the single-line frame and a shadow two
// columns wide to the right and one row deep below, in dark grey.
TEST(DisplaySetup, ABoxInTheDefaultsHasASingleFrameAndAShadowRightAndBelow) {
    TestMachine<RangePlatform> m;
    UiBlock ui;
    SetupDisplay(ui);
    ui.winTop = 5, ui.winLeft = 10, ui.winBottom = 10, ui.winRight = 30;
    DrawBox(ui);
    EXPECT_EQ(m.host.charAt(5, 10), 0xDA);
    EXPECT_EQ(m.host.charAt(5, 11), 0xC4);
    EXPECT_EQ(m.host.charAt(6, 10), 0xB3);
    EXPECT_EQ(m.host.charAt(10, 30), 0xD9);
    // With the bottom at row 10 and the right edge at column 30, the lower part of the shadow runs
    // from (11,12) to (11,32), and the right part starts one row below the top. The second loop
    // takes cells just beyond those limits, which keep 0x07.
    for (auto [row, col] : {std::pair{11, 12}, {11, 32}, {6, 31}, {10, 32}})
        EXPECT_EQ(m.host.attrAt(row, col), 0x08) << row << "," << col;
    for (auto [row, col] : {std::pair{11, 11}, {5, 31}, {12, 20}, {8, 33}})
        EXPECT_EQ(m.host.attrAt(row, col), 0x07) << row << "," << col;
}

TEST(DisplaySetup, WithAMouseTheWindowIsTheWholeScreen) {
    TestMachine<RangePlatform> m;
    UiBlock ui;
    SetupDisplay(ui);
    EXPECT_EQ(ui.mouseButtons, 2);
    EXPECT_EQ(ui.winTop, 1);
    EXPECT_EQ(ui.winLeft, 1);
    EXPECT_EQ(ui.winBottom, 25);
    EXPECT_EQ(ui.winRight, 80);
    // Eight units per character cell: column 80 starts at 79 x 8 = 632 and row 25 at 24 x 8 = 192.
    EXPECT_EQ(m.host.ranges, (std::vector<std::array<int, 3>>{{0, 0, 632}, {1, 0, 192}}));
}

TEST(DisplaySetup, WithoutAMouseTheWindowStaysAndNoRangeIsSet) {
    TestMachine<RangePlatform> m;
    m.host.setNoMouse();
    UiBlock ui;
    // None of these four values is a full-screen bound, so a field that is overwritten shows.
    ui.winTop = 3, ui.winLeft = 4, ui.winBottom = 5, ui.winRight = 6;
    SetupDisplay(ui);
    EXPECT_EQ(ui.mouseButtons, 0);
    EXPECT_EQ(ui.mouseBits, 0);
    EXPECT_EQ(ui.winTop, 3);
    EXPECT_EQ(ui.winLeft, 4);
    EXPECT_EQ(ui.winBottom, 5);
    EXPECT_EQ(ui.winRight, 6);
    EXPECT_TRUE(m.host.ranges.empty());
}

}  // namespace
