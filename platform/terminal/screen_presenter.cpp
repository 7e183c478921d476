#include "platform/terminal/screen_presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

void SetAttributeStyles(PresenterGlyphs& glyphs, ColourDepth depth) {
    for (size_t a = 0; a < 256; ++a) {
        const CellStyle st = StyleForAttribute(static_cast<uint8_t>(a), depth);
        PresenterStyle& p = glyphs.style[a];
        if (depth != ColourDepth::Mono) {
            p.fg = st.fg;
            p.bg = st.bg;
        }
        p.bold = st.bold;
        p.blink = st.blink;
        p.underline = st.underline;
        p.reverse = st.reverse;
        glyphs.invisible[a] = st.invisible;
    }
}

namespace {

constexpr int kMiddleFrom = 8, kMiddleTo = 72;   // columns every scrolled block must span
constexpr int kMinChangedRows = 2;               // fewer changed rows never make a scroll worth it
constexpr size_t kShiftsTried = 3;               // the shifts with the most votes, at most
constexpr int kMinScrollGain = 8;                // cells a scroll must spare from drawing
constexpr uint64_t kHashStart = 1469598103934665603ull, kHashFactor = 1099511628211ull;   // FNV-1a
constexpr int kRepeatMax = 4;                    // single-step moves repeated at most this often
constexpr int kRewriteMax = 8;                   // cells rewritten at most in place of a move
constexpr size_t kOrderMax = 64;                 // runs all weighed for the cheapest next, at most; of more ...
constexpr size_t kOrderWindow = 4;               // ... these next in reading order from the cursor's row
constexpr int kJoinMax = 2;                      // cells alike between two runs of a row that join them
constexpr int kFarShiftText = 16;                // characters a row's far shift must bring, without margins

// The parameters of a string that is one CSI ... m sequence; empty if it is not one.
std::string SgrParams(const std::string& s) {
    if (s.size() < 4 || s.compare(0, 2, "\x1b[") != 0 || s.back() != 'm') return {};
    std::string p = s.substr(2, s.size() - 3);
    for (char c : p)
        if (!((c >= '0' && c <= '9') || c == ';')) return {};
    return p;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Keeps the shorter way.
void Keep(std::string& best, bool& have, std::string candidate) {
    if (!have || candidate.size() < best.size()) {
        best = std::move(candidate);
        have = true;
    }
}

// Keeps the shorter of the relative moves from column `from` to `to`.
void KeepColumnSteps(const TerminalCaps& caps, int from, int to, std::string& best, bool& have) {
    if (to > from) {
        if (caps.cuf) Keep(best, have, caps.cuf(to - from));
        if (!caps.cuf1.empty() && to - from <= kRepeatMax) Keep(best, have, Repeat(caps.cuf1, to - from));
    } else {
        if (caps.cub) Keep(best, have, caps.cub(from - to));
        if (!caps.cub1.empty() && from - to <= kRepeatMax) Keep(best, have, Repeat(caps.cub1, from - to));
    }
}

// The same string again without asking the terminal description: the
// results for small arguments are kept, in slots of 16 bytes (a longer one
// is made each time).
class Kept {
public:
    explicit Kept(size_t slots) : slots_(slots) {}
    template <typename F>
    std::string get(size_t slot, F make) {
        if (slot >= slots_) return make();
        if (bytes_.empty()) bytes_.resize(slots_ * kSlot);
        char* at = &bytes_[slot * kSlot];
        if (at[0] != 0) return std::string(at + 1, static_cast<size_t>(at[0]));
        std::string s = make();
        if (!s.empty() && s.size() < kSlot) {
            at[0] = static_cast<char>(s.size());
            s.copy(at + 1, s.size());
        }
        return s;
    }

private:
    static constexpr size_t kSlot = 16;
    size_t slots_;
    std::vector<char> bytes_;
};

TerminalCaps::Param1 Remembered(TerminalCaps::Param1 f) {
    if (!f) return f;
    auto kept = std::make_shared<Kept>(ScreenPresenter::kCols + 1);
    return [f, kept](int n) { return kept->get(static_cast<size_t>(n), [&] { return f(n); }); };
}

TerminalCaps::Param2 Remembered(TerminalCaps::Param2 f, int rows, int cols) {
    if (!f) return f;
    auto kept = std::make_shared<Kept>(static_cast<size_t>(rows * cols));
    return [f, kept, rows, cols](int a, int b) {
        const bool inside = a >= 0 && a < rows && b >= 0 && b < cols;
        return kept->get(inside ? static_cast<size_t>(a * cols + b) : SIZE_MAX, [&] { return f(a, b); });
    };
}

}  // namespace

ScreenPresenter::ScreenPresenter(TerminalCaps caps, PresenterGlyphs glyphs)
    : caps_(std::move(caps)), glyphs_(std::move(glyphs)) {
    for (TerminalCaps::Param1* f : {&caps_.hpa, &caps_.vpa, &caps_.cuf, &caps_.cub, &caps_.cuu, &caps_.cud,
                                    &caps_.ech, &caps_.indn, &caps_.rin, &caps_.dch, &caps_.ich})
        *f = Remembered(std::move(*f));
    caps_.cup = Remembered(std::move(caps_.cup), kRows, kCols);
    for (int a = 0; a < 256; ++a) {
        const PresenterStyle& s = glyphs_.style[a];
        auto it = std::find(styles_.begin(), styles_.end(), s);
        if (it == styles_.end()) it = styles_.insert(styles_.end(), s);
        styleKey_[a] = static_cast<uint16_t>(it - styles_.begin());
    }
    for (int ch = 0; ch < 256; ++ch) {
        usesAlternate_ = usesAlternate_ || glyphs_.alternate[static_cast<size_t>(ch)];
        blank_[static_cast<size_t>(ch)] = glyphs_.bytes[static_cast<size_t>(ch)] == " ";
    }
    for (const PresenterStyle& st : styles_) plain_.push_back(!st.underline && !st.reverse);

    // One CSI ... m can carry every change at once when each string is one.
    bool ansi = caps_.sgr0.find("\x1b[m") != std::string::npos || caps_.sgr0.find("\x1b[0m") != std::string::npos;
    auto param = [&](const std::string& s, std::string& p) {
        if (s.empty()) return;
        p = SgrParams(s);
        if (p.empty()) ansi = false;
    };
    param(caps_.bold, boldParam_);
    param(caps_.blink, blinkParam_);
    param(caps_.underline, underlineParam_);
    param(caps_.reverse, reverseParam_);
    std::array<bool, 16> fgUsed{}, bgUsed{};
    for (const PresenterStyle& s : styles_) {
        if (s.fg >= 0 && s.fg < 16) fgUsed[static_cast<size_t>(s.fg)] = true;
        if (s.bg >= 0 && s.bg < 16) bgUsed[static_cast<size_t>(s.bg)] = true;
    }
    for (int n = 0; n < 16; ++n) {
        if (fgUsed[static_cast<size_t>(n)] && caps_.setaf) param(caps_.setaf(n), fgParam_[static_cast<size_t>(n)]);
        if (bgUsed[static_cast<size_t>(n)] && caps_.setab) param(caps_.setab(n), bgParam_[static_cast<size_t>(n)]);
    }
    ansiSgr_ = ansi;
    reset(kRows, kCols);
    st_.regionKnown = true;   // a terminal starts with its whole screen as the region
}

void ScreenPresenter::reset(int termRows, int termCols) {
    termRows_ = std::max(termRows, kRows);
    termCols_ = std::max(termCols, kCols);
    screenKnown_ = false;
    st_.cells.assign(static_cast<size_t>(kRows * kCols), kUnknown);
    st_.row = st_.col = -1;
    st_.pending = false;
    st_.sgr.known = false;
    st_.alternate = -1;
    st_.regionKnown = false;   // another program may have set one meanwhile
    st_.top = 0;
    st_.bottom = termRows_ - 1;
    // Margins held are set back by the clearing (mode 69 off).
    st_.marginMode = st_.heldLeft >= 0;
    st_.heldLeft = st_.heldRight = -1;
}

uint32_t ScreenPresenter::wanted(const uint8_t* frame, int i) const {
    const uint8_t ch = frame[2 * i], attr = frame[2 * i + 1];
    const uint8_t glyph = glyphs_.invisible[attr] ? ' ' : ch;
    return kKnown | static_cast<uint32_t>(styleKey_[attr]) << 8 | glyph;
}

bool ScreenPresenter::erasable(uint32_t cell) const {
    return (cell & 0xFF000000u) == kKnown && blank_[cell & 0xFF] && plain_[(cell >> 8) & 0xFFFF];
}

bool ScreenPresenter::same(const State& s, int i) const {
    const uint32_t have = s.cells[static_cast<size_t>(i)];
    return have == want_[static_cast<size_t>(i)] || have == wantErased_[static_cast<size_t>(i)];
}

void ScreenPresenter::draw(std::span<const uint8_t> frame, std::string& out, int cursorRow, int cursorCol) {
    if (frame.size() < static_cast<size_t>(kRows * kCols * 2)) return;   // not a whole frame
    aimRow_ = cursorCol >= 0 ? cursorRow : -1;
    aimCol_ = cursorCol;
    takeFrame(frame);
    const bool cleared = !screenKnown_;
    if (cleared) clearScreen(out);
    const std::vector<Scroll> scrolls = cleared ? std::vector<Scroll>() : scrollCandidates();
    if (scrolls.empty()) drawShifted(cleared, out);
    else drawScrolled(scrolls, out);
}

void ScreenPresenter::takeFrame(std::span<const uint8_t> frame) {
    want_.resize(static_cast<size_t>(kRows * kCols));
    wantErased_.resize(want_.size());
    for (size_t i = 0; i < want_.size(); ++i) {
        const uint32_t w = wanted(frame.data(), static_cast<int>(i));
        want_[i] = w;
        // A blank the terminal's erasing gives as well: what erased cells must hold.
        wantErased_[i] = erasable(w) ? erasedCell(styles_[(w >> 8) & 0xFFFF].bg) : kNever;
    }
}

void ScreenPresenter::clearScreen(std::string& out) {
    // Margins set back to the whole width; on a terminal that has them the
    // mode stays on, so that setting them later costs less.
    if (st_.marginMode) out += lrmargins::kModeOff;
    st_.marginMode = caps_.leftRightMargins;
    if (st_.marginMode) out += lrmargins::kModeOn;
    st_.heldLeft = st_.heldRight = -1;
    if (!st_.regionKnown && caps_.csr) out += caps_.csr(0, termRows_ - 1);
    st_.regionKnown = true;
    st_.top = 0;
    st_.bottom = termRows_ - 1;
    out += caps_.sgr0;
    out += caps_.clear;
    if (usesAlternate_) out += caps_.enacs;
    // Without automatic margins the last column is drawn like any other
    // and leaves the cursor where it is known.
    st_.wrapOff = caps_.autoMargins && !caps_.rmam.empty() && !caps_.smam.empty();
    if (st_.wrapOff) out += caps_.rmam;
    st_.cells.assign(static_cast<size_t>(kRows * kCols), erasedCell(-1));
    st_.row = st_.col = -1;
    // A tab from the first column then steps over a frame's column.
    tabStop_ = !caps_.ht.empty() && !caps_.hts.empty();
    if (tabStop_) {
        out += caps_.cup(0, kTabColumn) + caps_.hts;
        st_.row = 0;
        st_.col = kTabColumn;
    }
    st_.pending = false;
    st_.sgr = {PresenterStyle{}, true};
    st_.alternate = -1;
    screenKnown_ = true;
}

void ScreenPresenter::drawShifted(bool cleared, std::string& out) {
    // Rows moved sideways: within margins, or a deletion and an insertion
    // per row; whichever comes out shortest, if shorter.
    // Only whole columns shifted again keep the margins held.
    State plain = st_;
    std::string bestOut;
    releaseHeld(plain, bestOut);
    encode(plain, bestOut);
    State best = std::move(plain);
    // Per row without margins, per row within them, or whole columns (the
    // region as it is or its own, the cursor's cell written first or not).
    // The rows' sideways moves, found once for every way of making them.
    shifts_ = cleared ? std::vector<Shift>() : rowShifts(st_);
    const bool anyShift = !shifts_.empty();
    auto keep = [&](State& shifted, std::string& o) {
        encode(shifted, o);
        if (o.size() < bestOut.size()) {
            best = std::move(shifted);
            bestOut = std::move(o);
        }
    };
    for (int way = 0; way < 5 && anyShift; ++way) {
        if (way > 0 && !caps_.leftRightMargins) break;
        State shifted = st_;
        std::string o;
        if (way < 2) releaseHeld(shifted, o);
        int top = 0, bottom = kRows - 1;
        if (!(way < 2 ? applyShifts(shifted, o, way == 1) : applyColumnShift(shifted, o, way == 3, way == 4, &top, &bottom)))
            continue;
        keep(shifted, o);
        // The rows a far column shift leaves alone may be drawn before it.
        if (way != 3 || std::none_of(shifts_.begin(), shifts_.end(), [](const Shift& sh) { return std::abs(sh.k) > 1; }))
            continue;
        std::array<bool, kRows> outside{};
        bool any = false;
        for (int r = 0; r < kRows; ++r) {
            outside[static_cast<size_t>(r)] = r < top || r > bottom;
            for (int c = 0; c < kCols && outside[static_cast<size_t>(r)] && !any; ++c) any = !same(st_, r * kCols + c);
        }
        if (!any) continue;
        State first = st_;
        std::string o2;
        encode(first, o2, &outside);
        if (applyColumnShift(first, o2, true)) keep(first, o2);
    }
    st_ = std::move(best);
    out += bestOut;
}

int ScreenPresenter::cellsLeft(const State& s, bool drawnOnly) const {
    int n = 0;
    for (int i = 0; i < kRows * kCols; ++i)
        n += !same(s, i) && !(drawnOnly && wantErased_[static_cast<size_t>(i)] != kNever);
    return n;
}

void ScreenPresenter::drawScrolled(const std::vector<Scroll>& scrolls, std::string& out) {
    releaseHeld(st_, out);
    // The scroll that leaves the fewest cells to draw, if it comes out
    // shorter than drawing without it: every cell that differs and cannot
    // be erased costs at least a byte.
    const Scroll* chosen = nullptr;
    int fewest = -1;
    for (const Scroll& sc : scrolls) {
        State s = st_;
        std::string o;
        applyScroll(s, sc, o);
        const int n = cellsLeft(s, false);
        if (fewest < 0 || n < fewest) {
            fewest = n;
            chosen = &sc;
        }
    }
    // The rows the scroll leaves alone may be drawn before it or after it.
    State best;
    std::string bestOut;
    for (bool outsideFirst : {false, true}) {
        State s = st_;
        std::string o;
        if (outsideFirst) {
            std::array<bool, kRows> outside{};
            bool any = false;
            for (int r = 0; r < kRows; ++r) {
                outside[static_cast<size_t>(r)] = r < chosen->top || r > chosen->bottom;
                for (int c = 0; c < kCols && outside[static_cast<size_t>(r)] && !any; ++c) any = !same(s, r * kCols + c);
            }
            if (!any) break;
            encode(s, o, &outside);
        }
        applyScroll(s, *chosen, o);
        encode(s, o);
        if (!outsideFirst || o.size() < bestOut.size()) {
            best = std::move(s);
            bestOut = std::move(o);
        }
    }
    if (bestOut.size() >= static_cast<size_t>(cellsLeft(st_, true))) {
        State plain = st_;
        std::string o;
        encode(plain, o);
        if (o.size() <= bestOut.size()) {
            st_ = std::move(plain);
            out += o;
            return;
        }
    }
    st_ = std::move(best);
    out += bestOut;
}

void ScreenPresenter::placeCursor(int row, int col, std::string& out) { moveTo(st_, row, col, out); }

void ScreenPresenter::releaseRegion(std::string& out, int termRows) {
    if (st_.marginMode) out += lrmargins::kModeOff;
    st_.marginMode = false;
    st_.heldLeft = st_.heldRight = -1;
    if (termRows >= 1 && caps_.csr && !(st_.regionKnown && st_.top == 0 && st_.bottom == termRows - 1))
        setRegion(st_, 0, termRows - 1, out);
    if (st_.wrapOff) out += caps_.smam;
    st_.wrapOff = false;
}

void ScreenPresenter::encode(State& s, std::string& out, const std::array<bool, kRows>* rows) const {
    if (aimRow_ < 0) {
        encodeInOrder(s, out, rows, false);
        return;
    }
    // The cursor's own row drawn last, or not, whichever ends with the
    // cursor in place in fewer bytes.
    State first = s, last = s;
    std::string a, b;
    encodeInOrder(first, a, rows, false);
    encodeInOrder(last, b, rows, true);
    if (b.size() + motion(last, aimRow_, aimCol_, nullptr).size() < a.size() + motion(first, aimRow_, aimCol_, nullptr).size()) {
        s = std::move(last);
        out += b;
    } else {
        s = std::move(first);
        out += a;
    }
}

void ScreenPresenter::encodeInOrder(State& s, std::string& out, const std::array<bool, kRows>* rows, bool aimedLast) const {
    // The runs of cells that differ, drawn in turn from the one the cursor
    // and the current style reach most cheaply (a tie: the first in reading
    // order).
    struct Run {
        int r, from, to;
    };
    std::vector<Run> runs;
    for (int r = 0; r < kRows; ++r) {
        if (rows && !(*rows)[static_cast<size_t>(r)]) continue;
        for (int c = 0; c < kCols;) {
            if (same(s, r * kCols + c)) {
                ++c;
                continue;
            }
            const int from = c;
            while (c < kCols && !same(s, r * kCols + c)) ++c;
            // A few cells alike between two runs join them: the cursor steps over them.
            if (!runs.empty() && runs.back().r == r && from - runs.back().to - 1 <= kJoinMax)
                runs.back().to = c - 1;
            else
                runs.push_back({r, from, c - 1});
        }
    }
    std::vector<bool> done(runs.size());
    for (;;) {
        // The cursor's own row comes last: the cursor ends near it. Of many
        // runs, those next in reading order from the cursor's row are weighed.
        size_t pick = runs.size(), cheapest = SIZE_MAX;
        bool pickAimed = true;
        size_t start = 0;
        if (runs.size() > kOrderMax)
            while (start < runs.size() && runs[start].r < s.row) ++start;
        size_t weighed = 0;
        for (size_t k = 0; k < runs.size() && weighed < kOrderWindow; ++k) {
            const size_t i = runs.size() > kOrderMax ? (start + k) % runs.size() : k;
            if (done[i]) continue;
            const Run& run = runs[i];
            const bool aimed = aimedLast && run.r == aimRow_;
            int c = run.from;
            while (c <= run.to && same(s, run.r * kCols + c)) ++c;
            if (c > run.to) {
                done[i] = true;
                continue;
            }
            if (runs.size() > kOrderMax) ++weighed;
            const uint32_t w = want_[static_cast<size_t>(run.r * kCols + c)];
            const size_t cost = motion(s, run.r, c, nullptr).size() + styleString(s, styles_[(w >> 8) & 0xFFFF], nullptr).size();
            if ((pickAimed && !aimed) || (aimed == pickAimed && cost < cheapest)) {
                cheapest = cost;
                pick = i;
                pickAimed = aimed;
            }
        }
        if (pick == runs.size()) return;
        encodeRow(s, runs[pick].r, runs[pick].from, runs[pick].to, out);
        done[pick] = true;
    }
}

void ScreenPresenter::encodeRow(State& s, int r, int from, int to, std::string& out) const {
    const int base = r * kCols;
    int c = from;
    while (c <= to) {
        if (same(s, base + c)) {
            ++c;
            continue;
        }
        const uint32_t w = want_[static_cast<size_t>(base + c)];
        const PresenterStyle& ws = styles_[(w >> 8) & 0xFFFF];
        if (erasable(w) && (caps_.eraseInColour || ws.bg < 0) && (caps_.ech || !caps_.el.empty())) {
            // A run of blanks on one background: erased rather than written
            // where that is shorter.
            int end = c, last = c;
            while (end < kCols) {
                const uint32_t x = want_[static_cast<size_t>(base + end)];
                if (!erasable(x) || styles_[(x >> 8) & 0xFFFF].bg != ws.bg) break;
                if (!same(s, base + end)) last = end;
                ++end;
            }
            bool more = false;
            for (int x = end; x < kCols && !more; ++x) more = !same(s, base + x);
            const int n = last - c + 1;
            std::string erase;
            if (end == kCols && termCols_ == kCols && !caps_.el.empty()) erase = caps_.el;
            if (caps_.ech) {
                std::string e = caps_.ech(n);
                if (erase.empty() || e.size() < erase.size()) erase = std::move(e);
            }
            const size_t cost = erase.size() + (more ? 4 : 0);
            if (!erase.empty() && cost < static_cast<size_t>(n)) {
                moveTo(s, r, c, out);
                if (!s.sgr.known || s.sgr.style.bg != ws.bg || s.sgr.style.reverse) setStyle(s, ws, out);
                out += erase;
                const int to = erase == caps_.el ? kCols : c + n;
                for (int x = c; x < to; ++x) s.cells[static_cast<size_t>(base + x)] = erasedCell(ws.bg);
                c = to;
                continue;
            }
        }
        // A terminal that wraps at once scrolls its region from the region's
        // last cell: without a way to stop wrapping, the region goes first.
        if (c == termCols_ - 1 && wraps(s) && !caps_.wrapGlitch && caps_.rmam.empty() &&
            r == s.bottom && r != termRows_ - 1 && caps_.csr)
            setRegion(s, 0, termRows_ - 1, out);
        moveTo(s, r, c, out);
        writeCell(s, r, c, out);
        ++c;
    }
}

void ScreenPresenter::writeCell(State& s, int r, int c, std::string& out, int from) const {
    const size_t i = static_cast<size_t>(r * kCols + c);
    const uint32_t w = want_[from < 0 ? i : static_cast<size_t>(from)];
    const uint8_t glyph = w & 0xFF;
    const bool lastCol = c == termCols_ - 1;
    const bool regionFull = s.regionKnown && s.top == 0 && s.bottom == termRows_ - 1;
    // A terminal that wraps at once would scroll on the last column of the
    // bottom row: drawn there only with wrapping off.
    const bool guard = lastCol && wraps(s) && !caps_.wrapGlitch &&
                       (r == termRows_ - 1 || (!regionFull && r == s.bottom));
    if (guard && (caps_.rmam.empty() || caps_.smam.empty())) return;
    setStyle(s, styles_[(w >> 8) & 0xFFFF], out);
    if (usesAlternate_) {
        const int alt = glyphs_.alternate[glyph] ? 1 : 0;
        if (s.alternate != alt) {
            out += alt ? caps_.smacs : caps_.rmacs;
            s.alternate = alt;
        }
    }
    if (guard) out += caps_.rmam;
    out += glyphs_.bytes[glyph];
    if (guard) out += caps_.smam;
    s.cells[i] = w;
    if (guard) {
        s.row = s.col = -1;
    } else if (s.heldLeft >= 0 && c == s.heldRight) {
        // The right margin: the cursor stays there unless it wraps.
        if (wraps(s)) s.row = s.col = -1;
    } else if (c + 1 < termCols_) {
        s.col = c + 1;
    } else if (!wraps(s)) {
        s.col = c;
    } else if (caps_.wrapGlitch) {
        s.col = c;
        s.pending = true;
    } else {
        s.row = s.col = -1;
    }
}

void ScreenPresenter::setMargins(State& s, int left, int right, std::string& out) const {
    if (!s.marginMode) out += lrmargins::kModeOn;
    s.marginMode = true;
    out += lrmargins::Columns(left, right);
    s.row = s.col = -1;
    s.pending = false;
}

void ScreenPresenter::releaseHeld(State& s, std::string& out) const {
    if (s.heldLeft < 0) return;
    out += lrmargins::kWholeWidth;
    s.heldLeft = s.heldRight = -1;
    s.row = s.col = -1;   // setting margins homes the cursor
    s.pending = false;
}

std::optional<std::string> ScreenPresenter::sideways(const State& s, int from, int to) const {
    if (s.heldLeft < 0) return horizontal(from, to, s.insideMargins, s.leftMargin);
    if (from == to) return std::string();
    // Relative moves stop at the margins; a carriage return goes to the
    // left one from it or right of it.
    auto inside = [&](int x) { return x >= s.heldLeft && x <= s.heldRight; };
    std::string best;
    bool have = false;
    if (inside(from) && inside(to)) KeepColumnSteps(caps_, from, to, best, have);
    if (caps_.hpa) Keep(best, have, caps_.hpa(to));
    if (!caps_.cr.empty() && to == (from >= s.heldLeft ? s.heldLeft : 0)) Keep(best, have, caps_.cr);
    if (!have) return std::nullopt;
    return best;
}

std::optional<std::string> ScreenPresenter::horizontal(int from, int to, bool insideMargins, int leftMargin) const {
    if (from == to) return std::string();
    std::string best;
    bool have = false;
    KeepColumnSteps(caps_, from, to, best, have);
    if (caps_.hpa) Keep(best, have, caps_.hpa(to));
    // A carriage return goes to the left margin, not the first column, inside margins.
    if (!caps_.cr.empty() && insideMargins && to == leftMargin && leftMargin >= 0) Keep(best, have, caps_.cr);
    const bool tab = tabStop_ && to == kTabColumn && !insideMargins;
    if (tab && from == 0) Keep(best, have, caps_.ht);
    if (!caps_.cr.empty() && to < from && !insideMargins) {
        if (to == 0) Keep(best, have, caps_.cr);
        else if (caps_.cuf) Keep(best, have, caps_.cr + caps_.cuf(to));
        if (tab) Keep(best, have, caps_.cr + caps_.ht);
    }
    if (!have) return std::nullopt;
    return best;
}

void ScreenPresenter::moveTo(State& s, int r, int c, std::string& out) const {
    if (s.row == r && s.col == c && !s.pending) return;
    const PresenterStyle& cur = s.sgr.style;
    if (!caps_.moveInStyle && s.sgr.known && (cur.bold || cur.blink || cur.underline || cur.reverse)) {
        PresenterStyle plain = cur;
        plain.bold = plain.blink = plain.underline = plain.reverse = false;
        setStyle(s, plain, out);
    }
    bool rewrite = false;
    out += motion(s, r, c, &rewrite);
    if (rewrite)
        for (int x = s.col; x < c; ++x) s.cells[static_cast<size_t>(r * kCols + x)] = want_[static_cast<size_t>(r * kCols + x)];
    s.row = r;
    s.col = c;
    s.pending = false;
}

std::string ScreenPresenter::motion(const State& s, int r, int c, bool* rewrite) const {
    if (rewrite) *rewrite = false;
    if (s.row == r && s.col == c && !s.pending) return {};
    std::string best = caps_.cup(r, c);
    bool have = true;
    // A line feed from `row` that moves down a row and scrolls nothing.
    const bool lineFeed = caps_.ind == "\n" && s.regionKnown && s.row >= 0 && s.row != s.bottom && s.row < termRows_ - 1;
    // The start of the next row: carriage return, line feed.
    if (lineFeed && r == s.row + 1 && !caps_.cr.empty() && !s.insideMargins && s.heldLeft < 0) {
        const std::optional<std::string> h = horizontal(0, c, false);
        if (h) Keep(best, have, caps_.cr + "\n" + *h);
    }
    if (s.row >= 0 && s.col >= 0 && !s.pending) {
        const std::optional<std::string> h = sideways(s, s.col, c);
        if (s.row == r) {
            if (h) Keep(best, have, *h);
            // Rewriting the cells in between, when they look as wanted and
            // are drawn in the current style and character set.
            if (c > s.col && c - s.col <= kRewriteMax && s.sgr.known &&
                !(s.heldLeft >= 0 && s.col <= s.heldRight && c > s.heldRight)) {
                std::string w;
                bool ok = true;
                for (int x = s.col; x < c && ok; ++x) {
                    const int i = r * kCols + x;
                    const uint32_t cell = want_[static_cast<size_t>(i)];
                    const uint8_t g = cell & 0xFF;
                    ok = same(s, i) && styles_[(cell >> 8) & 0xFFFF] == s.sgr.style &&
                         (!usesAlternate_ || s.alternate == (glyphs_.alternate[g] ? 1 : 0));
                    if (ok) w += glyphs_.bytes[g];
                }
                if (ok && w.size() < best.size()) {
                    if (rewrite) *rewrite = true;
                    best = std::move(w);
                }
            }
        } else if (h) {
            // Relative moves stop at the scroll region's edge the cursor is within.
            const int n = std::abs(r - s.row);
            if (s.regionKnown && r < s.row && r >= (s.row >= s.top ? s.top : 0)) {
                if (caps_.cuu) Keep(best, have, caps_.cuu(n) + *h);
                if (!caps_.cuu1.empty() && n <= kRepeatMax) Keep(best, have, Repeat(caps_.cuu1, n) + *h);
                if (n == 1 && !caps_.ri.empty() && s.row != s.top && s.row > 0) Keep(best, have, caps_.ri + *h);
            } else if (s.regionKnown && r > s.row && r <= (s.row <= s.bottom ? s.bottom : termRows_ - 1)) {
                if (caps_.cud) Keep(best, have, caps_.cud(n) + *h);
                if (n == 1 && lineFeed) Keep(best, have, "\n" + *h);
            }
            if (caps_.vpa) Keep(best, have, caps_.vpa(r) + *h);
        }
    } else if (s.row >= 0 && s.pending && (s.row == r || caps_.vpa)) {
        // Waiting to wrap: only moves that set the column are sure.
        const std::string v = s.row == r ? std::string() : caps_.vpa(r);
        if (caps_.hpa) Keep(best, have, v + caps_.hpa(c));
        if (!caps_.cr.empty() && !s.insideMargins && s.heldLeft < 0) {
            const std::optional<std::string> h = horizontal(0, c, false);
            if (h) Keep(best, have, v + caps_.cr + *h);
        }
    }
    return best;
}

std::string ScreenPresenter::styleString(const State& s, const PresenterStyle& want, bool* reset) const {
    if (reset) *reset = false;
    if (s.sgr.known && s.sgr.style == want) return {};
    const PresenterStyle& cur = s.sgr.style;
    const bool fresh = !s.sgr.known || (cur.bold && !want.bold) || (cur.blink && !want.blink) ||
                       (cur.underline && !want.underline) || (cur.reverse && !want.reverse) ||
                       (cur.fg >= 0 && want.fg < 0) || (cur.bg >= 0 && want.bg < 0);
    const PresenterStyle from = fresh ? PresenterStyle{} : cur;
    std::string out;
    if (ansiSgr_) {
        std::string p = fresh ? "0" : "";
        auto add = [&](const std::string& x) {
            if (x.empty()) return;
            if (!p.empty()) p += ';';
            p += x;
        };
        if (want.bold && !from.bold) add(boldParam_);
        if (want.blink && !from.blink) add(blinkParam_);
        if (want.underline && !from.underline) add(underlineParam_);
        if (want.reverse && !from.reverse) add(reverseParam_);
        if (want.fg >= 0 && want.fg != from.fg) add(fgParam_[static_cast<size_t>(want.fg & 15)]);
        if (want.bg >= 0 && want.bg != from.bg) add(bgParam_[static_cast<size_t>(want.bg & 15)]);
        if (p == "0") out += "\x1b[m";
        else if (!p.empty()) out += "\x1b[" + p + "m";
    } else {
        if (fresh) {
            out += caps_.sgr0;
            if (reset) *reset = true;
        }
        if (want.bold && !from.bold) out += caps_.bold;
        if (want.blink && !from.blink) out += caps_.blink;
        if (want.underline && !from.underline) out += caps_.underline;
        if (want.reverse && !from.reverse) out += caps_.reverse;
        if (want.fg >= 0 && want.fg != from.fg && caps_.setaf) out += caps_.setaf(want.fg);
        if (want.bg >= 0 && want.bg != from.bg && caps_.setab) out += caps_.setab(want.bg);
    }
    return out;
}

void ScreenPresenter::setStyle(State& s, const PresenterStyle& want, std::string& out) const {
    if (s.sgr.known && s.sgr.style == want) return;
    bool reset = false;
    out += styleString(s, want, &reset);
    if (reset) s.alternate = -1;   // sgr0 may end the line-drawing set
    s.sgr = {want, true};
}

void ScreenPresenter::setRegion(State& s, int top, int bottom, std::string& out) const {
    if (s.regionKnown && s.top == top && s.bottom == bottom) return;
    out += caps_.csr(top, bottom);
    s.regionKnown = true;
    s.top = top;
    s.bottom = bottom;
    s.row = s.col = -1;   // setting the region homes the cursor on most terminals
    s.pending = false;
}

std::vector<ScreenPresenter::Scroll> ScreenPresenter::scrollCandidates() const {
    std::vector<Scroll> out;
    if (!caps_.csr) return out;
    const bool canUp = !caps_.ind.empty() || caps_.indn, canDown = !caps_.ri.empty() || caps_.rin;
    if (!canUp && !canDown) return out;
    const ScrollView v = scrollView();
    if (std::count(v.changed.begin(), v.changed.end(), true) < kMinChangedRows) return out;
    for (int k : likelyShifts(v, canUp, canDown)) {
        std::optional<Scroll> sc = bestBlock(v, k);
        if (!sc) continue;
        if (caps_.leftRightMargins)
            trimStillColumns(*sc);
        else
            sc->left = 0, sc->right = kCols - 1;
        out.push_back(*sc);
    }
    return out;
}

ScreenPresenter::ScrollView ScreenPresenter::scrollView() const {
    ScrollView v;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols && !v.changed[r]; ++c) v.changed[r] = !same(st_, r * kCols + c);
    // Blanks compare by their background alone.
    v.have.resize(st_.cells.size());
    v.want.resize(want_.size());
    for (size_t i = 0; i < v.want.size(); ++i) {
        v.want[i] = wantErased_[i] != kNever ? wantErased_[i] : want_[i];
        const uint32_t c = st_.cells[i];
        v.have[i] = erasable(c) ? erasedCell(styles_[(c >> 8) & 0xFFFF].bg) : c;
    }
    for (int r = 0; r < kRows; ++r) {
        const uint32_t first = v.want[static_cast<size_t>(r * kCols + kMiddleFrom)];
        v.blank[r] = true;
        for (int c = kMiddleFrom; c < kMiddleTo && v.blank[r]; ++c) {
            const uint32_t w = v.want[static_cast<size_t>(r * kCols + c)];
            v.blank[r] = w == first && (w & 0xFF000000u) == kErased;
        }
    }
    return v;
}

