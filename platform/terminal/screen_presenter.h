// The bytes that bring a terminal from what it shows to a new 80 x 25 frame
// of character cells: only the cells that differ, the cheapest cursor motion
// to each run of them, one style change naming only what changed, erasing
// for runs of blanks, and the terminal's own scrolling where rows moved.
// It knows nothing of terminfo: the caller gives it the strings.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/terminal/text_style.h"

// The terminal's control strings (padding removed). An empty string or
// function is a capability the terminal lacks. Rows and columns count from 0.
struct TerminalCaps {
    using Param1 = std::function<std::string(int)>;
    using Param2 = std::function<std::string(int, int)>;

    bool autoMargins = true;      // writing the last column wraps
    bool wrapGlitch = true;       // ... but only at the next character
    bool eraseInColour = false;   // erased cells take the current background
    bool moveInStyle = true;      // the cursor may move with attributes on
    bool leftRightMargins = false;   // left and right margins (mode 69) work
    bool columnEdits = false;        // ... and columns are deleted and inserted across the region

    Param2 cup;                   // row, column
    Param1 hpa, vpa, cuf, cub, cuu, cud, ech, indn, rin, dch, ich;
    Param2 csr;                   // top and bottom row of the scroll region
    std::string cr, cuf1, cub1, cuu1, ind, ri, el, clear, enacs, rmam, smam;
    // A tab, and a tab stop set at the cursor: where both are given, the
    // presenter sets a stop at kTabColumn, which whoever ends the drawing clears.
    std::string ht, hts;

    std::string sgr0, bold, blink, underline, reverse;
    Param1 setaf, setab;          // ANSI colour numbers
    std::string smacs, rmacs;
};

// Left and right margins, which terminfo does not describe: while DEC mode
// 69 is on, CSI left;right s sets them, and CSI s without columns sets the
// whole width (with the mode off, the same bytes save the cursor).
namespace lrmargins {
inline constexpr const char* kModeOn = "\x1b[?69h";
inline constexpr const char* kModeOff = "\x1b[?69l";
inline constexpr const char* kAskMode = "\x1b[?69$p";   // the answer comes with the input
inline constexpr const char* kWholeWidth = "\x1b[s";
// The device class (primary device attributes); the VT420 class and later
// delete and insert columns within the margins.
inline constexpr const char* kAskClass = "\x1b[c";
inline constexpr int kColumnEditsClass = 64;
// Columns deleted (n > 0) or inserted (n < 0) at the cursor.
inline std::string ColumnEdit(int n) {
    const int m = n < 0 ? -n : n;
    return "\x1b[" + (m == 1 ? std::string() : std::to_string(m)) + (n > 0 ? "'~" : "'}");
}
// At the right margin a forward index, at the left one a back index, moves
// the columns within the margins as a deletion or insertion at the other does.
inline constexpr const char* kForwardIndex = "\x1b" "9";
inline constexpr const char* kBackIndex = "\x1b" "6";
// Columns counted from 0.
inline std::string Columns(int left, int right) {
    return "\x1b[" + std::to_string(left + 1) + ";" + std::to_string(right + 1) + "s";
}
}  // namespace lrmargins

// How a cell is drawn: colours -1 (the terminal's own) or ANSI numbers.
struct PresenterStyle {
    int fg = -1, bg = -1;
    bool bold = false, blink = false, underline = false, reverse = false;
    bool operator==(const PresenterStyle&) const = default;
};

// What each of the 256 character bytes and attribute bytes turns into.
struct PresenterGlyphs {
    std::array<std::string, 256> bytes;   // the character's bytes
    std::array<bool, 256> alternate{};     // drawn in the line-drawing set
    std::array<PresenterStyle, 256> style;
    std::array<bool, 256> invisible{};     // the attribute shows a blank
};

// Fills in the style and visibility of every attribute byte, as the
// attribute shows at this colour depth (monochrome: the terminal's colours).
void SetAttributeStyles(PresenterGlyphs& glyphs, ColourDepth depth);

