// The presenter's bytes replayed into a small model of a VT-style terminal:
// after every frame the model's screen must look like the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/screen_presenter.h"
#include "platform/terminal/text_style.h"

namespace {

constexpr int kRows = ScreenPresenter::kRows, kCols = ScreenPresenter::kCols;

// The entries of kFlavours fill these fields by position, so a field put in the middle would shift
// the flags after it onto other meanings; new ones belong at the end. The same Flavour goes to
// Caps, which tells the presenter what it may use, and to Vt, which behaves accordingly.
struct Flavour {
    const char* name;
    // With autoMargins a character in the last column makes the cursor wrap. wrapGlitch decides
    // when: set, the wrap waits for the next character; clear, it happens at once. With bce erased
    // cells take the current background instead of the default one.
    bool autoMargins = true, wrapGlitch = true, bce = true, margins = false;
    bool rmam = true, utf8 = true, mono = false;
    int termRows = kRows, termCols = kCols;
    // Caps passes nothing about this on, so the presenter cannot know it and its output must be
    // right for either value.
    bool pastEdge = true;   // a pending wrap counts as a column past the edge for relative moves
    bool columnEdits = false;   // deletes and inserts columns within the margins
    bool tabs = true;           // tab stops can be set
};

// One-number formats are given b as well; printf evaluates and ignores arguments beyond those its
// format names.
std::string Fmt(const char* f, int a, int b = 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

TerminalCaps Caps(const Flavour& f) {
    TerminalCaps c;
    c.autoMargins = f.autoMargins;
    c.wrapGlitch = f.wrapGlitch;
    c.eraseInColour = f.bce;
    c.leftRightMargins = f.margins;
    c.columnEdits = f.columnEdits;
    // The presenter counts rows and columns from 0, the terminal from 1: cup(0, 5) becomes ESC
    // [1;6H, which Vt turns back into row 0, column 5. The same shift applies to hpa, vpa and csr,
    // while the relative moves and edits below pass their counts unchanged.
    c.cup = [](int r, int col) { return Fmt("\x1b[%d;%dH", r + 1, col + 1); };
    c.hpa = [](int n) { return Fmt("\x1b[%dG", n + 1); };
    c.vpa = [](int n) { return Fmt("\x1b[%dd", n + 1); };
    c.cuf = [](int n) { return Fmt("\x1b[%dC", n); };
    c.cub = [](int n) { return Fmt("\x1b[%dD", n); };
    c.cuu = [](int n) { return Fmt("\x1b[%dA", n); };
    c.cud = [](int n) { return Fmt("\x1b[%dB", n); };
    c.ech = [](int n) { return Fmt("\x1b[%dX", n); };
    c.indn = [](int n) { return Fmt("\x1b[%dS", n); };
    c.rin = [](int n) { return Fmt("\x1b[%dT", n); };
    c.dch = [](int n) { return Fmt("\x1b[%dP", n); };
    c.ich = [](int n) { return Fmt("\x1b[%d@", n); };
    c.csr = [](int t, int b) { return Fmt("\x1b[%d;%dr", t + 1, b + 1); };
    c.cr = "\r";
    c.cuf1 = "\x1b[C";
    c.cub1 = "\b";
    c.cuu1 = "\x1b[A";
    c.ind = "\n";
    c.ri = "\x1bM";
    c.el = "\x1b[K";
    if (f.tabs) {
        c.ht = "\t";
        c.hts = "\x1bH";
    }
    c.clear = "\x1b[H\x1b[2J";
    // Vt obeys mode 7 whatever the flavour says; the flavour only withholds the strings. Together
    // with a wrap at once, that leaves no way to fill the bottom right cell without scrolling, the
    // case Replay excuses as lastLeft.
    if (f.rmam) {
        c.rmam = "\x1b[?7l";
        c.smam = "\x1b[?7h";
    }
    // This ends the line drawing set as well as the style, so after it Vt has g0Lines_ off and a
    // default pen.
    c.sgr0 = "\x1b(B\x1b[m";
    c.bold = "\x1b[1m";
    c.blink = "\x1b[5m";
    c.underline = "\x1b[4m";
    c.reverse = "\x1b[7m";
    // Colours 8 to 15 use the bright codes: 14 gives 14 - 8 = 6 and so ESC [96m, which Vt::sgr
    // reads back as 96 - 90 + 8 = 14.
    c.setaf = [](int n) { return n < 8 ? Fmt("\x1b[3%dm", n) : Fmt("\x1b[9%dm", n - 8); };
    // Backgrounds are limited to 0 to 7. A background of 8 would come out as code 48, which
    // Vt::sgr reports as a failure.
    c.setab = [](int n) { return Fmt("\x1b[4%dm", n); };
    c.smacs = "\x1b(0";
    c.rmacs = "\x1b(B";
    return c;
}

// Replay uses this table twice, for the presenter and for what it expects to see. The tests
// therefore check how a frame is drawn, not whether a character or an attribute is mapped to the
// right glyph or style.
PresenterGlyphs Glyphs(const Flavour& f) {
    PresenterGlyphs g;
    for (int ch = 0; ch < 256; ++ch) {
        const uint8_t c = static_cast<uint8_t>(ch);
        std::string& b = g.bytes[static_cast<size_t>(ch)];
        if (f.utf8) {
            AppendUtf8(b, Cp437ToUnicode(c));
        } else if (c >= 0x20 && c < 0x7F) {
            b = static_cast<char>(c);
        } else if (char line = Cp437LineDrawing(c)) {
            b = line;
            // The byte in b is then an ordinary letter or sign that shows as a line only under
            // smacs. Vt notes the set for each cell, so a letter left behind in the wrong set is
            // told from a line.
            g.alternate[static_cast<size_t>(ch)] = true;
        } else {
            b = Cp437Ascii(c);
        }
    }
    SetAttributeStyles(g, f.mono ? ColourDepth::Mono : ColourDepth::Sixteen);
    return g;
}

// A terminal of the VT family, as far as the presenter drives one.
class Vt {
public:
    struct Cell {
        // One cell holds the whole UTF-8 sequence of its character, which lets Replay compare it
        // directly with the glyph's bytes.
        std::string text = " ";
        PresenterStyle style;
        bool alternate = false;
    };

    // The terminal starts blank, with the cursor at the top left, margins as wide as the screen
    // and a tab stop every 8 columns, at 0, 8, up to 72 on 80 columns.
    explicit Vt(const Flavour& f)
        : f_(f), rows_(f.termRows), cols_(f.termCols), cells_(static_cast<size_t>(rows_ * cols_)) {
        bottom_ = rows_ - 1;
        right_ = cols_ - 1;
        for (int c = 0; c < cols_; c += 8) tabs_.push_back(c);
    }

    const Cell& at(int r, int c) const { return cells_[static_cast<size_t>(r * cols_ + c)]; }
    int row() const { return row_; }
    int col() const { return col_; }
    int scrolls() const { return scrolls_; }   // whole-screen scrolls by writing or line feed

    // Nothing is kept of a sequence cut off at the end of the string, so the bytes of a frame have
    // to arrive in one call with their sequences whole.
    void feed(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c == 0x1B) {
                i = escape(bytes, i);
            } else if (c < 0x20) {
                control(c);
                ++i;
            } else {
                // The lead byte gives the length of the character: one starting with 0xE2 takes 3
                // bytes and still fills a single cell. Taking the bytes one by one would move the
                // cursor three columns.
                size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                print(bytes.substr(i, n));
                i += n;
            }
        }
    }

private:
    Flavour f_;
    // The size must stay declared before cells_, since members are initialised in declaration
    // order and cells_ is sized from it.
    int rows_, cols_;
    std::vector<Cell> cells_;
    int row_ = 0, col_ = 0;
    // Set by print after it fills the last column under wrapGlitch. The cursor then still stands
    // on that column, and the next character moves to the following line before it is written.
    bool pending_ = false;
    PresenterStyle sgr_;
    bool g0Lines_ = false;
    bool autoWrap_ = true;
    // Margins are inclusive and count from 0. Scrolling moves only the rectangle they enclose.
    int top_ = 0, bottom_ = 0, left_ = 0, right_ = 0;
    bool lrmm_ = false;
    int scrolls_ = 0;
    // The order matters to the tab in control, which takes the first stop beyond the cursor.
    std::vector<int> tabs_;   // tab stops, ascending

