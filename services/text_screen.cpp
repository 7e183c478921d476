// Text screen services over the video buffer. Cells are addressed in buffer
// order from the row and column (so a run past the end of a row continues in
// the next row); cells outside the buffer are never touched: writes there are
// dropped and reads give zero bytes.
#include "services/text_screen.h"

#include <algorithm>
#include <array>
#include <span>

#include "platform/platform.h"
#include "services/library_state.h"

namespace {

// The buffer as cells `cols` wide.
struct Video {
    std::span<uint8_t> bytes;
    long cols;

    long cells() const { return static_cast<long>(bytes.size() / 2); }
    // Rows and columns count from 1: with 80 columns, row 2, column 1 is cell (2 - 1) * 80 + 0 =
    // 80. Nothing is checked here; row 0, column 1 gives -80, which `holds` rejects.
    long index(long row, long col) const { return (row - 1) * cols + (col - 1); }
    bool holds(long cell) const { return cell >= 0 && cell < cells(); }

    void put(long cell, uint8_t ch, uint8_t attr) {
        if (!holds(cell)) return;
        bytes[cell * 2] = ch;
        // Attribute 0 keeps the colour already in the cell, so text can be printed over a
        // background. putAttr makes no such exception and does write 0.
        if (attr) bytes[cell * 2 + 1] = attr;
    }
    void putAttr(long cell, uint8_t attr) {
        if (holds(cell)) bytes[cell * 2 + 1] = attr;
    }
    uint8_t ch(long cell) const { return holds(cell) ? bytes[cell * 2] : 0; }
    uint8_t attr(long cell) const { return holds(cell) ? bytes[cell * 2 + 1] : 0; }

    // Calls fn(cell) for the cells of row `row`, columns c1..c2, that lie in
    // the buffer.
    template <typename Fn>
    void forRow(long row, long c1, long c2, Fn fn) {
        if (c2 < c1) return;
        // The clamp works on cell numbers, not columns, so a run that starts before the buffer or
        // ends after it is cut to the part inside. For an empty buffer `last` is -1 and fn is not
        // called.
        long first = std::max(index(row, c1), 0L);
        long last = std::min(index(row, c2), cells() - 1);
        for (long cell = first; cell <= last; ++cell) fn(cell);
    }
};

// The two differ only in where the row width comes from: the library state for calls that get no
// UiBlock, the block's own screenCols for the rest.
Video CachedVideo() { return {Host().videoBuffer(), Library().screenCols}; }
Video BlockVideo(const UiBlock& ui) { return {Host().videoBuffer(), ui.screenCols}; }

// Only the low byte counts, so a field holding 0x0100 acts like attribute 0.
uint8_t Low(int16_t v) { return static_cast<uint8_t>(v & 0xFF); }

void WriteText(Video v, long row, long col, std::string_view text, uint8_t attr) {
    long cell = v.index(row, col);
    for (unsigned char c : text) v.put(cell++, c, attr);
}

// Frame characters: TL TR BL BR, top, left, bottom, right edge.
using Frame = std::array<uint8_t, 8>;
constexpr Frame kFrames[8] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 0xC4, 0xB3},
    {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA, 0xCD, 0xBA},
    {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3, 0xCD, 0xB3},
    {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA, 0xC4, 0xBA},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDD, 0xDC, 0xDE},
    {0xDC, 0xDC, 0xDF, 0xDF, 0xDC, 0xDD, 0xDF, 0xDE},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDB, 0xDC, 0xDB},
};
// These index a Frame, so their order must match the columns of kFrames.
enum { TL, TR, BL, BR, TopEdge, LeftEdge, BottomEdge, RightEdge };

// Styles 0 to 7 pick a row of the table. Any other value is itself the character for all eight
// positions: style 42 frames the window with '*'.
Frame FrameFor(int16_t style) {
    if (style >= 0 && style < 8) return kFrames[style];
    Frame f;
    f.fill(Low(style));
    return f;
}

// A horizontal run of frame cells: corner, edge between, corner.
void FrameRow(Video v, const UiBlock& ui, long row, uint8_t left, uint8_t edge, uint8_t right) {
    uint8_t attr = Low(ui.frameAttr);
    v.forRow(row, ui.winLeft, ui.winLeft, [&](long c) { v.put(c, left, attr); });
    if (ui.winRight > ui.winLeft) {
        v.forRow(row, ui.winLeft + 1L, ui.winRight - 1L, [&](long c) { v.put(c, edge, attr); });
        v.forRow(row, ui.winRight, ui.winRight, [&](long c) { v.put(c, right, attr); });
    }
}