std::vector<int> ScreenPresenter::likelyShifts(const ScrollView& v, bool canUp, bool canDown) const {
    // Each changed row whose middle part is found in another row votes for
    // the shift that would bring it there; rows of blanks alone move nothing
    // worth a scroll.
    auto middle = [](const std::vector<uint32_t>& cells, int r) {
        uint64_t h = kHashStart;
        for (int c = kMiddleFrom; c < kMiddleTo; ++c) h = (h ^ cells[static_cast<size_t>(r * kCols + c)]) * kHashFactor;
        return h;
    };
    std::array<uint64_t, kRows> hw{}, hs{};
    for (int r = 0; r < kRows; ++r) {
        hw[r] = middle(v.want, r);
        hs[r] = middle(v.have, r);
    }
    std::array<int, 2 * kRows> votes{};
    for (int r = 0; r < kRows; ++r) {
        if (!v.changed[r] || hw[r] == hs[r] || v.blank[r]) continue;
        for (int src = 0; src < kRows; ++src)
            if (src != r && hs[src] == hw[r]) ++votes[static_cast<size_t>(src - r + kRows)];
    }
    std::vector<int> shifts;
    for (int k = -(kRows - 1); k < kRows; ++k) {
        if (k == 0 || votes[static_cast<size_t>(k + kRows)] < 1) continue;
        if ((k > 0 && !canUp) || (k < 0 && !canDown)) continue;
        shifts.push_back(k);
    }
    std::sort(shifts.begin(), shifts.end(), [&](int a, int b) {
        return votes[static_cast<size_t>(a + kRows)] > votes[static_cast<size_t>(b + kRows)];
    });
    if (shifts.size() > kShiftsTried) shifts.resize(kShiftsTried);
    return shifts;
}