    Cell& cell(int r, int c) { return cells_[static_cast<size_t>(r * cols_ + c)]; }
    // Only the background is taken from the pen. Foreground, underline and reverse are not, so
    // erasing with underline on still leaves a plain blank.
    Cell blank() const {
        Cell b;
        if (f_.bce) b.style.bg = sgr_.bg;
        return b;
    }
    // Looks at the column alone; callers that care about the scroll region check the row
    // themselves.
    bool inMargins() const { return col_ >= left_ && col_ <= right_; }

    // A scroll is counted only when the margins span the whole screen. Replay expects that count
    // to stay 0, so a stray wrap in the bottom right corner fails the test, while scrolls inside a
    // smaller region are allowed.
    void scrollUp(int n) {
        if (top_ == 0 && bottom_ == rows_ - 1 && left_ == 0 && right_ == cols_ - 1) scrolls_ += n;
        for (int k = 0; k < n; ++k) {
            // Rows are copied from the top down, so that row r + 1 is still the old one when row r
            // takes it. scrollDown runs from the bottom up for the same reason.
            for (int r = top_; r < bottom_; ++r)
                for (int c = left_; c <= right_; ++c) cell(r, c) = cell(r + 1, c);
            for (int c = left_; c <= right_; ++c) cell(bottom_, c) = blank();
        }
    }
    void scrollDown(int n) {
        for (int k = 0; k < n; ++k) {
            for (int r = bottom_; r > top_; --r)
                for (int c = left_; c <= right_; ++c) cell(r, c) = cell(r - 1, c);
            for (int c = left_; c <= right_; ++c) cell(top_, c) = blank();
        }
    }
    // At the bottom margin the region scrolls and the cursor stays. Below the region the cursor
    // moves down until the last row, where a line feed does nothing more.
    void lineFeed() {
        pending_ = false;
        if (row_ == bottom_) scrollUp(1);
        else if (row_ < rows_ - 1) ++row_;
    }

    void print(const std::string& text) {
        // Right of the right margin the edge is the screen's own, so text there does not wrap at
        // the margin.
        const int edge = inMargins() ? right_ : cols_ - 1;
        // A wrap still due happens before the character is written, and only if wrapping is still
        // on. Switching it off in between makes the character overwrite the last column instead.
        if (pending_ && autoWrap_) {
            col_ = inMargins() ? left_ : 0;
            lineFeed();
        }
        pending_ = false;
        Cell& c = cell(row_, col_);
        c.text = text;
        c.style = sgr_;
        // Characters of more than one byte are not affected by the line drawing set.
        c.alternate = g0Lines_ && text.size() == 1;
        if (col_ < edge) {
            ++col_;
        } else if (autoWrap_ && f_.autoMargins) {
            // With 80 columns, a character at column 79 leaves the cursor there with the wrap
            // pending if wrapGlitch is set. Without it the cursor goes to the next line now, which
            // on the bottom row scrolls. With wrapping off neither happens and the cursor stays at
            // the edge.
            if (f_.wrapGlitch) {
                pending_ = true;
            } else {
                col_ = inMargins() ? left_ : 0;
                lineFeed();
            }
        }
    }

