/*
 * Draws a text-mode scroll bar along one edge of a window and lets the mouse change a position
 * between 1 and a total. ScrollBar builds a Bar from the window's corners, finds or paints it on
 * screen, places the thumb, then loops on input events. Each event with the left button down goes
 * through RunHit, which turns a track cell into a position or waits briefly on an arrow. The
 * arrow's single step is taken after the loop, so one call moves the position by at most one
 * through an arrow. The pointer's row and column travel in ui.keyChar and ui.keyScan.
 */
#include "widgets/scroll_bar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string>

#include "services/keyboard_mouse.h"
#include "services/sound_timer.h"
#include "services/text_screen.h"
#include "services/types.h"
#include "widgets/key_reader.h"

namespace {

constexpr uint8_t kLeftArrow = 27, kRightArrow = 26, kUpArrow = 24, kDownArrow = 25;
constexpr uint8_t kTrack = 176, kThumb = 178;
constexpr double kArrowWait = 0.02;

// The values double as indexes into Bar::rects, so the two must keep the same order.
enum Hit { kNone = 0, kTrackHit = 1, kFirstArrowHit = 2, kSecondArrowHit = 3 };

struct Bar {
    UiBlock print;          // private copy for printing
    bool vertical = false;
    int length = 0;         // L
    int line = 0;           // the bar's row (horizontal) or column (vertical)
    int first = 0;          // column or row of the first arrow
    int cells = 0;          // track cells, L - 3
    // Positions per track cell, total / cells; stays 1 when the bar has no track.
    float ratio = 1.0f;
    int current = 0;        // the thumb's cell, 0 = none
    std::array<HitRect, 4> rects{};   // 1 track, 2 first arrow, 3 second arrow
};

uint16_t U(int v) { return static_cast<uint16_t>(v); }

// Screen cell n of the bar: 0 is the first arrow, 1..cells the track.
int CellRow(const Bar& b, int n) { return b.vertical ? b.first + n : b.line; }
int CellCol(const Bar& b, int n) { return b.vertical ? b.line : b.first + n; }

// The pointer is hidden while cells change and shown again afterwards, so the caller must want it
// visible.
void Print(Bar& b, int row, int col, const std::string& text, int16_t attr) {
    HideMouse();
    PrintAtCell(b.print, static_cast<int16_t>(row), static_cast<int16_t>(col), text, attr);
    ShowMouse();
}

void PrintCell(Bar& b, int n, uint8_t ch, int16_t attr) {
    Print(b, CellRow(b, n), CellCol(b, n), std::string(1, static_cast<char>(ch)), attr);
}

// With winLeft 1 and winRight 80 the length is 79: first arrow in column 2, track in 3 to 78 (76
// cells), second arrow in 79. The bar thus stays between the window's corners.
Bar MakeBar(const UiBlock& ui, int kind) {
    Bar b;
    b.print = ui;
    b.vertical = kind >= 2;
    if (b.vertical) {
        b.length = ui.winBottom - ui.winTop;
        b.line = kind == 2 ? ui.winLeft : ui.winRight;
        b.first = ui.winTop + 1;
    } else {
        b.length = ui.winRight - ui.winLeft;
        b.line = kind == 1 ? ui.winBottom : ui.winTop;
        b.first = ui.winLeft + 1;
    }
    b.cells = b.length - 3;
    const int second = b.first + b.length - 2;
    if (b.cells > 0) {
        // The track's rectangle spans the whole screen across the bar, so a drag that strays off
        // the bar's line still moves the thumb. The arrows get one cell each.
        b.rects[1] = b.vertical ? HitRect{U(b.first + 1), U(b.first + b.cells), 1, U(ui.screenCols)}
                                : HitRect{1, U(ui.screenRows), U(b.first + 1), U(b.first + b.cells)};
    }
    const int r1 = CellRow(b, 0), c1 = CellCol(b, 0);
    const int r2 = b.vertical ? second : b.line, c2 = b.vertical ? b.line : second;
    b.rects[2] = HitRect{U(r1), U(r1), U(c1), U(c1)};
    b.rects[3] = HitRect{U(r2), U(r2), U(c2), U(c2)};
    return b;
}

// Needs cells >= 1, or the clamp has an empty range. The sign is dropped, so a draw-only -100
// lands where 100 does. With total 200 and 76 cells, 100 / 2.63 gives cell 38.
int PositionToCell(const Bar& b, int position) {
    const int p = std::abs(position);
    if (p == 1) return 1;
    const int cell = static_cast<int>(std::nearbyintf(static_cast<float>(p) / b.ratio));
    return std::clamp(cell, 1, b.cells);
}

int CellToPosition(const Bar& b, int cell, int total) {
    // The end cells map straight to 1 and total, so rounding can't keep a drag from reaching
    // either end.
    if (cell <= 1) return 1;
    if (cell >= b.cells) return total;
    const int p = static_cast<int>(std::nearbyintf(static_cast<float>(cell) * b.ratio));
    return std::clamp(p, 1, total);
}

// Finds a bar drawn earlier (and its thumb), or draws the bar afresh.
void DrawBar(Bar& b, const UiBlock& ui) {
    b.current = 0;
    if (b.vertical) {
        // A vertical bar counts as drawn when its up arrow is there, even without a thumb; a
        // horizontal one is recognised by its thumb and otherwise repainted.
        if (ScreenChar(static_cast<int16_t>(CellRow(b, 0)), static_cast<int16_t>(b.line)) == kUpArrow) {
            for (int n = 1; n <= b.cells; ++n) {
                if (ScreenChar(static_cast<int16_t>(CellRow(b, n)), static_cast<int16_t>(b.line)) == kThumb) {
                    b.current = n;
                    break;
                }
            }
            return;
        }
        PrintCell(b, 0, kUpArrow, ui.highlightAttr);
        for (int n = 1; n <= b.cells; ++n) PrintCell(b, n, kTrack, ui.highlightAttr);
        PrintCell(b, b.length - 2, kDownArrow, ui.highlightAttr);
        return;
    }
    // A copy is used because the read needs its own window corner and mode, and ui must keep the
    // caller's.
    UiBlock read = ui;
    read.winTop = static_cast<int16_t>(b.line);
    read.winLeft = static_cast<int16_t>(b.first);
    read.fieldLength = static_cast<int16_t>(b.length - 2);
    ReadMode(read) = kReadChars;
    const std::string chars = ReadScreen(read);
    // The arrow's own cell (0) is never taken for the thumb.
    for (int n = 1; n <= b.cells && n < static_cast<int>(chars.size()); ++n) {
        if (static_cast<uint8_t>(chars[n]) == kThumb) {
            b.current = n;
            return;
        }
    }
    std::string bar(1, static_cast<char>(kLeftArrow));
    bar.append(static_cast<size_t>(b.cells), static_cast<char>(kTrack));
    bar += static_cast<char>(kRightArrow);
    Print(b, b.line, b.first, bar, ui.highlightAttr);
}

void MoveThumb(Bar& b, int cell, const UiBlock& ui) {
    // RunHit comes here for each drag event on the track; an unchanged cell costs no printing.
    if (cell == b.current) return;
    if (b.current > 0) PrintCell(b, b.current, kTrack, ui.highlightAttr);
    PrintCell(b, cell, kThumb, ui.thumbAttr);
    b.current = cell;
}

void PlaceThumb(Bar& b, int position, const UiBlock& ui) {
    if (b.cells > 0) MoveThumb(b, PositionToCell(b, position), ui);
}

// Waits up to 0.02 s while the button stays down on the arrow's cell; clears
// the buttons when the time came or the button went up.
void ArrowWait(UiBlock& ui) {
    const double until = ClockSeconds() + kArrowWait;
    const int16_t row = ui.keyChar, col = ui.keyScan;
    for (;;) {
        ReadMouse(ui);
        if (ui.leftButton == 0 || ClockSeconds() >= until) {
            // Zeroed buttons end the loop in ScrollBar, which then takes the step. Leaving the
            // cell with the button down keeps them set, so the drag goes on.
            ui.leftButton = 0;
            ui.rightButton = 0;
            return;
        }
        if (ui.keyChar != row || ui.keyScan != col) return;
        SleepUntil(until);
    }
}

int RunHit(Bar& b, UiBlock& ui, int16_t total, int16_t& position) {
    FirstHitRect(ui) = 1;
    ui.hitLast = 3;
    const int hit = MouseHitTest(std::span<const HitRect>(b.rects), ui);
    if (hit == kTrackHit && b.cells > 0) {
        // Pointer column 40 with first 2 is cell 38, which gives position 100 of 200 on 76 cells.
        const int cell = std::clamp((b.vertical ? ui.keyChar : ui.keyScan) - b.first, 1, b.cells);
        position = static_cast<int16_t>(CellToPosition(b, cell, total));
        MoveThumb(b, cell, ui);
    } else if (hit == kFirstArrowHit || hit == kSecondArrowHit) {
        ArrowWait(ui);
    }
    return hit;
}

}  // namespace