std::optional<ScreenPresenter::Scroll> ScreenPresenter::bestBlock(const ScrollView& v, int k) const {
    // Runs of rows that match their source `k` rows away over a span of
    // columns that grows from the middle and covers kMiddleFrom..kMiddleTo;
    // the run that spares the most cells from drawing wins.
    auto matches = [&](int i, int src) {
        return v.have[static_cast<size_t>(src)] == v.want[static_cast<size_t>(i)];
    };
    Scroll best;
    int bestGain = 0;
    int t = -1, left = 0, right = kCols - 1, gain = 0;
    auto finish = [&](int b) {
        if (t < 0) return;
        if (gain > bestGain) {
            bestGain = gain;
            best.shift = k;
            best.left = left;
            best.right = right;
            best.top = k > 0 ? t : t + k;
            best.bottom = k > 0 ? b + k : b;
        }
        t = -1;
    };
    const int from = std::max(0, -k), to = std::min(kRows, kRows - k);
    for (int r = from; r < to; ++r) {
        const int src = r + k;
        int l = kCols / 2, rr = kCols / 2;
        if (!matches(r * kCols + l, src * kCols + l)) {
            finish(r - 1);
            continue;
        }
        while (l > 0 && matches(r * kCols + l - 1, src * kCols + l - 1)) --l;
        while (rr < kCols - 1 && matches(r * kCols + rr + 1, src * kCols + rr + 1)) ++rr;
        if (l > kMiddleFrom || rr < kMiddleTo - 1) {
            finish(r - 1);
            continue;
        }
        if (t < 0) {
            t = r;
            left = l;
            right = rr;
            gain = 0;
        } else {
            left = std::max(left, l);
            right = std::min(right, rr);
        }
        for (int c = left; c <= right; ++c) gain += !same(st_, r * kCols + c);
    }
    finish(to - 1);
    if (bestGain < kMinScrollGain) return std::nullopt;
    return best;
}

