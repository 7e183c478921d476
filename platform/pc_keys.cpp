/*
 * Makes key events from characters by testing one range after another, with a table search for
 * punctuation last. The order matters: 8, 9 and 13 also lie in the Ctrl+letter range and must be
 * caught before it.
 */
#include "platform/pc_keys.h"

namespace {

struct Punct {
    char plain, shifted;
    uint8_t scan;
};
constexpr Punct kPunct[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27},
    {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34},
    {'/', '?', 0x35}, {' ', ' ', 0x39},
};

}  // namespace

KeyEvent KeyForChar(uint8_t ch) {
    switch (ch) {
    case 8:
    case 127: return {scan::Backspace, 8, 0};
    case 9: return {scan::Tab, 9, 0};
    case 13: return {scan::Enter, 13, 0};
    case 27: return {scan::Esc, 27, 0};
    default: break;
    }
    if (ch >= 128) return {0, ch, 0};
    if (ch >= 1 && ch <= 26) return {kLetterScans[ch - 1u], ch, shiftbit::Ctrl};
    if (ch >= 'a' && ch <= 'z') return {LetterScan(static_cast<char>(ch)), ch, 0};
    if (ch >= 'A' && ch <= 'Z') return {LetterScan(static_cast<char>(ch)), ch, shiftbit::LeftShift};
    for (const auto& p : kPunct) {
        // The plain character is tested first, so a space, which is the same in both columns,
        // comes without Shift.
        if (ch == static_cast<uint8_t>(p.plain)) return {p.scan, ch, 0};
        if (ch == static_cast<uint8_t>(p.shifted)) return {p.scan, ch, shiftbit::LeftShift};
    }
    // Reached by 0 and by 28 to 31, which get no scan code.
    return {0, ch, 0};
}

KeyEvent AltLetter(char letter) { return {LetterScan(letter), 0, shiftbit::Alt}; }

KeyEvent CtrlLetter(char letter) {
    uint8_t s = LetterScan(letter);
    // Setting bit 0x20 makes both cases equal: 'C' (0x43) becomes 0x63, and 0x63 - 0x61 + 1 is 3.
    uint8_t c = static_cast<uint8_t>((letter | 0x20) - 'a' + 1);
    return {s, c, shiftbit::Ctrl};
}
