// How a text attribute byte shows on a terminal: colours in the terminal's
// own numbering, and the monochrome adapter's rendering.
#pragma once

#include <cstdint>

enum class ColourDepth {
    Mono,      // monochrome adapter rules
    Eight,     // 8 colours: a bright foreground shows as bold
    Sixteen,   // 16 foreground colours
};

struct CellStyle {
    int fg = 7;              // terminal colour number (ANSI order); 0-7, or 0-15 with Sixteen
    int bg = 0;              // 0-7
    bool bold = false;
    bool blink = false;
    bool underline = false;
    bool reverse = false;
    bool invisible = false;  // show a blank whatever the character
    bool operator==(const CellStyle&) const = default;
};

// The terminal colour number of a PC colour (PC: 1 blue, 4 red; terminal:
// 1 red, 4 blue); bit 3 (bright) is kept.
int TerminalColour(int pcColour);

CellStyle StyleForAttribute(uint8_t attr, ColourDepth depth);