void ScreenPresenter::trimStillColumns(Scroll& sc) const {
    // Columns that stay as they are in every row (a frame) need not move.
    auto still = [&](int x) {
        for (int r = sc.top; r <= sc.bottom; ++r)
            if (!same(st_, r * kCols + x)) return false;
        return true;
    };
    while (sc.left < sc.right && still(sc.left)) ++sc.left;
    while (sc.right > sc.left && still(sc.right)) --sc.right;
}

void ScreenPresenter::applyScroll(State& s, const Scroll& sc, std::string& out) const {
    const bool margins = caps_.leftRightMargins && (sc.left > 0 || sc.right < termCols_ - 1);
    if (margins) {
        if (!s.marginMode) out += lrmargins::kModeOn;
        s.marginMode = true;
        out += lrmargins::Columns(sc.left, sc.right);
        s.row = s.col = -1;
    }
    const int left = margins ? sc.left : 0, right = margins ? sc.right : kCols - 1;
    setRegion(s, sc.top, sc.bottom, out);

    const int k = std::abs(sc.shift);
    const int firstNew = sc.shift > 0 ? sc.bottom - k + 1 : sc.top;
    // The new rows come erased in the current background where the terminal
    // does so: that of the first new cell, unless erasing would reach past
    // the frame.
    int fill = -1;
    if (caps_.eraseInColour && (margins || termCols_ == kCols)) {
        PresenterStyle ws = styles_[(want_[static_cast<size_t>(firstNew * kCols + left)] >> 8) & 0xFFFF];
        ws.reverse = ws.underline = false;
        setStyle(s, ws, out);
        fill = ws.bg;
    } else if (caps_.eraseInColour && !(s.sgr.known && s.sgr.style.bg < 0 && !s.sgr.style.reverse)) {
        setStyle(s, PresenterStyle{}, out);
    }
    if (sc.shift > 0) {
        moveTo(s, sc.bottom, left, out);
        std::string steps = caps_.ind.empty() ? caps_.indn(k) : Repeat(caps_.ind, k);
        if (caps_.indn && caps_.indn(k).size() < steps.size()) steps = caps_.indn(k);
        out += steps;
        s.row = sc.bottom;
    } else {
        moveTo(s, sc.top, left, out);
        std::string steps = caps_.ri.empty() ? caps_.rin(k) : Repeat(caps_.ri, k);
        if (caps_.rin && caps_.rin(k).size() < steps.size()) steps = caps_.rin(k);
        out += steps;
        s.row = sc.top;
    }
    s.col = left;
    s.pending = false;

    for (int x = left; x <= std::min(right, kCols - 1); ++x) {
        auto cell = [&](int r) -> uint32_t& { return s.cells[static_cast<size_t>(r * kCols + x)]; };
        if (sc.shift > 0) {
            for (int r = sc.top; r <= sc.bottom - k; ++r) cell(r) = cell(r + k);
            for (int r = sc.bottom - k + 1; r <= sc.bottom; ++r) cell(r) = erasedCell(fill);
        } else {
            for (int r = sc.bottom; r >= sc.top + k; --r) cell(r) = cell(r - k);
            for (int r = sc.top; r < sc.top + k; ++r) cell(r) = erasedCell(fill);
        }
    }
    if (margins) {
        // The new rows while the cursor is inside the margins. Writing the
        // right margin's column leaves the wrap pending there (or wraps):
        // the cursor is placed afresh after it.
        s.insideMargins = true;
        s.leftMargin = left;
        const int last = caps_.wrapGlitch || !wraps(s) ? std::min(right, kCols - 1) : std::min(right, kCols - 1) - 1;
        for (int r = firstNew; r < firstNew + k; ++r) {
            for (int x = left; x <= last; ++x) {
                if (same(s, r * kCols + x)) continue;
                moveTo(s, r, x, out);
                writeCell(s, r, x, out);
                if (x == right) s.row = s.col = -1;
            }
        }
        s.insideMargins = false;
        out += lrmargins::kWholeWidth;
        s.row = s.col = -1;
    }
}

