/*
 * Drives the keyboard and mouse services with a scripted platform. Keys, presses and pauses are
 * queued on the host and take effect as its idle call runs, so a test either delivers them first
 * or lets the service under test wait for them. Results come back through the shared UiBlock,
 * where keyScan and keyChar hold a key's codes or, for the mouse, the column and row. Several
 * tests attach a platform without a mouse to check what the services then report.
 */
#include <gtest/gtest.h>

#include "platform/pc_keys.h"
#include "tests/support/test_machine.h"
#include "services/keyboard_mouse.h"
#include "services/library_state.h"

namespace {

// Counts the driver's show/hide calls.
struct CountingPlatform : TestPlatform {
    using TestPlatform::TestPlatform;
    // Counts hiding as well as showing, because both go through mouseShow.
    int showCalls = 0;
    void mouseShow(bool shown) override {
        ++showCalls;
        // Passing the call on keeps pointerShown in step with the count.
        TestPlatform::mouseShow(shown);
    }
};

struct Input : TestMachine<CountingPlatform>, ::testing::Test {
    UiBlock ui;
    Input() {
        SystemSetup(ui);
        // The window spans the full 25 by 80 screen.
        ui.winTop = 1, ui.winLeft = 1, ui.winBottom = 25, ui.winRight = 80;
        MouseWindow(ui);
    }
    // Deliver every scripted step now.
    void deliver() {
        while (host.stepsLeft()) host.idle();
    }
};

TEST_F(Input, PollInputReportsKeysBeforeTheMouse) {
    // Keys win over buttons: with both waiting, the result is 2 and the button fields stay 0. A
    // character of 0xE0 with a scan code marks a grey key and is reported as 0, but with scan code
    // 0 it is a typed character and is kept.
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;
        int pressRow, pressCol;
        // A bit mask: 1 is left, 2 is right and 4 is middle.
        uint16_t button;
        // The result is 0 for nothing, 1 for the mouse and 2 for a key. A pressed right button
        // gives 2 in its field, not 1.
        int16_t result, keyScan, keyChar, left, right, bits, shift;
    } cases[] = {
        {"nothing", {}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"shifted letter", {KeyForChar('A')}, 0, 0, 0, 2, 0x1E, 'A', 0, 0, 0, shiftbit::LeftShift},
        {"key and left button", {KeyForChar('x')}, 10, 20, 1, 2, 0x2D, 'x', 0, 0, 0, 0},
        {"left button", {}, 10, 20, 1, 1, 20, 10, 1, 0, 1, 0},
        {"right button", {}, 3, 4, 2, 1, 4, 3, 0, 2, 2, 0},
        {"both buttons", {}, 25, 80, 3, 1, 80, 25, 1, 2, 3, 0},
        {"middle button only", {}, 10, 20, 4, 0, 0, 0, 0, 0, 4, 0},
        {"Ctrl+Break", {KeyEvent{0, 0, 0}}, 0, 0, 0, 2, 0x46, 0, 0, 0, 0, 0},
        {"grey arrow", {KeyEvent{0x48, 0xE0, 0}}, 0, 0, 0, 2, 0x48, 0, 0, 0, 0, 0},
        {"grey Enter", {KeyEvent{0xE0, 0x0D, 0}}, 0, 0, 0, 2, 0xE0, 0x0D, 0, 0, 0, 0},
        {"typed alpha", {KeyEvent{0, 0xE0, 0}}, 0, 0, 0, 2, 0, 0xE0, 0, 0, 0, 0},
        {"Ctrl+F1", {ExtKey(0x5E, shiftbit::Ctrl)}, 0, 0, 0, 2, 0x5E, 0, 0, 0, 0, shiftbit::Ctrl},
    };
    for (const auto& c : cases) {
        // A platform per row keeps keys and held buttons from leaking into the next one.
        TempDir dir;
        TestPlatform h(dir.path());
        AttachLibrary(h);
        SystemSetup(ui);
        for (KeyEvent k : c.keys) h.key(k);
        if (c.button) h.press(c.pressRow, c.pressCol, c.button);
        while (h.stepsLeft()) h.idle();
        // A stale value shows that PollInput fills in the shift state even when nothing is
        // waiting.
        ui.shiftState = 99;
        EXPECT_EQ(PollInput(ui), c.result) << c.what;
        EXPECT_EQ(ui.keyScan, c.keyScan) << c.what;
        EXPECT_EQ(ui.keyChar, c.keyChar) << c.what;
        EXPECT_EQ(ui.leftButton, c.left) << c.what;
        EXPECT_EQ(ui.rightButton, c.right) << c.what;
        EXPECT_EQ(ui.mouseBits, c.bits) << c.what;
        EXPECT_EQ(ui.shiftState, c.shift) << c.what;
        KeyEvent left;
        // PollInput only looks at the key; taking it is left to the read functions.
        EXPECT_EQ(h.peekKey(left), !c.keys.empty()) << "the key stays: " << c.what;
    }
}

TEST_F(Input, PollInputWaitsOnThePlatformOnlyWhenNothingIsWaiting) {
    host.type("k");
    double t = host.now;
    EXPECT_EQ(PollInput(ui), 0);   // nothing yet: the idle wait delivers the key
    EXPECT_GT(host.now, t);
    t = host.now;
    EXPECT_EQ(PollInput(ui), 2);
    // The second call finds the same key, and the clock must not have moved, so neither call
    // waited.
    EXPECT_EQ(PollInput(ui), 2);
    EXPECT_EQ(host.now, t);
    EXPECT_EQ(ReadKeyString(), "k");
}