    void control(unsigned char c) {
        switch (c) {
        case '\r': col_ = col_ >= left_ ? left_ : 0; pending_ = false; break;  // xterm: the left margin from it or right of it
        case '\n': lineFeed(); break;
        case '\t': {
            // To the next stop, at most the right margin or the edge.
            const int edge = inMargins() ? right_ : cols_ - 1;
            // Stands when no stop lies further right: with stops up to 72, a tab from column 74
            // goes to column 79 on a screen of 80.
            int to = edge;
            for (int t : tabs_)
                if (t > col_) {
                    to = std::min(t, edge);
                    break;
                }
            col_ = to;
            pending_ = false;
            break;
        }
        case '\b':
            // With the wrap pending at column 79, a terminal that counts it as column 80 steps
            // back to 79, so the cursor does not move; the others go to 78.
            if (!(pending_ && f_.pastEdge) && col_ > 0) --col_;
            pending_ = false;
            break;
        default: break;
        }
    }

    // Reads the sequence that starts at i and returns the index just after it. A sequence cut
    // short by the end of the string is swallowed without effect.
    size_t escape(const std::string& s, size_t i) {
        if (i + 1 >= s.size()) return s.size();
        const char k = s[i + 1];
        if (k == '(') {
            if (i + 2 < s.size()) g0Lines_ = s[i + 2] == '0';
            return i + 3;
        }
        if (k == 'H') {
            // The stop is added once and sorted in, which keeps tabs_ ascending.
            if (std::find(tabs_.begin(), tabs_.end(), col_) == tabs_.end()) {
                tabs_.push_back(col_);
                std::sort(tabs_.begin(), tabs_.end());
            }
            return i + 2;
        }
        if (k == '9' || k == '6') {
            // Forward and back index: at the right (left) margin the columns
            // within the margins move, else the cursor does.
            if (!f_.columnEdits) ADD_FAILURE() << "forward or back index on a terminal without column edits";
            pending_ = false;
            const int edge = k == '9' ? right_ : left_;
            if (col_ == edge && row_ >= top_ && row_ <= bottom_) {
                const int at = col_;
                col_ = k == '9' ? left_ : right_;
                columns(k == '9' ? '~' : '}', 1);
                col_ = at;
            } else if (k == '9' && col_ < cols_ - 1) {
                ++col_;
            } else if (k == '6' && col_ > 0) {
                --col_;
            }
            return i + 2;
        }
        if (k == 'M') {
            pending_ = false;
            // At the top margin the region moves down and leaves a blank row under the cursor;
            // elsewhere the cursor goes up one row.
            if (row_ == top_) scrollDown(1);
            else if (row_ > 0) --row_;
            return i + 2;
        }
        // Other two-byte escapes are skipped without complaint, unlike an unknown CSI, which csi
        // reports as a failure.
        if (k != '[') return i + 2;
        size_t j = i + 2;
        bool priv = false;
        if (j < s.size() && s[j] == '?') {
            priv = true;
            ++j;
        }
        std::vector<int> p;
        std::string num;
        // Tells no parameters at all from empty ones. ESC [m leaves p empty, while ESC [;5H gives
        // 0 and 5, where Arg later replaces the 0 with the default.
        bool any = false;
        for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
            any = true;
            if (s[j] == ';') {
                p.push_back(num.empty() ? 0 : std::stoi(num));
                num.clear();
            } else {
                num += s[j];
            }
        }
        if (any) p.push_back(num.empty() ? 0 : std::stoi(num));
        if (j >= s.size()) return j;
        // In the column edits an apostrophe comes before the final letter, so two characters are
        // consumed here: ESC [42'~ deletes 42 columns.
        if (s[j] == '\'' && j + 1 < s.size() && !priv) {
            if (!f_.columnEdits) ADD_FAILURE() << "column edit on a terminal without them";
            columns(s[j + 1], Arg(p, 0, 1));
            return j + 2;
        }
        csi(priv, p, s[j]);
        return j + 1;
    }

    // Columns deleted (~) or inserted (}) at the cursor across the scroll
    // region, within the margins; outside them nothing happens.
    void columns(char f, int n) {
        if (!inMargins() || row_ < top_ || row_ > bottom_) return;
        for (int r = top_; r <= bottom_; ++r) {
            if (f == '~') {
                // Works in place from left to right, so each source column is still unchanged when
                // read. Deleting 42 columns at column 1 with the right margin at 78 puts column 43
                // into 1 and 78 into 36, and blanks 37 to 78.
                for (int c = col_; c <= right_; ++c) cell(r, c) = c + n <= right_ ? cell(r, c + n) : blank();
            } else if (f == '}') {
                // An insertion goes from right to left, as the sources now lie to the left of
                // their targets.
                for (int c = right_; c >= col_; --c) cell(r, c) = c - n >= col_ ? cell(r, c - n) : blank();
            } else {
                ADD_FAILURE() << "unexpected column edit " << f;
            }
        }
        pending_ = false;
    }

    // A parameter of 0 counts as missing, as terminals treat it in cursor moves, so ESC [0C moves
    // one column.
    static int Arg(const std::vector<int>& p, size_t n, int def) {
        return n < p.size() && p[n] > 0 ? p[n] : def;
    }

    void csi(bool priv, const std::vector<int>& p, char f) {
        auto clampRow = [&](int r) { return std::max(0, std::min(rows_ - 1, r)); };
        auto clampCol = [&](int c) { return std::max(0, std::min(cols_ - 1, c)); };
        if (priv) {
            // Modes other than 7 and 69 are ignored.
            for (int m : p) {
                if (m == 69) {
                    lrmm_ = f == 'h';
                    // Turning the mode off opens the side margins fully. Turning it on leaves them
                    // as they are until an s sequence sets them.
                    if (!lrmm_) left_ = 0, right_ = cols_ - 1;
                }
                if (m == 7) autoWrap_ = f == 'h';
            }
            return;
        }
        // Absolute columns end a wrap still to come.
        const int from = pending_ && f_.pastEdge ? col_ + 1 : col_;
        // The starting column for C and D is taken above, before the pending wrap is dropped here;
        // the other order would lose the column past the edge. Vertical moves are not in the list,
        // so after d, A or B a pending wrap still applies on the new row.
        if (f == 'H' || f == 'G' || f == 'C' || f == 'D' || f == 'r' || f == 's' || f == 'X' || f == 'K') pending_ = false;
        switch (f) {
        case 'H': row_ = clampRow(Arg(p, 0, 1) - 1); col_ = clampCol(Arg(p, 1, 1) - 1); break;
        case 'G': col_ = clampCol(Arg(p, 0, 1) - 1); break;
        case 'd': row_ = clampRow(Arg(p, 0, 1) - 1); break;
        // A move up from inside or below the scroll region stops at its top row; only a cursor
        // already above it can reach row 0. B mirrors this at the bottom.
        case 'A': row_ = std::max(row_ >= top_ ? top_ : 0, row_ - Arg(p, 0, 1)); break;
        case 'B': row_ = std::min(row_ <= bottom_ ? bottom_ : rows_ - 1, row_ + Arg(p, 0, 1)); break;
        case 'C': col_ = std::min(inMargins() ? right_ : cols_ - 1, from + Arg(p, 0, 1)); break;
        // From a pending wrap at column 79, one step left ends at 79 if the wrap counts as column
        // 80 and at 78 if it does not.
        case 'D': col_ = std::max(inMargins() ? left_ : 0, from - Arg(p, 0, 1)); break;
        case 'X':
            // Erasing pays no heed to the margins and leaves the cursor where it is. The same
            // holds for K, which clears to the end of the row whatever its parameter.
            for (int c = col_; c < std::min(cols_, col_ + Arg(p, 0, 1)); ++c) cell(row_, c) = blank();
            break;
        case 'K':
            for (int c = col_; c < cols_; ++c) cell(row_, c) = blank();
            break;
        case 'J':
            // The whole screen is cleared whatever the parameter, in the pen's background under
            // bce. A coloured pen at that moment would show up in Replay's check of the cells
            // beyond the frame.
            for (auto& c : cells_) c = blank();
            break;
        case 'r':
            top_ = Arg(p, 0, 1) - 1;
            bottom_ = Arg(p, 1, rows_) - 1;
            // Setting either pair of margins sends the cursor home, so the presenter has to place
            // it again before it draws on.
            row_ = col_ = 0;
            break;
        case 's':
            if (!lrmm_) break;   // save cursor otherwise: the presenter never uses it
            left_ = Arg(p, 0, 1) - 1;
            right_ = Arg(p, 1, cols_) - 1;
            row_ = col_ = 0;
            break;
        case 'P':
        case '@': {
            // Within the margins when the cursor is inside them, else to the row's end.
            const int edge = inMargins() ? right_ : cols_ - 1, n = Arg(p, 0, 1);
            if (f == 'P') {
                for (int c = col_; c <= edge; ++c) cell(row_, c) = c + n <= edge ? cell(row_, c + n) : blank();
            } else {
                for (int c = edge; c >= col_; --c) cell(row_, c) = c - n >= col_ ? cell(row_, c - n) : blank();
            }
            pending_ = false;
            break;
        }
        case 'S': scrollUp(Arg(p, 0, 1)); break;
        case 'T': scrollDown(Arg(p, 0, 1)); break;
        case 'm': sgr(p); break;
        case 'g':
            // Parameter 3 removes all the stops; otherwise only the one at the cursor goes.
            if (Arg(p, 0, 0) == 3) tabs_.clear();
            else std::erase(tabs_, col_);
            break;
        default: ADD_FAILURE() << "unexpected CSI " << f; break;
        }
    }

    // The parameter list is a copy because an empty one is filled in with 0, the reset. No code
    // here switches off a single attribute, so dropping bold or underline takes a reset, after
    // which the colours must be sent again.
    void sgr(std::vector<int> p) {
        if (p.empty()) p.push_back(0);
        for (int v : p) {
            if (v == 0) sgr_ = PresenterStyle{};
            else if (v == 1) sgr_.bold = true;
            else if (v == 4) sgr_.underline = true;
            else if (v == 5) sgr_.blink = true;
            else if (v == 7) sgr_.reverse = true;
            else if (v >= 30 && v <= 37) sgr_.fg = v - 30;
            else if (v >= 90 && v <= 97) sgr_.fg = v - 90 + 8;
            else if (v >= 40 && v <= 47) sgr_.bg = v - 40;
            else ADD_FAILURE() << "unexpected SGR " << v;
        }
    }
};

