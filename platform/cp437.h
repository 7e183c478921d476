// Code page 437: the glyph of every character cell as Unicode, the byte of a
// typed character, and stand-ins for terminals without UTF-8.
#pragma once

#include <cstdint>
#include <string>

// The glyph shown for a cell character (0 shows as a blank, 1 as the smiling
// face, 7Fh as the house, 80h-FFh as code page 437 has them).
char32_t Cp437ToUnicode(uint8_t ch);

// The code page 437 byte (80h-FFh) of a typed non-ASCII character; -1 when
// code page 437 has no such character.
int UnicodeToCp437(char32_t cp);

// The VT100 line-drawing letter ('q' horizontal line, 'x' vertical line,
// 'l' upper left corner, 'a' checker board ...) that stands for a box, block
// or symbol character; 0 when there is none.
char Cp437LineDrawing(uint8_t ch);

// A printable ASCII character that stands for any cell character.
char Cp437Ascii(uint8_t ch);

// Appends the UTF-8 form of a character of the Basic Multilingual Plane.
void AppendUtf8(std::string& out, char32_t cp);
