// Terminal platform: the presenter. The video buffer goes to the terminal
// cell by cell, only where it changed since the last drawing.
#include "platform/terminal_platform.h"

#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/cp437.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

DisplayInfo TerminalPlatform::display() const {
    return {depth_ == ColourDepth::Mono ? 7 : 3, kScreenRows, kScreenCols};
}

void TerminalPlatform::setCursorPosition(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
}

void TerminalPlatform::setCursorShape(int start, int end) {
    cursorStart_ = start;
    cursorEnd_ = end;
}

void TerminalPlatform::setUpColours() {
    const char* noColor = std::getenv("NO_COLOR");
    if ((noColor != nullptr && *noColor != '\0') || !has_colors()) {
        depth_ = ColourDepth::Mono;
        return;
    }
    start_color();
    if (COLORS < 8 || COLOR_PAIRS < 64) {
        depth_ = ColourDepth::Mono;
        return;
    }
    depth_ = COLORS >= 16 && COLOR_PAIRS > 128 ? ColourDepth::Sixteen : ColourDepth::Eight;
    // With exactly 64 pairs, pair 0 must serve too: it is light grey on black.
    // Otherwise pair 0 is the terminal's own colours, which ncurses goes back
    // to after every update: cheaper to reset to than an explicit pair.
    pairsFromZero_ = depth_ == ColourDepth::Eight && COLOR_PAIRS <= 64;
    if (pairsFromZero_) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    else use_default_colors();
    const int foregrounds = depth_ == ColourDepth::Sixteen ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < foregrounds; ++fg) {
            short pair = pairFor(fg, bg);
            if (pair > 0) init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
        }
    }
}

short TerminalPlatform::pairFor(int fg, int bg) const {
    switch (depth_) {
    case ColourDepth::Sixteen: return static_cast<short>(1 + bg * 16 + fg);
    case ColourDepth::Eight:
        return static_cast<short>(pairsFromZero_ ? bg * 8 + (fg ^ 7) : 1 + bg * 8 + fg);
    case ColourDepth::Mono: break;
    }
    return 0;
}

void TerminalPlatform::checkSize() {
    if (takeContinued()) resumeAfterStop();
    if (!takeResize() && termRows_ > 0) return;
    int rows = 0, cols = 0;
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    } else {
        rows = LINES;
        cols = COLS;
    }
    if (rows == termRows_ && cols == termCols_) return;
    resizeterm(rows, cols);
    termRows_ = rows;
    termCols_ = cols;
    clearok(curscr, TRUE);
    shown_.clear();
    cursorKnown_ = false;
    tooSmallShown_ = false;
}

void TerminalPlatform::showTooSmall() {
    if (tooSmallShown_) return;
    werase(stdscr);
    std::string line = "BOOT-DECK needs at least 80 x 25 (now " + std::to_string(termCols_) + " x " +
                       std::to_string(termRows_) + "): please enlarge the window";
    if (termRows_ > 0 && termCols_ > 0) mvwaddnstr(stdscr, 0, 0, line.c_str(), termCols_ - 1);
    leaveok(stdscr, TRUE);
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
    tooSmallShown_ = true;
    shown_.clear();
    cursorKnown_ = false;
}

void TerminalPlatform::drawCell(int row, int col, uint8_t ch, uint8_t attr) {
    CellStyle st = StyleForAttribute(attr, depth_);
    attr_t a = A_NORMAL;
    if (st.bold) a |= A_BOLD;
    if (st.blink) a |= A_BLINK;
    if (st.underline) a |= A_UNDERLINE;
    if (st.reverse) a |= A_REVERSE;
    const short pair = pairFor(st.fg, st.bg);
    const uint8_t glyph = st.invisible ? ' ' : ch;
    if (utf8_) {
        wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(glyph)), 0};
        cchar_t cell;
        setcchar(&cell, text, a, pair, nullptr);
        mvwadd_wch(stdscr, row, col, &cell);
        return;
    }
    chtype c;
    char line = Cp437LineDrawing(glyph);
    if (glyph >= 0x20 && glyph < 0x7F) c = glyph;
    else if (line) c = NCURSES_ACS(line);
    else c = static_cast<unsigned char>(Cp437Ascii(glyph));
    mvwaddch(stdscr, row, col, c | a | COLOR_PAIR(pair));
}

void TerminalPlatform::present() {
    if (!open_) return;
    checkSize();
    if (termRows_ < kScreenRows || termCols_ < kScreenCols) {
        showTooSmall();
        return;
    }
    bool changed = false;
    const bool full = shown_.empty();
    if (full) {
        werase(stdscr);
        shown_.assign(video_.size(), 0);
        changed = true;
    }
    for (int r = 0; r < kScreenRows; ++r) {
        for (int c = 0; c < kScreenCols; ++c) {
            size_t i = (static_cast<size_t>(r) * kScreenCols + c) * 2;
            if (!full && video_[i] == shown_[i] && video_[i + 1] == shown_[i + 1]) continue;
            drawCell(r, c, video_[i], video_[i + 1]);
            shown_[i] = video_[i];
            shown_[i + 1] = video_[i + 1];
            changed = true;
        }
    }

    Cursor want;
    want.row = cursorRow_;
    want.col = cursorCol_;
    want.visible = !(cursorStart_ & 0x20) && cursorStart_ <= cursorEnd_ && cursorRow_ >= 1 &&
                   cursorRow_ <= kScreenRows && cursorCol_ >= 1 && cursorCol_ <= kScreenCols;
    want.block = cursorEnd_ - cursorStart_ > 1;
    if (!want.visible) want.row = want.col = 0;
    const bool cursorChanged = !cursorKnown_ || !(want == shownCursor_);
    if (!changed && !cursorChanged) return;

    leaveok(stdscr, want.visible ? FALSE : TRUE);
    if (want.visible) wmove(stdscr, want.row - 1, want.col - 1);
    wnoutrefresh(stdscr);
    doupdate();
    if (!cursorKnown_ || want.visible != shownCursor_.visible) {
        curs_set(want.visible ? 1 : 0);
        // Showing it may reset the shape (the Linux console) or its blinking (xterm).
        if (want.visible) shownShape_ = -1;
    }
    if (want.visible) {
        int shape = want.block ? 1 : 0;
        const std::string& seq = want.block ? shapeBlock_ : shapeUnderline_;
        if (shape != shownShape_ && !seq.empty()) {
            writeTty(seq);
            shownShape_ = shape;
        }
    }
    shownCursor_ = want;
    cursorKnown_ = true;
}