// Changes colours only; the characters stay as they are. A bottom above the top, or a right before
// the left, paints nothing.
void PaintRect(Video v, long top, long bottom, long left, long right, uint8_t attr) {
    for (long r = top; r <= bottom; ++r) v.forRow(r, left, right, [&](long c) { v.putAttr(c, attr); });
}

// Recolours one strip below or above the window and one beside it. Sides 0 and 1 put the shadow
// below, 2 and 3 above; 0 and 2 put it to the right, 1 and 3 to the left. Attribute 0 means no
// shadow.
void DrawShadow(Video v, const UiBlock& ui) {
    uint8_t attr = Low(ui.shadowAttr);
    if (!attr || ui.shadowSide < 0 || ui.shadowSide > 3) return;
    const bool below = ui.shadowSide == 0 || ui.shadowSide == 1;
    const bool right = ui.shadowSide == 0 || ui.shadowSide == 2;
    const long width = std::max<long>(ui.shadowWidth, 0);
    const long depth = std::max<long>(ui.shadowDepth, 0);
    const long top = ui.winTop, bottom = ui.winBottom, left = ui.winLeft, rightCol = ui.winRight;
    // A strip that does not fit is left out whole instead of being clipped: painted past the last
    // column, it would go on in the next row.
    auto onScreen = [&](long r2, long c1, long c2) { return c1 >= 1 && c2 <= ui.screenCols && r2 <= ui.screenRows; };

    if (depth > 0) {
        // This return also skips the vertical strip, so a window one column wide, or one without
        // room above for an upward shadow, gets no shadow at all when the depth is positive.
        if ((!below && top - depth < 1) || rightCol == left) return;
        // For a window in rows 5 to 10, columns 20 to 40, with side 0, width 2 and depth 1, this
        // strip is row 11, columns 22 to 42.
        long r1 = below ? bottom + 1 : top - depth;
        long c1 = right ? left + width : left - width;
        long c2 = c1 + (rightCol - left);
        if (onScreen(r1 + depth - 1, c1, c2)) PaintRect(v, r1, r1 + depth - 1, c1, c2, attr);
    }
    if (width > 0 && bottom > top) {
        // In the same example this strip is rows 6 to 11, columns 41 to 42. The two strips meet in
        // row 11, where the same attribute is simply written twice.
        long r1 = below ? top + depth : top - depth;
        if (r1 < 1) return;
        long r2 = r1 + (bottom - top);
        long c1 = right ? rightCol + 1 : left - width;
        long c2 = c1 + width - 1;
        if (onScreen(r2, c1, c2)) PaintRect(v, r1, r2, c1, c2, attr);
    }
}

// Saved-region header: mark, keep flag, top, bottom, left, right (0-based),
// size, reserved.
constexpr size_t kHeaderSize = 30;
constexpr std::array<uint8_t, 4> kMark = {0xDE, 0xAD, 0xBE, 0xEF};

// Stores the low 16 bits, low byte first; GetWord reads them back with the sign, so FF FF becomes
// -1.
void PutWord(std::vector<uint8_t>& b, size_t at, long value) {
    b[at] = static_cast<uint8_t>(value & 0xFF);
    b[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int GetWord(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | (b[at + 1] << 8));
}

struct Extent {
    long top, bottom, left, right;
    long width() const { return right - left + 1; }
    long height() const { return bottom - top + 1; }
};

// The area to save is the window plus its shadow, so that restoring it takes the shadow away too.
// Width and depth are judged separately, and a side grows only if the whole shadow fits: with 80
// columns, right edge 79 and width 2, 81 is too far and the edge stays at 79.
Extent SaveExtent(const UiBlock& ui) {
    Extent e{ui.winTop, ui.winBottom, ui.winLeft, ui.winRight};
    if (!ui.shadowAttr) return e;
    const bool known = ui.shadowSide >= 0 && ui.shadowSide <= 3;
    const bool right = ui.shadowSide == 0 || ui.shadowSide == 2;
    const bool below = ui.shadowSide == 0 || ui.shadowSide == 1;
    if (known && ui.shadowWidth > 0) {
        if (right && e.right + ui.shadowWidth <= ui.screenCols) e.right += ui.shadowWidth;
        if (!right && ui.winLeft > ui.shadowWidth) e.left -= ui.shadowWidth;
    }
    if (known && ui.shadowDepth > 0) {
        if (below && e.bottom + ui.shadowDepth <= ui.screenRows) e.bottom += ui.shadowDepth;
        if (!below && ui.winTop > ui.shadowDepth) e.top -= ui.shadowDepth;
    }
    return e;
}

// The block of a saved region at `offset`, checked: mark present and the
// cells the header names lie inside the block.
std::vector<uint8_t>* SavedRegion(int16_t handle, int16_t offset, Extent& e) {
    std::vector<uint8_t>* block = handle > 0 ? BlockBytes(static_cast<uint16_t>(handle)) : nullptr;
    if (!block || offset < 0) return nullptr;
    size_t at = static_cast<size_t>(offset);
    // The size test has to come first, since comparing the mark reads bytes of the header.
    if (at + kHeaderSize > block->size() || !std::equal(kMark.begin(), kMark.end(), block->begin() + at))
        return nullptr;
    e = {GetWord(*block, at + 6) + 1L, GetWord(*block, at + 8) + 1L, GetWord(*block, at + 10) + 1L,
         GetWord(*block, at + 12) + 1L};
    // Must precede the size test below, where a negative cell count turned into size_t would
    // become huge.
    if (e.width() < 1 || e.height() < 1) return nullptr;
    if (at + kHeaderSize + 2 * static_cast<size_t>(e.width() * e.height()) > block->size()) return nullptr;
    return block;
}

}  // namespace

