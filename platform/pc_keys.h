// PC keyboard scan codes (set 1, US layout) and the BIOS key words of
// typed characters.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace scan {
constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, Space = 0x39;
constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40,
                  F7 = 0x41, F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                  End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53;
constexpr uint8_t CtrlLeft = 0x73, CtrlRight = 0x74, CtrlEnd = 0x75, CtrlPgDn = 0x76,
                  CtrlHome = 0x77, CtrlPgUp = 0x84;
constexpr uint8_t AltDigit1 = 0x78;   // Alt+1 .. Alt+9, Alt+0: 78h .. 81h
}  // namespace scan

namespace shiftbit {
constexpr uint8_t RightShift = 0x01, LeftShift = 0x02, Ctrl = 0x04, Alt = 0x08, Insert = 0x80;
}

// The scan code of a letter key 'A'..'Z' (either case); 0 for anything else.
uint8_t LetterScan(char letter);

// The key word for a typed byte: ASCII with its key's scan code (and Shift
// where the US layout needs it), control characters as Ctrl+letter (8, 9, 13,
// 27 and 127 as Backspace, Tab, Enter, Esc, Backspace), any byte from 128 up
// (a code page 437 character) with scan code 0.
KeyEvent KeyForChar(uint8_t ch);

// A key without a character (F1, arrows, ...): character 0.
inline KeyEvent ExtKey(uint8_t scanCode, uint8_t shift = 0) { return KeyEvent{scanCode, 0, shift}; }

// Alt+letter: character 0 with the letter's scan code. Ctrl+letter: the
// control character with the letter's scan code.
KeyEvent AltLetter(char letter);
KeyEvent CtrlLetter(char letter);