int ScreenPresenter::likelyColumnShift(const State& s) const {
    // Each changed row votes with a piece of the text it wants that stands
    // in one place only of the row as it is (a few pieces are tried); the
    // shift most rows agree on.
    constexpr int kProbe = 8, kTries = 10;
    std::array<int, 2 * kCols> votes{};
    for (int r = 0; r < kRows; ++r) {
        const int base = r * kCols;
        int run = 0;   // text cells wanted up to c
        for (int c = 0, tries = 0; c < kCols && tries < kTries; ++c) {
            run = wantErased_[static_cast<size_t>(base + c)] == kNever ? run + 1 : 0;
            const int c0 = c - kProbe + 1;
            if (run < kProbe || same(s, base + c0)) continue;
            ++tries;
            int found = -1, count = 0;
            for (int p = 0; p + kProbe <= kCols && count < 2; ++p) {
                bool match = true;
                for (int x = 0; x < kProbe && match; ++x)
                    match = s.cells[static_cast<size_t>(base + p + x)] == want_[static_cast<size_t>(base + c0 + x)];
                if (match) found = p, ++count;
            }
            if (count != 1) {
                run = 0;   // the next piece after this one
                continue;
            }
            if (std::abs(found - c0) >= 2) ++votes[static_cast<size_t>(found - c0 + kCols)];
            break;
        }
    }
    const auto most = std::max_element(votes.begin(), votes.end());
    return *most > 0 ? static_cast<int>(most - votes.begin()) - kCols : 0;
}

