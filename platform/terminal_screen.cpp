// Terminal platform: the presenter. The video buffer goes to the terminal
// cell by cell, only where it changed since the last drawing.
#include "platform/terminal_platform.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/cp437.h"

// Must stand before curses.h, which otherwise may not declare the wide calls drawCell uses
// (cchar_t, setcchar, mvwadd_wch).
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

// Units of text laid out in lines of at most `width` characters. A unit
// wider than a line is broken at its blanks, and a word wider than a line
// is cut.
std::vector<std::string> WrapUnits(const std::vector<std::string>& units, size_t width) {
    std::vector<std::string> pieces;
    for (const std::string& unit : units) {
        if (unit.size() <= width) {
            pieces.push_back(unit);
            continue;
        }
        size_t at = 0;
        while (at < unit.size()) {
            // With no blank left, find gives npos and min turns it into the end of the unit. Two
            // blanks in a row give an empty range and so no piece. The step below needs a width
            // above 0, which SizeRequest ensures.
            size_t end = std::min(unit.find(' ', at), unit.size());
            for (size_t p = at; p < end; p += width) pieces.push_back(unit.substr(p, std::min(width, end - p)));
            at = end + 1;
        }
    }
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& piece : pieces) {
        if (line.empty()) {
            line = piece;
        } else if (line.size() + 1 + piece.size() <= width) {
            // Lines fill greedily; the 1 in the test above is the blank that joins the piece to
            // the line.
            line += ' ' + piece;
        } else {
            lines.push_back(std::exchange(line, piece));
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

// The text shown in a window too small for the screen. Example for 30 x 2: width is 29 and the
// long text wraps to three lines, which is more than 2, so the short text is taken: "now 30 x 2,
// need 80 x 25", 24 characters on one line. If even that is too tall, the lines at the bottom are
// dropped.
std::vector<std::string> SizeRequest(int cols, int rows) {
    const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
    const size_t width = static_cast<size_t>(std::max(cols - 1, 1));
    const size_t height = static_cast<size_t>(std::max(rows, 1));
    std::vector<std::string> lines = WrapUnits({"BOOT-DECK", "needs", "at", "least", "80 x 25", "(now " + size + "):",
                                                "please", "enlarge", "the", "window"},
                                               width);
    if (lines.size() > height) lines = WrapUnits({"now " + size + ",", "need", "80 x 25"}, width);
    if (lines.size() > height) lines.resize(height);
    return lines;
}

DisplayInfo TerminalPlatform::display() const {
    return {depth_ == ColourDepth::Mono ? 7 : 3, kScreenRows, kScreenCols};
}

// Only remembered, 1-based; present() moves the real cursor, and hides it when the position is off
// the screen.
void TerminalPlatform::setCursorPosition(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
}

void TerminalPlatform::setCursorShape(int start, int end) {
    cursorStart_ = start;
    cursorEnd_ = end;
}

// Chooses the colour depth and defines one pair for each foreground and background. Mono is the
// way out whenever colours are unwanted or too few, and then no pairs are defined. An empty
// NO_COLOR counts as not set.
void TerminalPlatform::setUpColours() {
    const char* noColor = std::getenv("NO_COLOR");
    if ((noColor != nullptr && *noColor != '\0') || !has_colors()) {
        depth_ = ColourDepth::Mono;
        return;
    }
    start_color();
    // start_color sets COLORS and COLOR_PAIRS, so they can't be tested before it. 64 pairs are the
    // 8 x 8 combinations drawCell may ask for.
    if (COLORS < 8 || COLOR_PAIRS < 64) {
        depth_ = ColourDepth::Mono;
        return;
    }
    // Sixteen uses pairs 1 to 128, so it needs at least 129 with pair 0.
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
            // init_pair can't define pair 0; where pairFor gives 0 for a colour pair,
            // assume_default_colors has set it already.
            if (pair > 0) init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
        }
    }
}

// Must number pairs alike for setUpColours and drawCell. Sixteen runs from 1 to 1 + 7 * 16 + 15 =
// 128. With pairsFromZero_, fg ^ 7 puts white on black (7, 0) at pair 0 and black on white (0, 7)
// at 7 * 8 + 7 = 63. Mono falls out to pair 0.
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
    // The size is measured on the first call, while termRows_ is still 0, and after that only when
    // a resize is reported.
    if (!takeResize() && termRows_ > 0) return;
    int rows = 0, cols = 0;
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
    } else {
        // Without a usable answer from the terminal, ncurses' own idea of the size serves.
        rows = LINES;
        cols = COLS;
    }
    if (rows == termRows_ && cols == termCols_) return;
    resizeterm(rows, cols);
    termRows_ = rows;
    termCols_ = cols;
    // Two caches are dropped together: clearok makes ncurses repaint the whole terminal at the
    // next doupdate, and the empty shown_ makes present() draw each cell again.
    clearok(curscr, TRUE);
    shown_.clear();
    cursorKnown_ = false;
    tooSmallShown_ = false;
    if (tooSmall() && !keys_.empty()) {   // keys not yet taken would act unseen
        keys_.clear();
        keyDropped_ = true;
    }
}

// Draws the request once; checkSize clears tooSmallShown_ when the size changes, so that the new
// size gets written.
void TerminalPlatform::showTooSmall() {
    if (tooSmallShown_) return;
    werase(stdscr);
    const std::vector<std::string> lines = SizeRequest(termCols_, termRows_);
    for (size_t r = 0; r < lines.size(); ++r) mvwaddstr(stdscr, static_cast<int>(r), 0, lines[r].c_str());
    leaveok(stdscr, TRUE);
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
    tooSmallShown_ = true;
    // The request has overwritten the cells, so the next present() with enough room must start
    // from nothing.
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
        // setcchar takes a string, so the character needs the terminating 0.
        wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(glyph)), 0};
        cchar_t cell;
        setcchar(&cell, text, a, pair, nullptr);
        mvwadd_wch(stdscr, row, col, &cell);
        return;
    }
    // Without UTF-8, printable ASCII goes out as it is, line drawing through the terminal's
    // alternate character set, and the rest as an ASCII substitute.
    chtype c;
    char line = Cp437LineDrawing(glyph);
    if (glyph >= 0x20 && glyph < 0x7F) c = glyph;
    else if (line) c = NCURSES_ACS(line);
    else c = static_cast<unsigned char>(Cp437Ascii(glyph));
    mvwaddch(stdscr, row, col, c | a | COLOR_PAIR(pair));
}

// Brings the terminal up to date with the video buffer. The size is settled first, then changed
// cells are drawn, then the cursor is placed, and its shape is sent last. When neither cells nor
// cursor changed, nothing is sent.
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
        // The zeros only give shown_ its size; full makes the loop draw each cell whatever they
        // hold.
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
    // One fixed place for a hidden cursor, so that moving it unseen doesn't count as a change.
    if (!want.visible) want.row = want.col = 0;
    const bool cursorChanged = !cursorKnown_ || !(want == shownCursor_);
    if (!changed && !cursorChanged) return;

    // With leaveok on, ncurses may leave the cursor wherever drawing ended, which is fine only
    // while it is hidden.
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
        // Sent only when the shape differs from the last one sent, and after curs_set, which may
        // have reset it.
        if (shape != shownShape_ && !seq.empty()) {
            writeTty(seq);
            shownShape_ = shape;
        }
    }
    shownCursor_ = want;
    cursorKnown_ = true;
}
