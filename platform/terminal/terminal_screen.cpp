// Terminal platform: the screen. The video buffer goes to the terminal
// through the presenter, only where it changed since the last drawing; the
// terminal's strings come from its terminfo description.
#include "platform/terminal/terminal_platform.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/screen_presenter.h"
#include "platform/terminal/terminfo.h"

// The macro must stand before curses.h, which declares its wide-character interface only when it
// is set.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
#undef lines   // term.h names every capability as a macro
#undef columns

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
        // With width 5, "(now 20 x 10):" becomes "(now", "20", "x" and "10):". The inner loop
        // steps by width, so a width of 0 would never end; SizeRequest passes at least 1.
        while (at < unit.size()) {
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
            line += ' ' + piece;
        } else {
            // No piece is wider than width by now, so a piece that does not fit behind the current
            // line can always start the next one.
            lines.push_back(std::exchange(line, piece));
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<std::string> SizeRequest(int cols, int rows) {
    const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
    // The floor of 1 keeps the cutting loop in WrapUnits moving even for a terminal of 0 or 1
    // columns.
    const size_t width = static_cast<size_t>(std::max(cols - 1, 1));
    const size_t height = static_cast<size_t>(std::max(rows, 1));
    std::vector<std::string> lines = WrapUnits({"BOOT-DECK", "needs", "at", "least", "80 x 25", "(now " + size + "):",
                                                "please", "enlarge", "the", "window"},
                                               width);
    // At 20 x 3 the width is 19 and the long text takes five lines, so the short one is used: "now
    // 20 x 3, need" and "80 x 25". If even that is too tall, the lines at the bottom are dropped.
    if (lines.size() > height) lines = WrapUnits({"now " + size + ",", "need", "80 x 25"}, width);
    if (lines.size() > height) lines.resize(height);
    return lines;
}

DisplayInfo TerminalPlatform::display() const {
    return {depth_ == ColourDepth::Mono ? 7 : 3, kScreenRows, kScreenCols};
}

// Only stores the position, counted from 1. The terminal's cursor moves when present() next runs,
// which subtracts 1 for the presenter. Values off the screen are accepted here and hide the cursor
// there.
void TerminalPlatform::setCursorPosition(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
}

void TerminalPlatform::setCursorShape(int start, int end) {
    cursorStart_ = start;
    cursorEnd_ = end;
}

// Picks depth_, which display() and setUpPresenter() depend on, so it has to run before the
// presenter is built. An empty NO_COLOR counts as not set.
void TerminalPlatform::setUpColours() {
    const char* noColor = std::getenv("NO_COLOR");
    if ((noColor != nullptr && *noColor != '\0') || !has_colors()) {
        depth_ = ColourDepth::Mono;
        return;
    }
    // start_color() is what fills in COLORS and COLOR_PAIRS, so the tests below must come after
    // it.
    start_color();
    if (COLORS < 8 || COLOR_PAIRS < 64) {
        depth_ = ColourDepth::Mono;
        return;
    }
    // Sixteen foregrounds on eight backgrounds make 128 combinations. A terminal with 16 colours
    // but only 64 pairs therefore gets Eight.
    depth_ = COLORS >= 16 && COLOR_PAIRS > 128 ? ColourDepth::Sixteen : ColourDepth::Eight;
}

namespace {

// A missing capability gives an empty function, which callers test for like a null pointer. The
// lambda keeps its own copy of the string, since the argument is usually a temporary.
TerminalCaps::Param1 Param(const std::string& cap) {
    if (cap.empty()) return {};
    return [cap](int a) { return Unpadded(tiparm(cap.c_str(), a)); };
}

// A count of one is the default of these control sequences: CSI 1 @ is
// CSI @, a byte shorter.
TerminalCaps::Param1 OneByDefault(TerminalCaps::Param1 f) {
    if (!f) return f;
    // Calls f once with 1 to see the form. "\x1b[1P" has four bytes and a listed final letter, so
    // a count of 1 is sent as "\x1b[P"; a string of another form is left as it is.
    const std::string one = f(1);
    if (one.size() != 4 || one.compare(0, 3, "\x1b[1") != 0 || std::string_view("@PXST").find(one[3]) == std::string_view::npos)
        return f;
    const std::string shorter = "\x1b[" + one.substr(3);
    return [f, shorter](int n) { return n == 1 ? shorter : f(n); };
}

TerminalCaps::Param2 Param2(const std::string& cap) {
    if (cap.empty()) return {};
    return [cap](int a, int b) { return Unpadded(tiparm(cap.c_str(), a, b)); };
}

}  // namespace

// Collects what the terminal can do and how each of the 256 characters and attributes is sent,
// then hands both to a new ScreenPresenter. The choices made here are fixed for that presenter, so
// depth_, utf8_ and plain_ must be settled first.
void TerminalPlatform::setUpPresenter() {
    TerminalCaps caps;
    // tigetflag gives -1 for a name that is not a boolean capability and 0 for one the terminal
    // lacks, hence the test for more than 0.
    caps.autoMargins = tigetflag("am") > 0;
    caps.wrapGlitch = tigetflag("xenl") > 0;
    caps.eraseInColour = tigetflag("bce") > 0;
    caps.moveInStyle = tigetflag("msgr") > 0;
    caps.cup = Param2(Capability("cup"));
    caps.hpa = Param(Capability("hpa"));
    caps.vpa = Param(Capability("vpa"));
    caps.cuf = Param(Capability("cuf"));
    caps.cub = Param(Capability("cub"));
    caps.cuu = Param(Capability("cuu"));
    caps.cud = Param(Capability("cud"));
    caps.ech = OneByDefault(Param(Capability("ech")));
    caps.indn = OneByDefault(Param(Capability("indn")));
    caps.rin = OneByDefault(Param(Capability("rin")));
    caps.dch = OneByDefault(Param(Capability("dch")));
    caps.ich = OneByDefault(Param(Capability("ich")));
    // The single-character form replaces only the count of 1. A terminal that has dch1 but no dch
    // keeps caps.dch empty.
    if (const std::string one = Capability("dch1"); !one.empty() && caps.dch) {
        auto many = caps.dch;
        caps.dch = [one, many](int n) { return n == 1 ? one : many(n); };
    }
    caps.csr = Param2(Capability("csr"));
    caps.cr = Capability("cr");
    caps.cuf1 = Capability("cuf1");
    caps.cub1 = Capability("cub1");
    caps.cuu1 = Capability("cuu1");
    caps.ind = Capability("ind");
    caps.ri = Capability("ri");
    caps.el = Capability("el");
    // A tab stop of the presenter's, cleared again on every way out (ECMA-48
    // TBC at the cursor, then back to the row's start, where the way out
    // puts the cursor; a saved cursor would be the one the normal screen
    // gets back).
    if (!plain_ && Capability("tbc") == "\x1b[3g" && Capability("ht") == "\t" && !Capability("hts").empty() && caps.hpa &&
        !caps.cr.empty()) {
        // Reached only when tbc is the ECMA-48 form, since the string that clears the single stop
        // is written out by hand and not taken from terminfo.
        caps.ht = "\t";
        caps.hts = Capability("hts");
        tabStopClear_ = caps.hpa(ScreenPresenter::kTabColumn) + "\x1b[g" + caps.cr;
    }
    caps.clear = Capability("clear");
    if (caps.clear.empty()) caps.clear = "\x1b[H\x1b[2J";
    caps.enacs = Capability("enacs");
    caps.rmam = Capability("rmam");
    caps.smam = Capability("smam");
    caps.sgr0 = Capability("sgr0");
    caps.bold = Capability("bold");
    caps.blink = Capability("blink");
    caps.underline = Capability("smul");
    caps.reverse = Capability("rev");
    caps.setaf = Param(Capability("setaf"));
    caps.setab = Param(Capability("setab"));
    // Terminals with only the older colour strings number colours as the PC does.
    if (!caps.setaf && !Capability("setf").empty()) {
        // TerminalColour swaps bits 0 and 2, so it is its own inverse and also turns a terminal
        // number back into a PC one: red, 1 in setaf, becomes 4 for setf.
        auto f = Param(Capability("setf"));
        caps.setaf = [f](int n) { return f(TerminalColour(n)); };
    }
    if (!caps.setab && !Capability("setb").empty()) {
        auto b = Param(Capability("setb"));
        caps.setab = [b](int n) { return b(TerminalColour(n)); };
    }
    caps.smacs = Capability("smacs");
    caps.rmacs = Capability("rmacs");

    PresenterGlyphs glyphs;
    for (int ch = 0; ch < 256; ++ch) {
        const uint8_t c = static_cast<uint8_t>(ch);
        std::string& bytes = glyphs.bytes[static_cast<size_t>(ch)];
        if (utf8_) {
            AppendUtf8(bytes, Cp437ToUnicode(c));
        } else if (c >= 0x20 && c < 0x7F) {
            bytes = static_cast<char>(c);
        } else if (char line = Cp437LineDrawing(c)) {
            // The line-drawing set where the terminal has the character, else
            // the stand-in ncurses chose.
            const chtype m = NCURSES_ACS(line);
            // The chtype holds the character in its low bits and a flag for the alternate set. The
            // flag counts only if smacs can switch to that set; a zero character falls back to
            // Cp437Ascii.
            const char shown = static_cast<char>(m & A_CHARTEXT);
            glyphs.alternate[static_cast<size_t>(ch)] = (m & A_ALTCHARSET) != 0 && !caps.smacs.empty();
            bytes = shown != 0 ? std::string(1, shown) : std::string(1, Cp437Ascii(c));
        } else {
            bytes = Cp437Ascii(c);
        }
    }
    SetAttributeStyles(glyphs, depth_);
    presenter_ = std::make_unique<ScreenPresenter>(std::move(caps), std::move(glyphs));
    cursorVisible_ = Capability("cnorm");
    cursorInvisible_ = Capability("civis");
}

// Brings termRows_ and termCols_ up to date. Until a first size is known it measures even without
// a resize; after that it returns early unless one was noted.
void TerminalPlatform::checkSize() {
    if (takeContinued()) resumeAfterStop();
    if (!takeResize() && termRows_ > 0) return;
    int rows = 0, cols = 0;
    winsize ws{};
    // The call can succeed and still report zero rows or columns, so that case also falls back to
    // the size ncurses holds.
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
    // An empty shown_ makes present() reset the presenter and draw the whole screen, as nothing on
    // the resized terminal can be relied on.
    shown_.clear();
    cursorKnown_ = false;
    tooSmallShown_ = false;
    if (tooSmall() && !keys_.empty()) {   // keys not yet taken would act unseen
        keys_.clear();
        keyDropped_ = true;
    }
}

void TerminalPlatform::showTooSmall() {
    // The request is drawn once per size: checkSize() clears the flag when the size changes, and
    // the next present() writes it anew with the new numbers.
    if (tooSmallShown_) return;
    std::string out;
    presenter_->releaseRegion(out, termRows_);
    out += Capability("sgr0");
    out += Capability("clear");
    const std::vector<std::string> lines = SizeRequest(termCols_, termRows_);
    const std::string cup = Capability("cup");
    for (size_t r = 0; r < lines.size(); ++r) out += Unpadded(tiparm(cup.c_str(), static_cast<int>(r), 0)) + lines[r];
    out += cursorInvisible_;
    writeTty(out);
    tooSmallShown_ = true;
    shown_.clear();
    cursorKnown_ = false;
}

void TerminalPlatform::present() {
    if (!open_) return;
    checkSize();
    if (termRows_ < kScreenRows || termCols_ < kScreenCols) {
        showTooSmall();
        return;
    }
    std::string out;
    Cursor want;
    want.row = cursorRow_;
    want.col = cursorCol_;
    want.visible = !(cursorStart_ & 0x20) && cursorStart_ <= cursorEnd_ && cursorRow_ >= 1 &&
                   cursorRow_ <= kScreenRows && cursorCol_ >= 1 && cursorCol_ <= kScreenCols;
    want.block = cursorEnd_ - cursorStart_ > 1;
    // All hidden positions are made equal, so moving a hidden cursor does not count as a change
    // and sends nothing.
    if (!want.visible) want.row = want.col = 0;

    bool changed = false;
    if (shown_.empty()) presenter_->reset(termRows_, termCols_);
    if (shown_ != video_) {
        presenter_->draw(video_, out, want.row - 1, want.col - 1);
        shown_ = video_;
        changed = true;
    }
    const bool cursorChanged = !cursorKnown_ || !(want == shownCursor_);
    if (!changed && !cursorChanged) return;

    // Done even when only cells changed, because drawing them can leave the terminal's cursor
    // elsewhere.
    if (want.visible) presenter_->placeCursor(want.row - 1, want.col - 1, out);
    if (!cursorKnown_ || want.visible != shownCursor_.visible) {
        out += want.visible ? cursorVisible_ : cursorInvisible_;
        // Showing it may reset the shape (the Linux console) or its blinking (xterm).
        if (want.visible) shownShape_ = -1;
    }
    if (want.visible) {
        int shape = want.block ? 1 : 0;
        const std::string& seq = want.block ? shapeBlock_ : shapeUnderline_;
        // A terminal without the sequence keeps its own shape, and shownShape_ stays as it was.
        if (shape != shownShape_ && !seq.empty()) {
            out += seq;
            shownShape_ = shape;
        }
    }
    writeTty(out);
    shownCursor_ = want;
    cursorKnown_ = true;
}