using Frame = std::vector<uint8_t>;

// A frame holds two bytes a cell, character then attribute, row after row, so cell (r, c) starts
// at (r * kCols + c) * 2. On 80 columns row 1, column 2 is at 164.
Frame Filled(uint8_t ch, uint8_t attr) {
    Frame f(static_cast<size_t>(kRows * kCols * 2));
    for (size_t i = 0; i < f.size(); i += 2) {
        f[i] = ch;
        f[i + 1] = attr;
    }
    return f;
}

// Text is clipped at the right edge and does not run into the next row. Its bytes are character
// codes as the frame stores them, not UTF-8, and the row is not checked.
void Put(Frame& f, int r, int c, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size() && c + static_cast<int>(i) < kCols; ++i) {
        size_t at = static_cast<size_t>((r * kCols + c + static_cast<int>(i)) * 2);
        f[at] = static_cast<uint8_t>(text[i]);
        f[at + 1] = attr;
    }
}

// An editor-like screen: a menu row, a framed text area with a scroll bar
// in the last column, a status row; `first` is the first text line shown.
Frame Editor(int first, int thumb) {
    Frame f = Filled(' ', 0x1E);
    Put(f, 0, 0, std::string(kCols, ' '), 0x70);
    Put(f, 0, 2, "File  Edit", 0x70);
    // What a text row shows depends only on first + r, so raising first by 1 gives the same text
    // one row higher, the pattern a scroll can serve.
    for (int r = 1; r < kRows - 1; ++r) {
        Put(f, r, 0, "\xBA", 0x1B);
        Put(f, r, kCols - 1, r == thumb ? "\xDB" : "\xB0", 0x13);
        char line[80];
        std::snprintf(line, sizeof line, "REM %03d LH C:\\DRIVERS\\TSR%03d.EXE /Q /S:%d", first + r, first + r,
                      (first + r) * 7 % 100);
        // Every fifth line is left empty, so scrolled text also brings blank rows over written
        // ones.
        if ((first + r) % 5 != 0) Put(f, r, 1, line, 0x1E);
    }
    Put(f, kRows - 1, 0, std::string(kCols, ' '), 0x30);
    Put(f, kRows - 1, 1, "Line: " + std::to_string(first + 1), 0x34);
    return f;
}

