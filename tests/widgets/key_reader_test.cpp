/*
 * Runs ReadKeyEvent over a table of keys and mouse buttons and checks the text and the UiBlock
 * fields it reports. Each case gets its own machine: the events are scripted, the script is played
 * out by idling, and only then is the event read, so it is already waiting. One call reports one
 * event, with a key taking precedence over a held button.
 */
#include <gtest/gtest.h>

#include "platform/pc_keys.h"
#include "tests/support/test_machine.h"
#include "services/library_state.h"
#include "services/types.h"
#include "widgets/display_setup.h"
#include "widgets/key_reader.h"

namespace {

TEST(KeyReader, ReportsOneKeyOrButtonEvent) {
    // For a key, keyScan and keyChar are its scan code and character; for a button they are the
    // pointer's column and row, so the press at row 12, column 30 gives 30 and 12. The right
    // button is reported as 2, not 1. Alt with a digit is reported by the digit's own scan code:
    // 120 becomes 2 and 129 becomes 11, while 130 stays. In the lock bits case 0x71 comes back as
    // 1.
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;
        uint16_t button;
        std::string key;
        int16_t keyScan, keyChar, left, right, shift;
    } cases[] = {
        {"nothing", {}, 0, "", 0, 0, 0, 0, 0},
        {"character", {KeyForChar('A')}, 0, "A", 0x1E, 'A', 0, 0, shiftbit::LeftShift},
        {"lock bits dropped", {ExtKey(scan::Ins), KeyEvent{0x1E, 'a', 0x71}}, 0, "a", 0x1E, 'a', 0, 0, 1},
        {"no character", {ExtKey(scan::F1)}, 0, ExtendedKey(59), 59, 0, 0, 0, 0},
        {"keypad Enter", {KeyEvent{0xE0, 13, 0}}, 0, "\r", 28, 13, 0, 0, 0},
        {"Alt+1", {ExtKey(120, shiftbit::Alt)}, 0, ExtendedKey(2), 2, 0, 0, 0, shiftbit::Alt},
        {"Alt+5", {ExtKey(124, shiftbit::Alt)}, 0, ExtendedKey(6), 6, 0, 0, 0, shiftbit::Alt},
        {"Alt+0", {ExtKey(129, shiftbit::Alt)}, 0, ExtendedKey(11), 11, 0, 0, 0, shiftbit::Alt},
        {"Alt+-", {ExtKey(130, shiftbit::Alt)}, 0, ExtendedKey(130), 130, 0, 0, 0, shiftbit::Alt},
        {"left button", {}, 1, "", 30, 12, 1, 0, 0},
        {"right button", {}, 2, "", 30, 12, 0, 2, 0},
        {"both buttons", {}, 3, "", 30, 12, 1, 2, 0},
        {"key beats button", {KeyForChar('z')}, 1, "z", 0x2C, 'z', 0, 0, 0},
    };
    for (const auto& c : cases) {
        TestMachine<> m;
        UiBlock ui;
        SetupDisplay(ui);
        for (KeyEvent k : c.keys) m.host.key(k);
        if (c.button) m.host.press(12, 30, c.button);
        while (m.host.stepsLeft()) m.host.idle();
        // Only the last key of a case is checked; the one before it is read and thrown away.
        if (c.keys.size() > 1) {
            std::string skip;
            ReadKeyEvent(ui, skip);
        }
        std::string key = "old";
        // No case expects 55 or "old", so a field that the call leaves alone fails the test.
        ui.shiftState = ui.keyScan = ui.keyChar = ui.leftButton = ui.rightButton = 55;
        ReadKeyEvent(ui, key);
        EXPECT_EQ(key, c.key) << c.what;
        EXPECT_EQ(ui.keyScan, c.keyScan) << c.what;
        EXPECT_EQ(ui.keyChar, c.keyChar) << c.what;
        EXPECT_EQ(ui.leftButton, c.left) << c.what;
        EXPECT_EQ(ui.rightButton, c.right) << c.what;
        EXPECT_EQ(ui.shiftState, c.shift) << c.what;
        KeyEvent waiting;
        EXPECT_FALSE(m.host.peekKey(waiting)) << "the key is taken: " << c.what;
        if (c.what == std::string("key beats button")) {
            ReadKeyEvent(ui, key);   // the button shows at the next call
            EXPECT_EQ(ui.leftButton, 1);
            EXPECT_EQ(key, "");
        }
    }
}

}  // namespace