TEST_F(Input, ReadMouseAlwaysGivesThePosition) {
    host.press(7, 33, 4);
    deliver();
    // The middle button alone makes PollInput return 0, but here its bit and the position come
    // through.
    EXPECT_EQ(ReadMouse(ui), 4);
    EXPECT_EQ(ui.keyScan, 33);
    EXPECT_EQ(ui.keyChar, 7);
    EXPECT_EQ(ui.leftButton, 0);
    EXPECT_EQ(ui.rightButton, 0);

    TempDir dir;
    TestPlatform none(dir.path());
    none.setNoMouse();
    AttachLibrary(none);
    SystemSetup(ui);
    none.press(7, 33);
    while (none.stepsLeft()) none.idle();
    EXPECT_EQ(ReadMouse(ui), 0);
    // Without a mouse the position falls back to row 1, column 1, whatever was pressed.
    EXPECT_EQ(ui.keyScan, 1);
    EXPECT_EQ(ui.keyChar, 1);
    EXPECT_EQ(PollInput(ui), 0);
    EXPECT_EQ(ui.mouseBits, 0);
}

TEST_F(Input, ShowAndHideCallTheDriverOnlyOnAChange) {
    EXPECT_EQ(MouseShown(), 0);
    ShowMouse();
    ShowMouse();
    EXPECT_EQ(MouseShown(), -1);
    EXPECT_TRUE(host.pointerShown);
    HideMouse();
    EXPECT_EQ(MouseShown(), 0);
    EXPECT_FALSE(host.pointerShown);
    HideMouse();
    // Four calls reach the driver twice: the repeated show and the repeated hide are dropped.
    EXPECT_EQ(host.showCalls, 2);

    host.setNoMouse();
    AttachLibrary(host);
    SystemSetup(ui);
    ShowMouse();
    EXPECT_EQ(MouseShown(), 0);
    EXPECT_EQ(host.showCalls, 2);
}

TEST_F(Input, MouseHitTest) {
    // The fields are top row, bottom row, left column and right column, with the edges included:
    // row 3, column 15 lies in both 1 and 2.
    const std::vector<HitRect> rects = {
        {1, 1, 1, 5},     // 0: the array's lower bound
        {3, 3, 10, 20},   // 1
        {3, 5, 15, 30},   // 2
        {0, 0, 0, 0},     // 3: end of the list
        {8, 8, 1, 80},    // 4
    };
    // A result of 0 can mean rectangle 0 or no match; which one depends on where the search
    // starts.
    struct Case {
        int16_t row, col, first, last, result;
    } cases[] = {
        {1, 3, -5, 4, 0},     // starts at the lower bound: rectangle 0
        {1, 3, 1, 4, 0},
        {3, 15, 1, 4, 1},     // the first rectangle that matches
        {4, 15, 1, 4, 2},
        {3, 15, 2, 4, 2},
        {3, 15, 2, 1, 0},     // first > last
        {8, 40, 1, 4, 0},     // the end record comes first
        {8, 40, 4, 99, 4},    // hitLast beyond the upper bound
        {3, 9, 1, 4, 0},
        {-1, 15, 1, 4, 0},    // unsigned: row 65535
        {3, -1, 0, 4, 0},
    };
    for (const auto& c : cases) {
        ui.keyChar = c.row, ui.keyScan = c.col, FirstHitRect(ui) = c.first, ui.hitLast = c.last;
        EXPECT_EQ(MouseHitTest(rects, ui), c.result) << c.row << "," << c.col << " " << c.first << ".." << c.last;
    }
    host.setNoMouse();
    AttachLibrary(host);
    SystemSetup(ui);
    // This point would hit rectangle 1, so the -1 comes from the missing mouse.
    ui.keyChar = 3, ui.keyScan = 15, FirstHitRect(ui) = 1, ui.hitLast = 4;
    EXPECT_EQ(MouseHitTest(rects, ui), -1);
}

TEST_F(Input, WaitMouseReleaseReturnsWhenEveryButtonIsUp) {
    host.press(5, 5, 1);
    // The two buttons come up a second apart, so a wait that ended with the first release would
    // stop too early.
    host.press(5, 5, 4);
    host.pause(1.0);
    host.release(1);
    host.pause(1.0);
    host.release(4);
    // Starts the script, as the wait could otherwise find no button down and return at once.
    host.idle();
    WaitMouseRelease();
    EXPECT_EQ(host.stepsLeft(), 0u);
    EXPECT_EQ(host.mouseState().buttons, 0);
    EXPECT_GE(host.now, 2.0);
}

TEST_F(Input, KeyStringsAndTheBiosWrappers) {
    host.type("a\r");
    host.ext(scan::F1);
    host.key(KeyEvent{0, 0xE0, 0});
    host.key(KeyEvent{0x48, 0xE0, 0});
    deliver();
    uint8_t s = 0, c = 0;
    ASSERT_TRUE(PeekBiosKey(s, c));
    EXPECT_EQ(s, 0x1E);
    EXPECT_EQ(c, 'a');
    // The peek above left the key in place, so it is read here.
    EXPECT_EQ(ReadKeyString(), "a");
    EXPECT_EQ(ReadKeyString(), "\r");
    EXPECT_EQ(ReadKeyString(), ExtendedKey(scan::F1));
    EXPECT_EQ(ReadKeyString(), "\xE0");
    // The grey arrow comes back in the extended form, its 0xE0 dropped, unlike the typed 0xE0
    // before it.
    EXPECT_EQ(ReadKeyString(), ExtendedKey(0x48));
    EXPECT_FALSE(PeekBiosKey(s, c));
    host.ext(scan::Ins);
    deliver();
    EXPECT_EQ(KeyboardFlags() & shiftbit::Insert, shiftbit::Insert);
    ReadBiosKey(s, c);
    EXPECT_EQ(s, scan::Ins);
    EXPECT_EQ(c, 0);
}

}  // namespace