class ScreenPresenter {
public:
    static constexpr int kRows = 25, kCols = 80;
    // The column a tab from the first reaches: where framed text begins.
    static constexpr int kTabColumn = 1;

    ScreenPresenter(TerminalCaps caps, PresenterGlyphs glyphs);

    // The terminal's size. Nothing on it is known: the next frame clears it.
    void reset(int termRows, int termCols);
    // The terminal answered that it has left and right margins.
    void setLeftRightMargins(bool on) { caps_.leftRightMargins = on; }
    // Its class is of the VT420 family or later.
    void setColumnEdits(bool on) { caps_.columnEdits = on; }
    bool leftRightMargins() const { return caps_.leftRightMargins; }

    // Appends the bytes for `frame`: kRows x kCols pairs of character and
    // attribute bytes, row by row. A shorter frame draws nothing. The
    // cursor's row and column after it (-1: not shown) order the drawing.
    void draw(std::span<const uint8_t> frame, std::string& out, int cursorRow = -1, int cursorCol = -1);
    // Appends the bytes that put the cursor at row, col.
    void placeCursor(int row, int col, std::string& out);
    // Appends what gives the terminal back its whole screen as the scroll
    // region and its margins; `termRows` is the terminal's height now,
    // which may be less than at the last reset.
    void releaseRegion(std::string& out, int termRows);

private:
    enum : uint32_t { kKnown = 0, kErased = 1u << 24, kUnknown = 2u << 24, kNever = 0xFFu << 24 };

    struct Sgr {
        PresenterStyle style;
        bool known = false;
    };
    // Everything the terminal's state is believed to be.
    struct State {
        std::vector<uint32_t> cells;   // kKnown | style << 8 | glyph; kErased | background
        int row = -1, col = -1;        // cursor; -1: unknown
        bool pending = false;          // at the last column, the wrap still to come
        Sgr sgr;
        int alternate = -1;            // line-drawing set on (1), off (0), unknown
        int top = 0, bottom = 0;       // scroll region
        bool regionKnown = true;
        bool marginMode = false;       // mode 69 set
        bool insideMargins = false;    // left and right margins set, the cursor within them
        int leftMargin = 0;            // ... the left one
        bool wrapOff = false;          // automatic margins switched off by us
        // Left and right margins kept set after a column shift, for the next
        // one (-1: none; every other drawing sets the whole width first).
        int heldLeft = -1, heldRight = -1;
    };
    struct Scroll {
        int top = 0, bottom = 0, left = 0, right = 0, shift = 0;   // shift > 0: rows move up
    };
    // A row whose cells from `left` to `right` move k columns: k > 0 left, k < 0 right.
    struct Shift {
        int r, k, left, right;
    };

    TerminalCaps caps_;
    PresenterGlyphs glyphs_;
    std::array<uint16_t, 256> styleKey_{};
    std::vector<PresenterStyle> styles_;   // by style key
    std::vector<uint8_t> plain_;           // by style key: no underline, no reverse
    std::array<bool, 256> blank_{};        // the character shows as a blank
    bool ansiSgr_ = false;                // every style string is one CSI ... m
    std::array<std::string, 16> fgParam_, bgParam_;
    std::string boldParam_, blinkParam_, underlineParam_, reverseParam_;
    bool usesAlternate_ = false;
    int termRows_ = kRows, termCols_ = kCols;
    bool screenKnown_ = false;
    bool tabStop_ = false;                 // a tab stop at kTabColumn is set
    State st_;
    std::vector<uint32_t> want_;           // the frame as cells
    std::vector<uint32_t> wantErased_;     // the erased cell that looks the same, or kNever
    int aimRow_ = -1, aimCol_ = -1;        // the cursor after the frame
    std::vector<Shift> shifts_;            // rows moved sideways in the frame, as found for the terminal now