std::vector<ScreenPresenter::Shift> ScreenPresenter::rowShifts(const State& s) const {
    auto norm = [&](int i) {
        const uint32_t c = s.cells[static_cast<size_t>(i)];
        return erasable(c) ? erasedCell(styles_[(c >> 8) & 0xFFFF].bg) : c;
    };
    auto wantNorm = [&](int i) {
        return wantErased_[static_cast<size_t>(i)] != kNever ? wantErased_[static_cast<size_t>(i)] : want_[static_cast<size_t>(i)];
    };
    // A column either way, and the view's larger shift where rows show one.
    std::vector<int> ks = {1, -1};
    if (const int far = likelyColumnShift(s); far != 0) ks.push_back(far);
    std::vector<Shift> shifts;
    for (int r = 0; r < kRows; ++r) {
        const int base = r * kCols;
        Shift best{r, 0, 0, -1};
        int bestGain = 0;
        for (int k : ks) {
            const int m = std::abs(k);
            int from = -1, gain = 0;
            for (int c = 0; c <= kCols; ++c) {
                const int src = c + k;
                const bool ok = c < kCols && src >= 0 && src < kCols && wantNorm(base + c) == norm(base + src) &&
                                (s.cells[static_cast<size_t>(base + src)] & 0xFF000000u) != kUnknown;
                if (ok) {
                    if (from < 0) from = c, gain = 0;
                    gain += !same(s, base + c);
                    continue;
                }
                if (from >= 0 && gain > bestGain) {
                    bestGain = gain;
                    best = k > 0 ? Shift{r, k, from, std::min(c - 1 + m, kCols - 1)} : Shift{r, k, std::max(0, from - m), c - 1};
                }
                from = -1;
            }
        }
        if (bestGain >= 4) shifts.push_back(best);
    }
    return shifts;
}

