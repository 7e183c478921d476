#include "platform/terminal/text_style.h"

int TerminalColour(int pcColour) {
    static constexpr int kOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kOrder[pcColour & 7] | (pcColour & 8);
}

CellStyle StyleForAttribute(uint8_t attr, ColourDepth depth) {
    CellStyle s;
    s.blink = (attr & 0x80) != 0;
    const bool bright = (attr & 0x08) != 0;
    if (depth == ColourDepth::Mono) {
        // Monochrome adapter: colours are lost; foreground 001b underlines,
        // 70h is reverse video, no foreground and no background is nothing.
        if ((attr & 0x77) == 0) {
            s.invisible = true;
            s.blink = false;
            return s;
        }
        s.reverse = (attr & 0x77) == 0x70;
        s.underline = !s.reverse && (attr & 0x07) == 0x01;
        s.bold = bright;
        return s;
    }
    s.bg = TerminalColour((attr >> 4) & 7);
    if (depth == ColourDepth::Sixteen) {
        s.fg = TerminalColour(attr & 0x0F);
    } else {
        s.fg = TerminalColour(attr & 7);
        s.bold = bright;
    }
    return s;
}
