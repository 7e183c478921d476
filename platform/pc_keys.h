// The BIOS key words of typed characters and of keys by name.
#pragma once

#include <cstdint>

#include "codes/key_codes.h"
#include "platform/platform.h"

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