void ScrollBar(UiBlock& ui, int16_t& kind, int16_t& total, int16_t& position) {
    ShowMouse();
    Bar b = MakeBar(ui, kind);
    // Length 3 is the smallest bar: two arrows side by side and no track.
    if (b.length - 1 < 2) return;
    if (b.cells > 0) {
        // Keeps the ratio above zero, since PositionToCell divides by it.
        if (total < 1) total = 1;
        b.ratio = static_cast<float>(total) / static_cast<float>(b.cells);
        if (std::abs(static_cast<int>(position)) > total)
            position = static_cast<int16_t>(position < 0 ? -total : total);
    }
    DrawBar(b, ui);
    PlaceThumb(b, position, ui);
    if (position < 0 || ui.mouseButtons == 0) {
        HideMouse();
        return;
    }

    bool leftSeen = false;
    std::string key;
    for (;;) {
        ReadKeyEvent(ui, key);
        if (ui.rightButton != 0 && ui.leftButton == 0) break;
        if (ui.leftButton != 0) {
            leftSeen = true;
            RunHit(b, ui, total, position);
        }
        // Also reached by an event without buttons; if the left button was never seen, position is
        // left as it was.
        if (ui.leftButton == 0 && ui.rightButton == 0) break;
    }
    if (leftSeen) {
        // The hit is tested again where the pointer is now, so letting go on an arrow steps once
        // and letting go on the track sets the position there.
        ReadMouse(ui);
        const int hit = RunHit(b, ui, total, position);
        if (hit == kFirstArrowHit && position > 1) --position;
        if (hit == kSecondArrowHit && position < total) ++position;
        // A step can be smaller than a cell: going from 100 to 101 of 200 on 76 cells stays in
        // cell 38, and the thumb doesn't move.
        PlaceThumb(b, position, ui);
    }
    HideMouse();
}