// Draws each frame in turn and checks the terminal after each one.
// `cursors`: where each frame puts the cursor, given to the drawing (else
// places of the test's choosing, after it).
size_t Replay(const Flavour& fl, const std::vector<Frame>& frames, std::vector<size_t>* sizes = nullptr,
              const std::vector<std::pair<int, int>>* cursors = nullptr, std::vector<std::string>* outs = nullptr) {
    // One presenter and one terminal live through all the frames, so each frame is drawn as a
    // change to the last and a cell left wrong is noticed in later frames too.
    ScreenPresenter p(Caps(fl), Glyphs(fl));
    p.reset(fl.termRows, fl.termCols);
    const PresenterGlyphs g = Glyphs(fl);
    Vt vt(fl);
    size_t total = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
        std::string out;
        const int cr = cursors ? (*cursors)[n].first : static_cast<int>(n * 7 % kRows);
        const int cc = cursors ? (*cursors)[n].second : static_cast<int>(n * 13 % kCols);
        // The cursor's place given to draw is a hint for choosing cheaper output. placeCursor
        // follows in both cases, and the position is checked after it.
        if (cursors) p.draw(frames[n], out, cr, cc);
        else p.draw(frames[n], out);
        p.placeCursor(cr, cc, out);
        vt.feed(out);
        total += out.size();
        if (sizes) sizes->push_back(out.size());
        if (outs) outs->push_back(out);
        EXPECT_EQ(vt.scrolls(), 0) << fl.name << " frame " << n;
        EXPECT_EQ(vt.row(), cr) << fl.name << " frame " << n;
        EXPECT_EQ(vt.col(), cc) << fl.name << " frame " << n;
        int wrong = 0;
        // Without a way to keep the last cell from wrapping, it is left alone.
        const bool lastLeft = fl.autoMargins && !fl.wrapGlitch && !fl.rmam && fl.termRows == kRows && fl.termCols == kCols;
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kCols; ++c) {
                if (lastLeft && r == kRows - 1 && c == kCols - 1) continue;
                const size_t at = static_cast<size_t>((r * kCols + c) * 2);
                const uint8_t attr = frames[n][at + 1];
                // An attribute marked invisible has to show as a space, whatever character the
                // frame holds there.
                const uint8_t ch = g.invisible[attr] ? ' ' : frames[n][at];
                const PresenterStyle& want = g.style[attr];
                const Vt::Cell& have = vt.at(r, c);
                bool ok;
                // On a plain space the foreground, bold and blink cannot be seen, so only the
                // background, underline and reverse are compared. That leaves the presenter free
                // to erase, or to write spaces with the pen it already has.
                if (g.bytes[ch] == " " && !want.underline && !want.reverse) {
                    ok = have.text == " " && !have.style.underline && !have.style.reverse &&
                         have.style.bg == want.bg;
                } else {
                    ok = have.text == g.bytes[ch] && have.style == want && have.alternate == g.alternate[ch];
                }
                // The first three wrong cells are described one by one; beyond that just the total
                // is reported below.
                if (!ok && ++wrong <= 3)
                    ADD_FAILURE() << fl.name << " frame " << n << ": cell " << r << "," << c << " shows '"
                                  << have.text << "' fg " << have.style.fg << " bg " << have.style.bg
                                  << ", wanted " << int(ch) << " attr " << int(attr);
            }
        }
        if (wrong > 3) ADD_FAILURE() << fl.name << " frame " << n << ": " << wrong << " cells wrong";
    }
    // Beyond the frame the terminal stays blank in its own colours.
    for (int r = 0; r < fl.termRows; ++r)
        for (int c = r < kRows ? kCols : 0; c < fl.termCols; ++c)
            EXPECT_TRUE(vt.at(r, c).text == " " && vt.at(r, c).style == PresenterStyle{}) << fl.name << " " << r << "," << c;
    return total;
}