    // The steps of a frame: the wanted cells, a cleared screen where nothing
    // is known, then the cells drawn with rows moved sideways or scrolled.
    void takeFrame(std::span<const uint8_t> frame);
    void clearScreen(std::string& out);
    void drawShifted(bool cleared, std::string& out);
    void drawScrolled(const std::vector<Scroll>& scrolls, std::string& out);
    // The cells still unlike the frame (`drawnOnly`: of those, the ones no erasing gives).
    int cellsLeft(const State& s, bool drawnOnly) const;
    uint32_t wanted(const uint8_t* frame, int i) const;
    bool erasable(uint32_t cell) const;
    bool same(const State& s, int i) const;
    static uint32_t erasedCell(int bg) { return kErased | static_cast<uint32_t>(bg + 1); }

    bool wraps(const State& s) const { return caps_.autoMargins && !s.wrapOff; }
    // Draws the cells that differ in the rows `rows` selects (all: null).
    void encode(State& s, std::string& out, const std::array<bool, kRows>* rows = nullptr) const;
    void encodeInOrder(State& s, std::string& out, const std::array<bool, kRows>* rows, bool aimedLast) const;
    void encodeRow(State& s, int r, int from, int to, std::string& out) const;
    // `from`: the wanted cell written there (-1: its own).
    void writeCell(State& s, int r, int c, std::string& out, int from = -1) const;
    // The whole width as the margins again, where some are held.
    void releaseHeld(State& s, std::string& out) const;
    // Left and right margins set (the mode switched on first), which homes the cursor.
    void setMargins(State& s, int left, int right, std::string& out) const;
    // Horizontal moves as the margins held allow; none: no way.
    std::optional<std::string> sideways(const State& s, int from, int to) const;
    void moveTo(State& s, int r, int c, std::string& out) const;
    // The cheapest way from the cursor to row, col; `rewrite`: by writing
    // the cells in between again.
    std::string motion(const State& s, int r, int c, bool* rewrite) const;
    // None: no way. Inside margins a carriage return goes to `leftMargin`.
    std::optional<std::string> horizontal(int from, int to, bool insideMargins, int leftMargin = -1) const;
    std::string styleString(const State& s, const PresenterStyle& want, bool* reset) const;
    void setStyle(State& s, const PresenterStyle& want, std::string& out) const;
    void setRegion(State& s, int top, int bottom, std::string& out) const;

    // The scrolls worth trying for the wanted frame, the most likely first.
    std::vector<Scroll> scrollCandidates() const;
    // Its steps, over the cells as they are and as they are wanted (blanks
    // by their background alone), the rows that change and the wanted rows
    // blank across the middle columns.
    struct ScrollView {
        std::vector<uint32_t> have, want;
        std::array<bool, kRows> changed{}, blank{};
    };
    ScrollView scrollView() const;
    std::vector<int> likelyShifts(const ScrollView& v, bool canUp, bool canDown) const;
    std::optional<Scroll> bestBlock(const ScrollView& v, int shift) const;
    void trimStillColumns(Scroll& sc) const;
    void applyScroll(State& s, const Scroll& sc, std::string& out) const;
    // The rows of shifts_, moved so by deleting or inserting characters
    // (inside left and right margins where the terminal has them); false if
    // none did.
    bool applyShifts(State& s, std::string& out, bool margins) const;
    std::vector<Shift> rowShifts(const State& s) const;
    // The shift of more than a column that most changed rows show; 0: none.
    int likelyColumnShift(const State& s) const;
    // Of `shifts` (not empty): the one most rows share, and the widest right end of those.
    static const Shift* leadShift(const std::vector<Shift>& shifts, int& right);
    // The columns moved for the rows of the scroll region at once (within
    // margins, a terminal that deletes and inserts columns); `ownRegion`:
    // the region set to those rows even where the region as it is holds them.
    // `preWrite`: the cell the cursor is on first gets what the shift brings
    // to its neighbour.
    // `regionTop`, `regionBottom`: where given, the rows it moved.
    bool applyColumnShift(State& s, std::string& out, bool ownRegion, bool preWrite = false, int* regionTop = nullptr,
                          int* regionBottom = nullptr) const;
};