const ScreenPresenter::Shift* ScreenPresenter::leadShift(const std::vector<Shift>& shifts, int& right) {
    // The rows that start where most do, moving the same way; their
    // margins reach the widest of them.
    const Shift* lead = &shifts[0];
    size_t most = 0;
    for (const Shift& a : shifts) {
        size_t n = 0;
        for (const Shift& b : shifts) n += a.k == b.k && a.left == b.left;
        if (n > most) most = n, lead = &a;
    }
    right = lead->left;
    for (const Shift& sh : shifts)
        if (sh.k == lead->k && sh.left == lead->left) right = std::max(right, sh.right);
    return lead;
}

bool ScreenPresenter::applyShifts(State& s, std::string& out, bool margins) const {
    if (!caps_.dch || !caps_.ich) return false;
    // Without margins the row's end moves too: only where nothing lies past the frame.
    if (!margins && termCols_ != kCols) return false;
    const std::vector<Shift>& all = shifts_;
    if (all.empty()) return false;

    // The erased cells a deletion or insertion brings: in the current
    // background where the terminal erases so.
    auto erased = [&]() -> uint32_t {
        if (!caps_.eraseInColour) return erasedCell(-1);
        if (s.sgr.known && !s.sgr.style.reverse) return erasedCell(s.sgr.style.bg);
        return kUnknown;
    };
    auto cell = [&](int r, int c) -> uint32_t& { return s.cells[static_cast<size_t>(r * kCols + c)]; };
    // Deletes (k 1) or inserts (k -1) a character at column `at`: what lies
    // from there to `edge` moves.
    auto edit = [&](int r, int k, int at, int edge) {
        const int m = std::abs(k);
        moveTo(s, r, at, out);
        out += k > 0 ? caps_.dch(m) : caps_.ich(m);
        const int last = std::min(edge, kCols - 1);
        if (k > 0) {
            for (int c = at; c <= last - m; ++c) cell(r, c) = cell(r, c + m);
            for (int c = std::max(at, last - m + 1); c <= last; ++c) cell(r, c) = edge < kCols ? erased() : kUnknown;
        } else {
            for (int c = last; c >= at + m; --c) cell(r, c) = cell(r, c - m);
            for (int c = at; c < std::min(at + m, last + 1); ++c) cell(r, c) = erased();
        }
    };
    if (!margins) {
        // A deletion at one end and an insertion at the other move the
        // columns between them alone: row by row, or the first ends going
        // down and the second ends coming back up, whichever is shorter.
        const int end = termCols_ - 1;
        auto firstEnd = [&](const Shift& sh) { edit(sh.r, sh.k, sh.left, end); };
        auto secondEnd = [&](const Shift& sh) {
            if (sh.right < end) edit(sh.r, -sh.k, sh.k > 0 ? sh.right + 1 - sh.k : sh.right + 1, end);
        };
        // A row shifted far pays for its two edits only where they bring
        // text enough; the others are drawn or erased.
        std::vector<Shift> shifts;
        for (const Shift& sh : all) {
            int text = 0;
            for (int c = sh.left; c <= sh.right; ++c) {
                const size_t i = static_cast<size_t>(sh.r * kCols + c), src = i + static_cast<size_t>(sh.k);
                text += c + sh.k >= 0 && c + sh.k < kCols && wantErased_[i] == kNever && !same(s, static_cast<int>(i)) &&
                        s.cells[src] == want_[i];
            }
            if (std::abs(sh.k) == 1 || text >= kFarShiftText) shifts.push_back(sh);
        }
        if (shifts.empty()) return false;
        const State start = s;
        const size_t mark = out.size();
        for (const Shift& sh : shifts) {
            firstEnd(sh);
            secondEnd(sh);
        }
        State byRow = s;
        const std::string byRowOut = out.substr(mark);
        s = start;
        out.resize(mark);
        for (const Shift& sh : shifts) firstEnd(sh);
        for (auto sh = shifts.rbegin(); sh != shifts.rend(); ++sh) secondEnd(*sh);
        if (out.size() - mark > byRowOut.size()) {
            s = std::move(byRow);
            out.resize(mark);
            out += byRowOut;
        }
        return true;
    }
    // Inside margins, set once for the rows that move alike.
    int right = 0;
    const Shift* lead = leadShift(all, right);
    const int k = lead->k, left = lead->left;
    setMargins(s, left, right, out);
    s.insideMargins = true;
    s.leftMargin = left;
    for (const Shift& sh : all)
        if (sh.k == k && sh.left == left) edit(sh.r, k, left, right);
    s.insideMargins = false;
    out += lrmargins::kWholeWidth;
    s.row = s.col = -1;
    return true;
}

