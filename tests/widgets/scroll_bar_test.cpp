/*
 * Tests ScrollBar on its own, without a list behind it, by drawing bars in various windows and
 * playing scripted mouse steps. A negative position only draws; a positive one also handles a
 * button that is already down, which is why the tests call Deliver to bring in the press before
 * the bar runs. The bar changes total and position in place, and a test reads the result from the
 * position left and from the thumb's cell on the simulated screen. The scale between the two is
 * the total divided by the number of track cells.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "services/keyboard_mouse.h"
#include "services/library_state.h"
#include "widgets/ui_block.h"
#include "tests/support/test_machine.h"
#include "widgets/display_setup.h"
#include "widgets/scroll_bar.h"

namespace {

constexpr uint8_t kTrack = 176, kThumb = 178;

class ScrollBarTest : public TestMachine<>, public ::testing::Test {
protected:
    UiBlock ui;

    void SetUp() override {
        SetupDisplay(ui);
        host.idleBudget = 20;
        Window(8, 19, 17, 61);   // the pick list's window: bar in column 61, rows 9 to 16
    }

    void Window(int top, int left, int bottom, int right) {
        ui.winTop = static_cast<int16_t>(top);
        ui.winLeft = static_cast<int16_t>(left);
        ui.winBottom = static_cast<int16_t>(bottom);
        ui.winRight = static_cast<int16_t>(right);
    }

    // Runs the bar; returns the position it leaves.
    int16_t Bar(int16_t kind, int16_t total, int16_t position) {
        // ScrollBar writes back into its arguments; a change to total is lost here, and just the
        // position is returned.
        ScrollBar(ui, kind, total, position);
        return position;
    }

    // Delivers the next script step, as the caller's own poll would have.
    void Deliver() { host.idle(); }

    // Track cells (1-based) of a vertical bar whose first arrow is on `arrowRow`.
    std::vector<int> ThumbCells(int arrowRow, int col, int cells) const {
        // Every thumb found is collected, so one left behind by an earlier draw makes the
        // comparison fail.
        std::vector<int> found;
        for (int n = 1; n <= cells; ++n)
            if (host.charAt(arrowRow + n, col) == kThumb) found.push_back(n);
        return found;
    }
};

TEST_F(ScrollBarTest, ScaleFromPositionToThumbCell) {
    struct Case {
        int top, bottom;   // vertical window rows; the track has bottom - top - 3 cells
        int16_t total, position;
        int cell;
    };
    // The cell is position / (total / cells), so 10 of 20 on 6 cells is 10 / 3.33 = 3. For 150 on
    // 21 cells, halves go to the even cell: 25 gives 3.5 and cell 4, 75 gives 10.5 and cell 10,
    // 125 gives 17.5 and cell 18. Position 2 of 12 is also 3.5 on paper yet expects cell 3, so a
    // change in how the division is done can move a thumb by one. Position 1 of 12 belongs in the
    // first cell although 1 / 0.57 is 1.75.
    const Case cases[] = {
        {8, 17, 20, 1, 1},    {8, 17, 20, 20, 6},   {8, 17, 20, 10, 3},  {8, 17, 20, 15, 4},
        {8, 17, 20, 99, 6},   // beyond the total: clamped
        {1, 25, 150, 25, 4},  {1, 25, 150, 75, 10}, {1, 25, 150, 125, 18}, {1, 25, 150, 150, 21},
        {1, 25, 12, 2, 3},    {1, 25, 12, 1, 1},
        {1, 25, 150, 2, 1},   // rounds to cell 0: the first cell
    };
    for (const auto& c : cases) {
        host.video.assign(host.video.size(), 0);
        Window(c.top, 19, c.bottom, 61);
        const int cells = c.bottom - c.top - 3;
        Bar(3, c.total, static_cast<int16_t>(-c.position));
        EXPECT_EQ(ThumbCells(c.top + 1, 61, cells), std::vector<int>{c.cell})
            << "total " << c.total << " position " << c.position;
        EXPECT_EQ(host.attrAt(c.top + 1 + c.cell, 61), ui.thumbAttr);
        for (int n = 1; n <= cells; ++n) {
            if (n != c.cell) {
                EXPECT_EQ(host.charAt(c.top + 1 + n, 61), kTrack) << "track cell " << n;
            }
        }
    }
}

TEST_F(ScrollBarTest, TotalBelowOneIsRaisedAndPositionClampedWithItsSign) {
    int16_t kind = 3, total = 0, position = -5;
    ScrollBar(ui, kind, total, position);
    EXPECT_EQ(total, 1);
    // The sign asks for drawing only, so clamping works on the size: 5 is cut to 1 and -1 comes
    // back.
    EXPECT_EQ(position, -1);
}

TEST_F(ScrollBarTest, GeometryOfTheFourKinds) {
    // Window rows 5..15, columns 10..30.
    struct Case {
        int16_t kind;
        bool vertical;
        int line;               // row or column of the bar
        int from, to;           // first and second arrow
        uint8_t firstArrow, secondArrow;
    };
    // Kinds 0 and 1 lie on the window's top and bottom rows, 2 and 3 on its left and right
    // columns, and 7 is treated as 3. The arrows sit one cell inside the corners, which are left
    // to the frame: columns 10 to 30 give arrows at 11 and 29.
    const Case cases[] = {
        {0, false, 5, 11, 29, 27, 26},
        {1, false, 15, 11, 29, 27, 26},
        {2, true, 10, 6, 14, 24, 25},
        {3, true, 30, 6, 14, 24, 25},
        {7, true, 30, 6, 14, 24, 25},
    };
    for (const auto& c : cases) {
        host.video.assign(host.video.size(), 0);
        Window(5, 10, 15, 30);
        Bar(c.kind, 10, -1);
        auto at = [&](int n) { return c.vertical ? host.charAt(n, c.line) : host.charAt(c.line, n); };
        auto attr = [&](int n) { return c.vertical ? host.attrAt(n, c.line) : host.attrAt(c.line, n); };
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(at(c.from), c.firstArrow);
        EXPECT_EQ(at(c.to), c.secondArrow);
        EXPECT_EQ(at(c.from + 1), kThumb);
        EXPECT_EQ(attr(c.from + 1), ui.thumbAttr);
        for (int n = c.from + 2; n < c.to; ++n) {
            EXPECT_EQ(at(n), kTrack) << n;
            EXPECT_EQ(attr(n), ui.highlightAttr) << n;
        }
        EXPECT_EQ(attr(c.from), ui.highlightAttr);
        EXPECT_EQ(at(c.from - 1), 0);   // nothing outside the bar
        EXPECT_EQ(at(c.to + 1), 0);
    }
}

TEST_F(ScrollBarTest, NegativePositionOnlyDrawsEvenWithAButtonHeld) {
    host.press(12, 61);
    Deliver();
    // A key and a held button are both on offer, yet the script must not get shorter.
    host.type("x");
    const size_t steps = host.stepsLeft();
    EXPECT_EQ(Bar(3, 20, -7), -7);
    EXPECT_EQ(host.stepsLeft(), steps);   // nothing was polled
    EXPECT_EQ(ThumbCells(9, 61, 6), std::vector<int>{2});   // 7 / 3.33 = 2.1
    EXPECT_FALSE(host.pointerShown);
}

TEST_F(ScrollBarTest, SecondCallRewritesOnlyTheThumbCells) {
    struct Case {
        int16_t kind;
        int16_t from, to;        // positions of the two calls
        int oldCell, newCell;
    };
    // Vertical 20 on 6 cells; horizontal 20 on 39 cells (window columns 19..61).
    const Case cases[] = {{3, 1, 20, 1, 6}, {1, 20, 1, 39, 1}, {1, 1, 20, 1, 39}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        host.video.assign(host.video.size(), 0);
        Bar(c.kind, 20, static_cast<int16_t>(-c.from));
        // Odd bytes are the attributes. Neither the bar's highlight nor its thumb attribute is
        // 0x07, so a cell written by the second call shows up in the count; the characters stay as
        // drawn.
        for (size_t i = 1; i < host.video.size(); i += 2) host.video[i] = 0x07;   // mark every cell
        Bar(c.kind, 20, static_cast<int16_t>(-c.to));
        int changed = 0;
        for (size_t i = 1; i < host.video.size(); i += 2) changed += host.video[i] != 0x07;
        EXPECT_EQ(changed, 2);
        auto cell = [&](int n, bool attr) {
            // Track cell 1 comes right after the first arrow, which is at row 9 or column 20.
            return c.kind == 3 ? (attr ? host.attrAt(9 + n, 61) : host.charAt(9 + n, 61))
                               : (attr ? host.attrAt(17, 20 + n) : host.charAt(17, 20 + n));
        };
        EXPECT_EQ(cell(c.oldCell, false), kTrack);
        EXPECT_EQ(cell(c.oldCell, true), ui.highlightAttr);
        EXPECT_EQ(cell(c.newCell, false), kThumb);
        EXPECT_EQ(cell(c.newCell, true), ui.thumbAttr);
    }
}

TEST_F(ScrollBarTest, ArrowClickStepsByOne) {
    struct Case {
        int row;
        int16_t from, to;
    };
    // Row 9 is the up arrow and row 16 the down arrow; at positions 1 and 20 a further step has no
    // effect.
    const Case cases[] = {{9, 5, 4}, {16, 5, 6}, {9, 1, 1}, {16, 20, 20}};
    for (const auto& c : cases) {
        host.click(c.row, 61);
        Deliver();
        EXPECT_EQ(Bar(3, 20, c.from), c.to) << c.row << " " << c.from;
        // The bar has taken in the release too, so the click is over when it returns.
        EXPECT_EQ(host.stepsLeft(), 0u);
    }
}

TEST_F(ScrollBarTest, ArrowHeldRepeatsOneStepPerCall) {
    host.press(16, 61);
    Deliver();
    int16_t position = 5;
    // No release is scripted. Each call makes one step and returns with the button still down, so
    // the repeat comes from the caller's loop: 5, 6, 7, 8.
    for (int i = 0; i < 3; ++i) position = Bar(3, 20, position);
    EXPECT_EQ(position, 8);
    EXPECT_EQ(ThumbCells(9, 61, 6), std::vector<int>{2});   // 8 / 3.33 = 2.4
}

TEST_F(ScrollBarTest, TrackClickSetsThePositionFromTheCell) {
    struct Case {
        int row;
        int16_t from, position;
    };
    // A click works the scale the other way: row 14 is cell 5, and 5 x 3.33 = 16.7 gives 17. The
    // first cell gives 1 instead of 3, so one click reaches the start.
    const Case cases[] = {{15, 1, 20}, {12, 1, 10}, {10, 20, 1}, {14, 1, 17}};
    for (const auto& c : cases) {
        host.click(c.row, 61);
        Deliver();
        EXPECT_EQ(Bar(3, 20, c.from), c.position) << c.row;
        EXPECT_EQ(ThumbCells(9, 61, 6), std::vector<int>{c.row - 9});
    }
}

TEST_F(ScrollBarTest, DragFollowsThePointerAlsoBesideTheBar) {
    host.press(10, 61);
    Deliver();
    host.move(13, 70);   // off the bar, sideways
    host.move(14, 5);
    host.release();
    EXPECT_EQ(Bar(3, 20, 1), 17);   // cell 5: 5 x 3.33
    EXPECT_EQ(ThumbCells(9, 61, 6), std::vector<int>{5});

    // A horizontal bar's track reaches every row: a click on row 1 above track cell 10.
    host.click(1, 30);
    Deliver();
    // The left arrow is in column 20, so column 30 is track cell 10; 10 x 38 / 39 = 9.7 gives
    // position 10.
    EXPECT_EQ(Bar(1, 38, 1), 10);
    EXPECT_EQ(host.charAt(17, 30), kThumb);
}

TEST_F(ScrollBarTest, RightClickChangesNothing) {
    Bar(3, 20, -10);
    host.click(15, 61, 2);
    Deliver();
    // Row 15 is track cell 6, where a left click would have given 20.
    EXPECT_EQ(Bar(3, 20, 10), 10);
    EXPECT_EQ(ThumbCells(9, 61, 6), std::vector<int>{3});
}

TEST_F(ScrollBarTest, KeyWhileFollowingEndsItAndIsLost) {
    host.press(12, 61);
    Deliver();
    host.type("x");
    int16_t position = 1;
    // The script has no release, so the key has to end the following; otherwise the script would
    // run out and ProgramEnd would be thrown.
    ASSERT_NO_THROW(position = Bar(3, 20, 1));
    EXPECT_EQ(position, 10);
    // An empty key buffer shows that the bar took the x, so the caller will not see it.
    uint8_t scanCode = 0, ch = 0;
    EXPECT_FALSE(PeekBiosKey(scanCode, ch));
}

TEST_F(ScrollBarTest, TooShortBars) {
    // L - 1 of 1: nothing drawn, the pointer left shown.
    const std::vector<uint8_t> before = host.video;
    // Rows 8 to 10 leave one row between the corners, too few for two arrows.
    Window(8, 19, 10, 61);
    EXPECT_EQ(Bar(3, 20, -5), -5);
    EXPECT_EQ(host.video, before);
    EXPECT_TRUE(host.pointerShown);

    // L - 1 of 2: two arrows, no track, and clicks do nothing.
    Window(8, 19, 11, 61);
    Bar(3, 20, -5);
    EXPECT_EQ(host.charAt(9, 61), 24);
    EXPECT_EQ(host.charAt(10, 61), 25);
    EXPECT_EQ(host.charAt(11, 61), ' ');
    for (int row : {9, 10}) {
        host.click(row, 61);
        Deliver();
        EXPECT_EQ(Bar(3, 20, 5), 5) << row;
    }
    EXPECT_EQ(host.charAt(9, 61), 24);
    EXPECT_EQ(host.charAt(10, 61), 25);
}

TEST_F(ScrollBarTest, OddWindowsAndValuesStayInBounds) {
    struct Win {
        int top, left, bottom, right;
    };
    const Win windows[] = {{1, 1, 25, 80}, {20, 70, 40, 120}, {-5, -5, 3, 3}, {10, 40, 5, 20}, {24, 1, 25, 80}};
    for (const auto& w : windows) {
        for (int16_t kind : {0, 1, 2, 3, -1}) {
            for (int16_t total : {0, 1, 32767, -5}) {
                // -32768 has no positive counterpart in 16 bits, which makes it the hard case for
                // taking off the sign.
                for (int16_t position : {-32768, -1, 0, 1, 32767}) {
                    SCOPED_TRACE(testing::Message() << w.top << "," << w.left << " kind " << kind << " total "
                                                    << total << " position " << position);
                    Window(w.top, w.left, w.bottom, w.right);
                    host.click(w.bottom, w.right);
                    Deliver();
                    // These are copies because ScrollBar writes to its arguments, and the loop
                    // variables must stay as they are.
                    int16_t k = kind, t = total, p = position;
                    ASSERT_NO_THROW(ScrollBar(ui, k, t, p));
                    // A difference over 3 leaves at least one track cell. The result is compared
                    // with t and not with total, since a total below 1 comes back as 1.
                    if (position >= 1 && w.bottom - w.top > 3 && w.right - w.left > 3) {
                        EXPECT_GE(p, 1);
                        EXPECT_LE(p, t);
                    }
                }
            }
        }
    }
}

}  // namespace