// Tests pick entries by index: 0 for margins with column edits, 2 for neither. Inserting an entry
// before those would put the byte limits on another terminal, so new flavours go last.
const Flavour kFlavours[] = {
    {"xterm with margins", true, true, true, true, true, true, false, kRows, kCols, false, true},
    {"margins, wrap pending past the edge", true, true, true, true},
    {"xterm-like without margins", true, true, true, false},
    {"no erase in colour", true, true, false, false},
    {"wraps at once, wrap switchable", true, false, true, false, true},
    {"wraps at once, no switch", true, false, true, false, false},
    {"no wrap", false, false, true, false},
    {"line drawing set", true, true, true, false, true, false},
    {"monochrome", true, true, false, false, true, true, true},
    {"larger terminal with margins", true, true, true, true, true, true, false, 30, 100, true, true},
    {"margins without column edits", true, true, true, true, true, true, false, kRows, kCols, false},
    {"without margins or tab stops", true, true, true, false, true, true, false, kRows, kCols, true, false, false},
    {"larger terminal without margins", true, true, true, false, true, true, false, 30, 100},
};

}  // namespace

TEST(ScreenPresenter, EditorScrollsAndJumps) {
    std::vector<Frame> frames;
    // Covers steps of one line both ways, small jumps of 2 and 3, and jumps of 22, from 7 to 29
    // and 29 to 51, that leave little text in common. The thumb stays within rows 1 to 23.
    for (int first : {0, 1, 2, 3, 2, 1, 4, 7, 29, 51, 50, 48}) frames.push_back(Editor(first, 1 + first % 23));
    for (const Flavour& f : kFlavours) {
        SCOPED_TRACE(f.name);
        Replay(f, frames);
    }
}

TEST(ScreenPresenter, EdgesAndColours) {
    std::vector<Frame> frames;
    // The frame f is changed step by step and copied into the list at each stage, so a frame
    // differs from the one before only by the Put calls between them.
    Frame f = Filled(' ', 0x07);
    frames.push_back(f);
    Put(f, kRows - 1, kCols - 1, "Z", 0x4F);   // the bottom right cell
    Put(f, kRows - 1, 0, "A", 0x1F);
    Put(f, 0, kCols - 1, "\xC4", 0x2E);
    Put(f, 3, kCols - 2, "xy", 0x70);
    frames.push_back(f);
    Put(f, kRows - 1, kCols - 1, "Y", 0x4F);
    Put(f, 10, 0, std::string(kCols, '\xCD'), 0x1F);   // a whole row, last column included
    frames.push_back(f);
    Put(f, 10, 5, std::string(40, ' '), 0x1F);   // blanks on a background
    // A row of spaces on a new background needs real spaces or coloured erasing; a terminal
    // without bce would leave it in the default background.
    Put(f, 11, 0, std::string(kCols, ' '), 0x47);
    Put(f, 12, 3, "blink", 0x8E);
    Put(f, 12, 20, "x", 0x09);
    Put(f, 12, 21, "y", 0x01);
    frames.push_back(f);
    Put(f, 12, 20, "x", 0x00);   // invisible
    // The characters stay spaces and only the background changes back, which a comparison of
    // characters alone would miss.
    Put(f, 11, 0, std::string(kCols, ' '), 0x07);
    frames.push_back(f);
    for (const Flavour& fl : kFlavours) {
        SCOPED_TRACE(fl.name);
        Replay(fl, frames);
    }
}

TEST(ScreenPresenter, RandomFrames) {
    // The fixed seed lets a failure be repeated. The generator runs on from one flavour to the
    // next, so adding or moving a flavour changes the frames of those after it.
    std::mt19937 rng(7);
    for (const Flavour& fl : kFlavours) {
        SCOPED_TRACE(fl.name);
        std::vector<Frame> frames;
        Frame f = Editor(0, 3);
        for (int n = 0; n < 40; ++n) {
            const int kind = static_cast<int>(rng() % 4);
            if (kind == 0) {   // scattered cells
                for (int k = 0; k < 12; ++k) {
                    size_t at = static_cast<size_t>(rng() % (kRows * kCols)) * 2;
                    f[at] = static_cast<uint8_t>(rng());
                    f[at + 1] = static_cast<uint8_t>(rng());
                }
            } else if (kind == 1) {   // a block moved up or down
                // The top is 0 to 9 and the bottom 4 to 13 rows below it, so at most row 22.
                const int top = static_cast<int>(rng() % 10), bottom = top + 4 + static_cast<int>(rng() % 10);
                const int left = static_cast<int>(rng() % 4), right = kCols - 1 - static_cast<int>(rng() % 4);
                const int shift = static_cast<int>(rng() % 3) + 1;
                // Cells are read from the old f and written to the copy, so nothing already moved
                // is moved again.
                Frame g = f;
                for (int r = top; r <= bottom; ++r)
                    for (int c = left; c <= right; ++c) {
                        const int src = rng() % 2 ? r + shift : r - shift;
                        // A source row outside the screen is replaced by the nearest edge row.
                        const int from = std::max(0, std::min(kRows - 1, src));
                        for (int b = 0; b < 2; ++b)
                            g[static_cast<size_t>((r * kCols + c) * 2 + b)] =
                                f[static_cast<size_t>((from * kCols + c) * 2 + b)];
                    }
                f = g;
            } else if (kind == 2) {   // a run in one attribute
                const int r = static_cast<int>(rng() % kRows), c = static_cast<int>(rng() % kCols);
                // The length may be 0, which gives a frame equal to the last one, and Put clips a
                // run that reaches the edge.
                Put(f, r, c, std::string(static_cast<size_t>(rng() % 60), rng() % 2 ? ' ' : 'q'),
                    static_cast<uint8_t>(rng()));
            } else {
                f = Editor(static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 23));
            }
            frames.push_back(f);
        }
        Replay(fl, frames);
        // The same with the cursor's place known to the drawing.
        std::vector<std::pair<int, int>> cursors;
        for (size_t n = 0; n < frames.size(); ++n) cursors.emplace_back(static_cast<int>(rng() % kRows), static_cast<int>(rng() % kCols));
        Replay(fl, frames, nullptr, &cursors);
    }
}