// The window's top left corner is the print position, and a textAttr of 0 leaves the colours
// alone.
void PrintAt(UiBlock& ui, std::string_view text) {
    WriteText(BlockVideo(ui), ui.winTop, ui.winLeft, text, Low(ui.textAttr));
}

void PrintXY(std::string_view text, int16_t row, int16_t col, int16_t attr) {
    WriteText(CachedVideo(), row, col, text, Low(attr));
}

void PrintAtCell(UiBlock& ui, int16_t row, int16_t col, std::string_view text, int16_t attr) {
    ui.winTop = row;
    ui.winLeft = col;
    ui.textAttr = attr;
    PrintAt(ui, text);
}

int16_t ScreenChar(int16_t row, int16_t col) {
    Video v = CachedVideo();
    return v.ch(v.index(row, col));
}

std::string ReadScreen(UiBlock& ui) {
    SetLastError(0);
    if (ui.fieldLength <= 0) return {};
    const bool pairs = ReadMode(ui) == kReadPairs;
    long bytes = pairs ? 2L * ui.fieldLength : ui.fieldLength;
    // The limit is in bytes, so in pairs mode it comes at 512 cells: a fieldLength of 600 asks for
    // 1200 bytes and gets 1024. The error is set, but the shortened text is still returned.
    if (bytes > 1024) {
        SetLastError(-1);
        bytes = 1024;
    }
    Video v = BlockVideo(ui);
    long cell = v.index(ui.winTop, ui.winLeft);
    std::string out;
    out.reserve(static_cast<size_t>(bytes));
    // Cells outside the buffer add zero bytes, so the result has the full length even at the end
    // of the screen. In pairs mode `bytes` is even, so the loop never overshoots.
    while (static_cast<long>(out.size()) < bytes) {
        if (pairs) {
            out += static_cast<char>(v.ch(cell));
            out += static_cast<char>(v.attr(cell));
        } else {
            out += static_cast<char>(ReadMode(ui) == kReadAttrs ? v.attr(cell) : v.ch(cell));
        }
        ++cell;
    }
    return out;
}

void DrawBox(UiBlock& ui) {
    Video v = BlockVideo(ui);
    const Frame f = FrameFor(ui.frameStyle);
    FrameRow(v, ui, ui.winTop, f[TL], f[TopEdge], f[TR]);
    // A window one row high gets just its top edge, and one a single column wide just its left
    // characters.
    if (ui.winBottom > ui.winTop) {
        const uint8_t frameAttr = Low(ui.frameAttr), fill = Low(ui.textAttr);
        for (long r = ui.winTop + 1L; r < ui.winBottom; ++r) {
            v.forRow(r, ui.winLeft, ui.winLeft, [&](long c) { v.put(c, f[LeftEdge], frameAttr); });
            if (ui.winRight > ui.winLeft) {
                // A textAttr of 0 leaves the interior untouched; otherwise it is blanked as well
                // as coloured.
                if (fill) v.forRow(r, ui.winLeft + 1L, ui.winRight - 1L, [&](long c) { v.put(c, ' ', fill); });
                v.forRow(r, ui.winRight, ui.winRight, [&](long c) { v.put(c, f[RightEdge], frameAttr); });
            }
        }
        FrameRow(v, ui, ui.winBottom, f[BL], f[BottomEdge], f[BR]);
    }
    DrawShadow(v, ui);
}