bool ScreenPresenter::applyColumnShift(State& s, std::string& out, bool ownRegion, bool preWrite, int* regionTop,
                                       int* regionBottom) const {
    if (!caps_.leftRightMargins || !caps_.columnEdits || !caps_.csr) return false;
    const std::vector<Shift>& shifts = shifts_;
    if (shifts.empty()) return false;
    int right = 0;
    const Shift* lead = leadShift(shifts, right);
    const int k = lead->k, left = lead->left;
    if (right <= left) return false;
    // The column it brings is erased in the current background: that of a
    // new cell the lead row wants.
    const size_t fresh = static_cast<size_t>(lead->r * kCols + (k > 0 ? right : left));
    if (caps_.eraseInColour && wantErased_[fresh] != kNever) {
        PresenterStyle ws = styles_[(want_[fresh] >> 8) & 0xFFFF];
        ws.reverse = ws.underline = false;
        setStyle(s, ws, out);
    }
    uint32_t blank = kUnknown;
    if (!caps_.eraseInColour) blank = erasedCell(-1);
    else if (s.sgr.known && !s.sgr.style.reverse) blank = erasedCell(s.sgr.style.bg);
    const int m = std::abs(k);
    if (right - left + 1 <= m) return false;
    auto shiftRow = [&](State& t, int r) {
        auto cell = [&](int c) -> uint32_t& { return t.cells[static_cast<size_t>(r * kCols + c)]; };
        if (k > 0) {
            for (int c = left; c <= right - m; ++c) cell(c) = cell(c + m);
            for (int c = right - m + 1; c <= right; ++c) cell(c) = blank;
        } else {
            for (int c = right; c >= left + m; --c) cell(c) = cell(c - m);
            for (int c = left; c < left + m; ++c) cell(c) = blank;
        }
    };

    // One deletion or insertion moves the columns of every row in the scroll
    // region: the region as it is where it holds the rows that move alike,
    // else those rows and the rows next to them that the move leaves right.
    int top = kRows, bottom = -1;
    for (const Shift& sh : shifts)
        if (sh.k == k && sh.left == left) top = std::min(top, sh.r), bottom = std::max(bottom, sh.r);
    if (!ownRegion && s.regionKnown && s.top <= top && s.bottom >= bottom && s.bottom < kRows) {
        top = s.top;
        bottom = s.bottom;
    } else {
        State t = s;
        auto rightAfter = [&](int r) {
            shiftRow(t, r);
            for (int c = left; c <= right; ++c)
                if (!same(t, r * kCols + c)) return false;
            return true;
        };
        while (top > 0 && rightAfter(top - 1)) --top;
        while (bottom < kRows - 1 && rightAfter(bottom + 1)) ++bottom;
    }
    // The cell the cursor is on moves to its left: what that one wants is
    // written here first, where no move is needed.
    if (preWrite && k == 1 && s.row >= top && s.row <= bottom && s.col > left && s.col <= right && !s.pending) {
        const size_t at = static_cast<size_t>(s.row * kCols + s.col);
        if (s.cells[at] != want_[at - 1] && s.cells[at] != wantErased_[at - 1])
            writeCell(s, s.row, s.col, out, static_cast<int>(at - 1));
        else
            return false;
    } else if (preWrite) {
        return false;
    }
    setRegion(s, top, bottom, out);
    if (regionTop) *regionTop = top;
    if (regionBottom) *regionBottom = bottom;
    if (s.heldLeft != left || s.heldRight != right) setMargins(s, left, right, out);
    // Held for the next shift: inside them a carriage return goes to the left one.
    s.heldLeft = left;
    s.heldRight = right;
    if (m == 1 && s.row >= top && s.row <= bottom && !s.pending && s.col == (k > 0 ? right : left)) {
        out += k > 0 ? lrmargins::kForwardIndex : lrmargins::kBackIndex;
    } else {
        moveTo(s, aimRow_ >= top && aimRow_ <= bottom ? aimRow_ : top, left, out);
        out += lrmargins::ColumnEdit(k);
    }
    if (caps_.eraseInColour) blank = s.sgr.known && !s.sgr.style.reverse ? erasedCell(s.sgr.style.bg) : kUnknown;
    for (int r = top; r <= bottom; ++r) shiftRow(s, r);
    return true;
}