TEST(ScreenPresenter, AScrolledLineCostsLittle) {
    // Lines down in the editor: the new line, the status and the cursor;
    // with margins the frame and the scroll bar stay where they are, without
    // them only their cells that differ after the scroll are drawn again.
    std::vector<Frame> frames;
    for (int first = 0; first < 6; ++first) frames.push_back(Editor(first, 5));
    std::vector<size_t> withMargins, without;
    // The sizes include the bytes that place the cursor. The first is for the whole screen; the
    // last, tested below, is for a single scrolled line.
    Replay(kFlavours[0], frames, &withMargins);
    Replay(kFlavours[2], frames, &without);
    EXPECT_LT(withMargins.back(), 96u);
    EXPECT_LT(without.back(), 110u);
    EXPECT_LT(withMargins.back(), without.back());
}

TEST(ScreenPresenter, APageOfNewRowsCostsLittle) {
    // PgDn: every text row new, the thumb moved. The rows go in reading
    // order with the tab over the frame; the scroll bar's cells, in their
    // own colours, wait until the text is drawn.
    const std::vector<Frame> frames = {Editor(0, 3), Editor(23, 9), Editor(46, 15)};
    for (const Flavour& f : {kFlavours[0], kFlavours[2]}) {
        std::vector<size_t> sizes;
        Replay(f, frames, &sizes);
        // Row by row with the scroll bar's cells in between: 575 and 613.
        EXPECT_LT(sizes[1], 560u) << f.name;
        EXPECT_LT(sizes[2], 600u) << f.name;
    }
}

// The editor's view on long lines shifted `offset` columns to the right.
Frame Shifted(int offset) {
    Frame f = Editor(0, 4);
    for (int r = 1; r < kRows - 1; ++r) {
        // Each row starts with its own letter, 5 times its row number long: row 1 has 5 of b, row
        // 23 has 115 of x. The rows thus differ in length and in what enters at the right.
        std::string line = std::string(static_cast<size_t>(r * 5), 'a' + static_cast<char>(r)) + " SET PATH=C:\\DOS;C:\\UTIL";
        line += r % 3 ? std::string(70, '-') : "";
        line = line.size() > static_cast<size_t>(offset) ? line.substr(static_cast<size_t>(offset)) : "";
        // Put writes no further than its text, so the text columns are blanked first; otherwise
        // the end of the editor's own line would show behind a shorter one. The first and last
        // column keep the frame and the scroll bar.
        Put(f, r, 1, std::string(kCols - 2, ' '), 0x1E);
        Put(f, r, 1, line.substr(0, std::min<size_t>(line.size(), kCols - 2)), 0x1E);
    }
    Put(f, kRows - 1, 1, "Col " + std::to_string(offset), 0x34);
    return f;
}

TEST(ScreenPresenter, AViewShiftedAColumnCostsLittle) {
    // Typing at the end of a long line and deleting back: the text columns
    // move a column at a time, the frame stays.
    std::vector<Frame> frames;
    for (int offset : {0, 1, 2, 3, 4, 5, 4, 3, 2, 1}) frames.push_back(Shifted(offset));
    for (const Flavour& f : kFlavours) {
        SCOPED_TRACE(f.name);
        std::vector<size_t> sizes;
        Replay(f, frames, &sizes);
        // Deleting or inserting a column across the rows at once: one
        // sequence where the others edit each row (161 bytes here).
        if (f.columnEdits) {
            // Frame 3 goes from offset 2 to 3, a deletion, and frame 8 from 3 back to 2, an
            // insertion.
            EXPECT_LT(sizes[3], 120u);
            EXPECT_LT(sizes[8], 120u);
        }
        // Far less than the rows' text drawn again (about 1,500 bytes).
        if (f.termCols == kCols && f.bce) {
            EXPECT_LT(sizes[3], 500u);
            EXPECT_LT(sizes[8], 500u);
        }
    }
}

