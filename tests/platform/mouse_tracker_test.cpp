#include <gtest/gtest.h>

#include <vector>

#include "platform/mouse_tracker.h"

namespace {
std::vector<uint16_t> Polls(MouseTracker& m, int n) {
    std::vector<uint16_t> out;
    for (int i = 0; i < n; ++i) out.push_back(m.poll().buttons);
    return out;
}
}  // namespace

TEST(MouseTracker, QuickClickStaysVisibleForTwoPolls) {
    MouseTracker m;
    m.press(1, 5, 10);
    m.release(1, 5, 10);   // both arrived together
    EXPECT_EQ(Polls(m, 4), (std::vector<uint16_t>{1, 1, 0, 0}));

    // Two quick clicks: each release shows to one poll before the next press.
    m.press(1, 5, 10);
    m.release(1, 5, 10);
    m.press(1, 5, 12);
    m.release(1, 5, 12);
    EXPECT_EQ(Polls(m, 7), (std::vector<uint16_t>{1, 1, 0, 1, 1, 0, 0}));
}

TEST(MouseTracker, PositionIsInVirtualPixelsAndClamped) {
    MouseTracker m;
    m.setRange(false, 0, 79 * 8);
    m.setRange(true, 0, 24 * 8);
    m.press(1, 5, 10);
    MouseReport r = m.poll();
    EXPECT_EQ(r.x, 72);
    EXPECT_EQ(r.y, 32);
    m.move(40, 120);   // dragged beyond the screen
    m.poll();
    r = m.poll();
    EXPECT_EQ(r.x, 79 * 8);
    EXPECT_EQ(r.y, 24 * 8);
    EXPECT_EQ(r.buttons, 1);
}

TEST(MouseTracker, ClickNoPollAskedForIsDropped) {
    MouseTracker m;
    m.noteIdle();
    m.press(1, 5, 10);
    m.release(1, 5, 10);
    m.noteIdle();   // the program read only the keyboard meanwhile
    EXPECT_EQ(Polls(m, 3), (std::vector<uint16_t>{0, 0, 0}));

    m.press(2, 3, 3);   // polled in time: kept
    EXPECT_EQ(m.poll().buttons, 2);
    m.noteIdle();
    EXPECT_EQ(m.poll().buttons, 2);
}

// The idle wait must not sleep on a report the program has polled but not
// yet acted on.
TEST(MouseTracker, IdleTellsWhetherAPollBroughtNews) {
    MouseTracker m;
    m.poll();
    m.noteIdle();
    m.press(1, 2, 2);
    m.poll();
    EXPECT_TRUE(m.noteIdle());
    m.poll();
    EXPECT_FALSE(m.noteIdle()) << "the same report again";
    m.move(4, 9);
    m.poll();
    EXPECT_TRUE(m.noteIdle()) << "a drag moved the pointer";
    EXPECT_FALSE(m.noteIdle()) << "no poll since";
}
