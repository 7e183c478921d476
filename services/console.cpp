// Console output into the video buffer, the console beep, the text cursor.
#include "services/console.h"

#include "platform/platform.h"
#include "services/library_state.h"

namespace {

// The hidden cursor: bit 5 of the start line set.
constexpr int kCursorHidden = 0x20;

}  // namespace

void ConsoleClear() {
    std::span<uint8_t> video = Host().videoBuffer();
    uint8_t attr = Library().consoleAttr;
    // Two bytes a cell, character then attribute; i + 1 keeps an odd last byte from being overrun.
    for (size_t i = 0; i + 1 < video.size(); i += 2) {
        video[i] = ' ';
        video[i + 1] = attr;
    }
}

void ConsoleSetColours(int foreground, int background) {
    // Foreground 14 on background 1 gives 1Eh. A background above 7 sets bit 7, which
    // StyleForAttribute takes as blink.
    Library().consoleAttr = static_cast<uint8_t>(((background & 0x0F) << 4) | (foreground & 0x0F));
}

void ConsolePrintAt(int row, int col, std::string_view text) {
    std::span<uint8_t> video = Host().videoBuffer();
    const long cols = Host().display().cols;
    const long cells = static_cast<long>(video.size() / 2);
    const uint8_t attr = Library().consoleAttr;
    // Row and column count from 1: at 80 columns, row 2, column 3 is cell 82. Text too long for
    // its row runs on into the next.
    long cell = (row - 1L) * cols + (col - 1L);
    for (unsigned char c : text) {
        if (cell >= 0 && cell < cells) {
            video[cell * 2] = c;
            video[cell * 2 + 1] = attr;
        }
        // Counted even for a cell outside the buffer, so that the characters after it keep their
        // places.
        ++cell;
    }
}

void ConsoleBeep() { Host().sound(SoundKind::ConsoleBeep, 0); }

void ShowTextCursor(int row, int col, int startLine, int endLine) {
    Host().setCursorPosition(row, col);
    Host().setCursorShape(startLine, endLine);
}

// Bit 5 hides the cursor; its position is left alone.
void HideTextCursor() { Host().setCursorShape(kCursorHidden, 0); }