TEST(ScreenPresenter, TypingAtAWideLinesEdgeKeepsTheMargins) {
    // The cursor at the view's right edge on row 9; each key shifts the view
    // a column and changes the status. The margins stay set from one key to
    // the next; any other drawing sets the whole width first.
    std::vector<Frame> frames;
    std::vector<std::pair<int, int>> cursors;
    for (int offset = 0; offset <= 8; ++offset) {
        Frame f = Editor(0, 4);
        for (int r = 1; r < kRows - 1; ++r) {
            std::string line = "REM " + std::to_string(r) + " LH C:\\DRIVERS\\TSR" + std::to_string(r * 7) + ".EXE /Q";
            // The line is 77 + offset characters long and loses offset of them at the left, so 77
            // remain at each key: at offset 3, 80 - 3. On 80 columns they fill columns 1 to 77,
            // with the cursor just after at 78.
            if (r == 9) line = std::string(60, '=') + std::string(static_cast<size_t>(offset + 17), 'K');
            Put(f, r, 1, std::string(kCols - 2, ' '), 0x1E);
            // The start given to substr must not exceed the length, or it throws. The shortest row
            // has 31 characters and the offset stops at 8.
            Put(f, r, 1, line.substr(static_cast<size_t>(offset), kCols - 3), 0x1E);
        }
        // Adding 100 keeps the number at three digits, so just the last digit changes from key to
        // key.
        Put(f, kRows - 1, 1, "Col " + std::to_string(100 + offset), 0x14);
        frames.push_back(f);
        cursors.emplace_back(9, kCols - 2);
    }
    // A change on another row with the cursor beside it, which is not a shift of the view. It is
    // the last frame and serves the check on outs.back().
    Frame other = frames.back();
    Put(other, 3, 10, "x", 0x1E);
    frames.push_back(other);
    cursors.emplace_back(3, 11);
    for (const Flavour& f : kFlavours) {
        SCOPED_TRACE(f.name);
        std::vector<size_t> sizes;
        std::vector<std::string> outs;
        Replay(f, frames, &sizes, &cursors, &outs);
        if (!f.columnEdits) continue;
        // The first shifts may set the margins up, so the limit starts at frame 3. The last frame,
        // the other drawing, is left out.
        for (size_t n = 3; n + 1 < frames.size(); ++n) {
            EXPECT_LE(sizes[n], 30u) << "key " << n << " " << ::testing::PrintToString(outs[n]);
            EXPECT_EQ(outs[n].find("\x1b[2;"), std::string::npos) << "margins set again, key " << n;
        }
        // rfind with position 0 tests whether the output begins with the string: the full width
        // must come back before anything else is drawn.
        EXPECT_EQ(outs.back().rfind(lrmargins::kWholeWidth, 0), 0u) << "the margins held after another drawing";
    }
    // The way out sets them back too, as the mode goes off.
    ScreenPresenter p(Caps(kFlavours[0]), Glyphs(kFlavours[0]));
    p.reset(kRows, kCols);
    std::string out;
    for (size_t n = 0; n < 4; ++n) p.draw(frames[n], out, cursors[n].first, cursors[n].second);
    // The bytes of the four draws are thrown away, so that the search below sees only what
    // releaseRegion adds.
    out.clear();
    p.releaseRegion(out, kRows);
    EXPECT_NE(out.find(lrmargins::kModeOff), std::string::npos) << out;
}

TEST(ScreenPresenter, EndAndHomeShiftTheWholeView) {
    // The view jumps 42 columns to a long line's end and back: the text of
    // every row moves, short rows empty; only what comes into view is new.
    auto view = [](int offset) {
        Frame f = Editor(0, 4);
        for (int r = 1; r < kRows - 1; ++r) {
            std::string line = "REM " + std::to_string(r) + " LH C:\\DRIVERS\\TSR.EXE /Q";
            // Only rows 1, 5, 9 and so on are long enough to reach past column 42; row 9, where
            // the cursor is, has 30 + 53 = 83 characters. The step of 7 through 39 characters
            // avoids runs of one character, which could be drawn more cheaply.
            if (r % 4 == 1)
                for (int i = 0; i < 44 + r; ++i) line += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/.;"[(i * 7 + r) % 39];
            Put(f, r, 1, std::string(kCols - 2, ' '), 0x1E);
            // Rows no longer than the offset stay blank, and substr is not called with a start
            // beyond the end.
            if (line.size() > static_cast<size_t>(offset))
                Put(f, r, 1, line.substr(static_cast<size_t>(offset), kCols - 2), 0x1E);
        }
        Put(f, kRows - 1, 1, "Col " + std::to_string(offset + 78), 0x14);
        return f;
    };
    const std::vector<Frame> frames = {view(0), view(42), view(0)};
    const std::vector<std::pair<int, int>> cursors = {{9, 1}, {9, kCols - 2}, {9, 1}};
    std::vector<size_t> without;
    // The same frames without margins give the measure, so the limits below are relative and
    // follow changes to the frames.
    Replay(kFlavours[2], frames, &without, &cursors);
    for (const Flavour& f : kFlavours) {
        SCOPED_TRACE(f.name);
        std::vector<size_t> sizes;
        Replay(f, frames, &sizes, &cursors);
        // One deletion of 42 columns, then the new text alone; Home brings
        // every row's first 42 columns back, no cheaper than without margins.
        if (f.columnEdits) {
            EXPECT_LT(sizes[1], without[1] / 2);
            EXPECT_LE(sizes[2], without[2]);
        }
    }
}

TEST(ScreenPresenter, AShortFrameDrawsNothing) {
    const Flavour& fl = kFlavours[0];
    ScreenPresenter p(Caps(fl), Glyphs(fl));
    p.reset(kRows, kCols);
    // One byte less than a full frame, so the last cell has a character but no attribute. The draw
    // has to give up before it writes anything, not stop part of the way through.
    const std::vector<uint8_t> part(static_cast<size_t>(kRows * kCols * 2 - 1), 'x');
    std::string out;
    p.draw(part, out);
    EXPECT_EQ(out, "");
}
