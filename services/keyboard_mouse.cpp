// Keyboard poll and mouse services over the platform's BIOS keyboard queue
// and mouse driver.
#include "services/keyboard_mouse.h"

#include <algorithm>

#include "codes/key_codes.h"
#include "platform/platform.h"
#include "services/library_state.h"

namespace {

// The mouse as the driver reports it; all zero without a mouse.
MouseReport DriverPoll() { return Library().mousePresent ? Host().mouseState() : MouseReport{}; }

// The right button is stored as 2, not 1, matching its bit: buttons 3 gives mouseBits 3,
// leftButton 1 and rightButton 2.
void SetButtons(UiBlock& ui, const MouseReport& m) {
    ui.mouseBits = static_cast<int16_t>(m.buttons);
    ui.leftButton = (m.buttons & 1) ? 1 : 0;
    ui.rightButton = (m.buttons & 2) ? 2 : 0;
}

// Turns pixels into character cells of 8, counted from 1: x 0 to 7 is column 1, x 80 is column 11.
// An all-zero report gives 1.
int16_t MouseCol(const MouseReport& m) { return static_cast<int16_t>(m.x / 8 + 1); }
int16_t MouseRow(const MouseReport& m) { return static_cast<int16_t>(m.y / 8 + 1); }

// The host is called only on a change, so calls do not nest: one ShowMouse undoes several
// HideMouse calls.
void SetPointer(bool shown) {
    LibraryState& lib = Library();
    if (!lib.mousePresent || lib.pointerShown == shown) return;
    Host().mouseShow(shown);
    lib.pointerShown = shown;
}

}  // namespace

// A waiting key goes before the mouse, which is not even polled then. The key is only peeked at,
// so it is reported again until ReadBiosKey or ReadKeyString takes it.
int16_t PollInput(UiBlock& ui) {
    ui.shiftState = 0;
    KeyEvent key;
    const bool waiting = Host().peekKey(key);
    int16_t scan = 0, ch = 0;
    if (waiting) {
        // A key with neither code stands for Ctrl+Break; left as zeros it would pass for no key in
        // the final test.
        if (key.scan == 0 && key.ch == 0) {
            scan = scan::CtrlBreak;
        } else {
            scan = key.scan;
            // The Enhanced character beside a scan code only marks a key without a character, so
            // it becomes 0. With scan 0 it is a real character and stays.
            ch = (key.ch == keychar::Enhanced && key.scan != 0) ? 0 : key.ch;
        }
        ui.shiftState = Host().keyboardFlags();
    }
    const MouseReport m = waiting ? MouseReport{} : DriverPoll();
    SetButtons(ui, m);
    // keyScan and keyChar serve two purposes: column and row while a button is down, else the
    // key's codes. The return value tells which.
    if (ui.leftButton || ui.rightButton) {
        ui.keyScan = MouseCol(m);
        ui.keyChar = MouseRow(m);
    } else {
        ui.keyScan = scan;
        ui.keyChar = ch;
    }
    // Nothing waiting: let the platform show the screen and wait for input.
    if (!waiting) Host().idle();
    if (ui.leftButton || ui.rightButton) return 1;
    return (ui.keyScan || ui.keyChar) ? 2 : 0;
}

// Unlike PollInput it stores the position without a button down too, and does not idle.
int16_t ReadMouse(UiBlock& ui) {
    const MouseReport m = DriverPoll();
    SetButtons(ui, m);
    ui.keyScan = MouseCol(m);
    ui.keyChar = MouseRow(m);
    return ui.mouseBits;
}

int16_t MouseShown() { return Library().pointerShown ? -1 : 0; }

void ShowMouse() { SetPointer(true); }

void HideMouse() { SetPointer(false); }

// Idles until the three low button bits are clear; without a mouse it returns at once.
void WaitMouseRelease() {
    if (!Library().mousePresent) return;
    while (Host().mouseState().buttons & 7) Host().idle();
}

// Gives -1 without a mouse, the index of the first rectangle that holds the position, or 0 for a
// miss. Edges belong to the rectangle, and of overlapping ones the lowest index wins.
int16_t MouseHitTest(std::span<const HitRect> rects, UiBlock& ui) {
    if (!Library().mousePresent) return -1;
    // Both ends are clamped to the span, so a range that is too wide or reversed reads nothing
    // outside it.
    const long first = std::max<long>(FirstHitRect(ui), 0);
    const long last = std::min<long>(ui.hitLast, static_cast<long>(rects.size()) - 1);
    const auto row = static_cast<uint16_t>(ui.keyChar), col = static_cast<uint16_t>(ui.keyScan);
    for (long i = first; i <= last; ++i) {
        const HitRect& r = rects[static_cast<size_t>(i)];
        // Rows count from 1, so a top of 0 marks an unused entry and ends the list early.
        if (r.top == 0) return 0;
        if (r.top <= row && row <= r.bottom && r.left <= col && col <= r.right) return static_cast<int16_t>(i);
    }
    return 0;
}

std::string ReadKeyString() {
    uint8_t scan = 0, ch = 0;
    ReadBiosKey(scan, ch);
    if (ch == 0 || (ch == keychar::Enhanced && scan != 0)) return ExtendedKey(scan);
    return std::string(1, static_cast<char>(ch));
}

// On false, scan and ch keep their old values.
bool PeekBiosKey(uint8_t& scan, uint8_t& ch) {
    KeyEvent key;
    if (!Host().peekKey(key)) return false;
    scan = key.scan;
    ch = key.ch;
    return true;
}

void ReadBiosKey(uint8_t& scan, uint8_t& ch) {
    KeyEvent key = Host().readKey();
    scan = key.scan;
    ch = key.ch;
    // Recorded as the key is taken, so LastKeyPasted speaks of the last key read, not of one
    // merely peeked at.
    Library().lastKeyPasted = key.pasted;
}

bool LastKeyPasted() { return Library().lastKeyPasted; }

uint8_t KeyboardFlags() { return Host().keyboardFlags(); }

void IdleWait() { Host().idle(); }