void PaintWindow(UiBlock& ui) {
    if (ui.winRight < ui.winLeft || ui.winBottom < ui.winTop) return;
    PaintRect(BlockVideo(ui), ui.winTop, ui.winBottom, ui.winLeft, ui.winRight, Low(PaintAttr(ui)));
}

int16_t SaveRegion(UiBlock& ui) {
    SetLastError(0);
    const Extent e = SaveExtent(ui);
    if (e.left < 1 || e.right > ui.screenCols || e.right < e.left || e.top < 1 || e.bottom > ui.screenRows ||
        e.bottom < e.top) {
        SetLastError(-1);
        return -1;
    }
    const long cellBytes = 2 * e.width() * e.height();
    // Adds the 30-byte header and rounds up to a multiple of 16, as blocks are asked for in units
    // of 16 bytes. A single cell needs 2 + 30 = 32 bytes, and (2 + 45) & ~15 is 32.
    const long size = (cellBytes + 45) & ~15L;
    uint16_t handle = size / 16 <= 0xFFFF ? ObtainBlock(static_cast<uint16_t>(size / 16)) : 0;
    if (!handle) {
        SetLastError(8);
        return -1;
    }
    // Set only once the block exists, so a failed save leaves an earlier handle in place.
    ui.saveHandle = static_cast<int16_t>(handle);
    ui.saveOffset = 0;

    std::vector<uint8_t>& b = *BlockBytes(handle);
    std::copy(kMark.begin(), kMark.end(), b.begin());
    PutWord(b, 4, KeepRegion(ui));
    PutWord(b, 6, e.top - 1);
    PutWord(b, 8, e.bottom - 1);
    PutWord(b, 10, e.left - 1);
    PutWord(b, 12, e.right - 1);
    PutWord(b, 14, size);

    Video v = BlockVideo(ui);
    size_t at = kHeaderSize;
    // Stored row by row as character and attribute, the order in which RestoreRegion reads them.
    for (long r = e.top; r <= e.bottom; ++r) {
        for (long c = e.left; c <= e.right; ++c) {
            long cell = v.index(r, c);
            b[at++] = v.ch(cell);
            b[at++] = v.attr(cell);
        }
    }
    return static_cast<int16_t>(handle);
}

int16_t RestoreRegion(UiBlock& ui) {
    SetLastError(0);
    Extent e{};
    std::vector<uint8_t>* block = SavedRegion(ui.saveHandle, ui.saveOffset, e);
    if (!block) {
        SetLastError(-1);
        return -1;
    }
    const long top = RestoreElsewhere(ui) ? RestoreTop(ui) : e.top;
    const long left = RestoreElsewhere(ui) ? RestoreLeft(ui) : e.left;
    // The whole region must fit at its new place. On this error the block is not released, so the
    // caller can try another position or free it.
    if (top < 1 || left < 1 || top + e.height() - 1 > ui.screenRows || left + e.width() - 1 > ui.screenCols) {
        SetLastError(-2);
        return -1;
    }
    Video v = BlockVideo(ui);
    size_t at = static_cast<size_t>(ui.saveOffset) + kHeaderSize;
    for (long r = 0; r < e.height(); ++r) {
        for (long c = 0; c < e.width(); ++c) {
            long cell = v.index(top + r, left + c);
            if (v.holds(cell)) {
                // Written directly, because `put` would skip an attribute of 0 and the old colour
                // would not come back.
                v.bytes[cell * 2] = (*block)[at];
                v.bytes[cell * 2 + 1] = (*block)[at + 1];
            }
            // Advances for cells outside the buffer too, which keeps the saved data in step with
            // the screen.
            at += 2;
        }
    }
    // The decision uses the field as it is now, not the flag stored in the header. The same auxA
    // also serves PaintAttr and ReadMode, so it must be set again after those have been used.
    if (KeepRegion(ui) == 0) ReleaseBlock(static_cast<uint16_t>(ui.saveHandle));
    return 0;
}

// Overwrites auxA and auxB as well as the saved handle and offset, so values left there by other
// services cannot move the region or keep its block.
int16_t RestoreAndRelease(UiBlock& ui, int16_t handle) {
    ui.saveHandle = handle;
    ui.saveOffset = 0;
    KeepRegion(ui) = 0;
    RestoreElsewhere(ui) = 0;
    return RestoreRegion(ui);
}

int16_t FreeRegion(int16_t handle) {
    if (handle <= 0) return -1;
    return ReleaseBlock(static_cast<uint16_t>(handle)) == 0 ? 0 : -1;
}

// Only the test platform reports a graphics mode on the host; the widgets'
// graphics branches are kept for it.
bool GraphicsMode() { return Library().videoMode > 3 && Library().videoMode != 7; }
