// The keyboard by name: PC scan codes (set 1, US layout), the BIOS shift
// flags, and the characters of the keys the program tests for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace scan {
constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, Space = 0x39;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                  F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                  End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74, CtrlEnd = 0x75, CtrlPgDn = 0x76,
                  CtrlHome = 0x77, CtrlPgUp = 0x84;
constexpr uint8_t CtrlBreak = 0x46;
constexpr uint8_t AltDigit1 = 0x78;   // Alt+1 .. Alt+9, Alt+0: 78h .. 81h
constexpr uint8_t AltDigit0 = 0x81;
constexpr uint8_t Digit1 = 0x02;      // the keys 1 .. 9, 0: 02h .. 0Bh
constexpr uint8_t Enhanced = 0xE0;    // the scan code of the grey Enter (and of 0xE0 typed)
}  // namespace scan

namespace shiftbit {
constexpr uint8_t RightShift = 0x01, LeftShift = 0x02, Ctrl = 0x04, Alt = 0x08, Insert = 0x80;
constexpr uint8_t Shift = RightShift | LeftShift;
}  // namespace shiftbit

// Characters of a key word.
namespace keychar {
constexpr uint8_t Backspace = 0x08, Tab = 0x09, Enter = 0x0D, Esc = 0x1B;
constexpr uint8_t CtrlN = 0x0E, CtrlT = 0x14, CtrlY = 0x19;
constexpr uint8_t Enhanced = 0xE0;    // the character of a grey key that has none
}  // namespace keychar

// Scan codes of the letter keys A..Z.
constexpr std::array<uint8_t, 26> kLetterScans = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                                  0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                                  0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The scan code of a letter key 'A'..'Z' (either case); 0 for anything else.
constexpr uint8_t LetterScan(char letter) {
    if (letter >= 'a' && letter <= 'z') return kLetterScans[static_cast<std::size_t>(letter - 'a')];
    if (letter >= 'A' && letter <= 'Z') return kLetterScans[static_cast<std::size_t>(letter - 'A')];
    return 0;
}
