/*
 * Shows a list in one or more columns inside a window, scrolls it by keys or mouse and reports the
 * item picked in chosenItem. PickList measures and checksums the items, saves the screen beneath
 * if asked, and lays the list out or takes over the layout kept from the last call. RunInput then
 * polls events and passes them to LeftButton or Key, which set the wanted item as current; Display
 * scrolls and repaints until highlighted matches it. The layout lives in one static state shared
 * by all calls, so only the latest list can be shown again without a new layout.
 */
#include "widgets/pick_list.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "codes/key_codes.h"
#include "services/checksum.h"
#include "services/keyboard_mouse.h"
#include "services/sound_timer.h"
#include "services/text_screen.h"
#include "widgets/key_reader.h"
#include "widgets/scroll_bar.h"

namespace {

constexpr int kMaxItems = 32000;          // keeps every cell number within 16 bits
constexpr uint8_t kFullBlock = 219;
constexpr int16_t kNoBar = 0, kHorizontalBar = 1, kVerticalBar = 3;
const std::string kNoneItem = " None";

// Tells Page how far to scroll: one item at a time for Up and Down, whole columns for anything
// else.
enum class Move { Other, Up, Down };

// The list as laid out. It outlives the call: a list left on the screen (no
// save and restore) is shown again without a new layout when it is unchanged.
struct ListState {
    bool onScreen = false;
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int count = 0;
    int longest = 0;
    int colWidth = 0;
    int columns = 0;
    // Items in one column; cells are filled down each column before the next one starts.
    int rows = 0;                 // R
    int visible = 0;              // V
    int16_t barKind = kNoBar;
    std::vector<HitRect> cells;   // [1..V] cells, then the bar, the window, the end record
    int first = 1, last = 0;      // visible range; empty when last < first
    int current = 0;
    int highlighted = 0;
    bool clickPending = false;
};

ListState& State() {
    static ListState state;
    return state;
}

struct Run {
    UiBlock& ui;                  // the caller's record: events and results
    UiBlock copy;                 // private copy: printing, saving, hit test
    const std::vector<std::string>& items;
    ListState& s;
    bool emptyList = false;
    bool graphics = false;
    int count = 0;
    int longest = 0;
    uint16_t crc = 0;
};

const std::string& ItemText(const Run& r, int i) {
    static const std::string none;
    if (r.emptyList) return kNoneItem;
    if (i < 1 || static_cast<size_t>(i) >= r.items.size()) return none;
    return r.items[static_cast<size_t>(i)];
}

void ErrorSound(const UiBlock& ui) {
    if (ui.errorSound == 0) PlaySound(kRefusalSound);
}

void PrintCell(Run& r, int cell, const std::string& text, int16_t attr) {
    const HitRect& c = r.s.cells[static_cast<size_t>(cell)];
    UiBlock p = r.copy;
    PrintAtCell(p, static_cast<int16_t>(c.top), static_cast<int16_t>(c.left), text, attr);
}

// Items outside the visible range are ignored. The text is cut or padded to the column width so
// that it covers whatever the cell held before.
void DrawItem(Run& r, int item, bool highlight) {
    ListState& s = r.s;
    if (item < s.first || item > s.last) return;
    // Cells count from 1 at the first visible item: with first at 11, item 13 is in cell 3.
    const int cell = item - s.first + 1;
    std::string text = ItemText(r, item).substr(0, static_cast<size_t>(s.colWidth));
    text.resize(static_cast<size_t>(s.colWidth), ' ');
    const int16_t attr = highlight ? r.copy.highlightAttr : r.copy.textAttr;
    HideMouse();
    PrintCell(r, cell, text, attr);
    if (highlight && r.graphics)
        PrintCell(r, cell, std::string(static_cast<size_t>(s.colWidth), static_cast<char>(kFullBlock)),
                  static_cast<int16_t>((attr & 0xFF) | 0x80));
    ShowMouse();
}

void DrawBlankCell(Run& r, int cell) {
    HideMouse();
    PrintCell(r, cell, std::string(static_cast<size_t>(r.s.colWidth), ' '), r.copy.textAttr);
    ShowMouse();
}

void DrawBar(Run& r) {
    ListState& s = r.s;
    if (s.barKind == kNoBar) return;
    UiBlock bar = r.copy;
    int16_t kind = s.barKind;
    int16_t total = static_cast<int16_t>(s.count);
    // The position goes in negated here, while LeftButton passes it positive and takes the result
    // as the new current item. Layout calls this before the caller's chosenItem has been checked,
    // hence the clamp.
    int16_t position = static_cast<int16_t>(-std::clamp(s.current, 1, s.count));
    ScrollBar(bar, kind, total, position);
}

HitRect Rect(int top, int bottom, int left, int right) {
    return HitRect{static_cast<uint16_t>(top), static_cast<uint16_t>(bottom), static_cast<uint16_t>(left),
                   static_cast<uint16_t>(right)};
}

void Layout(Run& r) {
    ListState& s = r.s;
    const UiBlock& w = r.copy;
    s.top = w.winTop, s.left = w.winLeft, s.bottom = w.winBottom, s.right = w.winRight;
    s.count = r.count;
    s.longest = r.longest;

    // Leaves the two borders and one blank column inside each. For a window from 1 to 40 this is
    // 36; a longest item of 10 gives 3 columns, and the 6 spare cells widen each to 12.
    const int avail = std::max(0, w.winRight - w.winLeft - 3);
    s.columns = avail / s.longest;
    // The longest item is wider than the window, so one column takes all the room and DrawItem
    // cuts the texts.
    if (s.columns == 0) {
        s.columns = 1;
        s.colWidth = avail;
    } else {
        s.colWidth = s.longest + (avail % s.longest) / s.columns;
    }
    s.rows = std::max(1, w.winBottom - w.winTop - 1);
    s.visible = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(s.rows) * s.columns, s.count));

    if (w.frameStyle != 0) {
        UiBlock box = r.copy;
        DrawBox(box);
    }
    // Handed to the caller's record so that SameLayout can recognise the list at the next call.
    r.ui.listChecksum = r.crc;
    s.current = r.ui.chosenItem;
    s.highlighted = 0;
    // An empty range, 1 to 0, holds no item, so the first Display is sure to go through Page and
    // draw every cell.
    s.first = 1;
    s.last = 0;
    s.clickPending = false;

    // Four more than the visible cells: the unused element 0, the bar, the window and the end
    // record.
    s.cells.assign(static_cast<size_t>(s.visible) + 4, HitRect{});
    for (int i = 1; i <= s.visible; ++i) {
        // Rounds up. With 10 rows, item 10 gives column 1 and item 11 gives column 2, back on the
        // top row.
        const int column = (i + s.rows - 1) / s.rows;
        const int left = w.winLeft + 2 + (column - 1) * s.colWidth;
        const int row = w.winTop + (i - 1) % s.rows + 1;
        s.cells[static_cast<size_t>(i)] = Rect(row, row, left, left + s.colWidth - 1);
    }
    size_t next = static_cast<size_t>(s.visible) + 1;
    s.barKind = kNoBar;
    // A bar appears only when some items do not fit: on the bottom border for several columns, on
    // the right border for one.
    if (s.visible < s.count) {
        if (s.columns > 1) {
            s.barKind = kHorizontalBar;
            s.cells[next++] = Rect(w.winBottom, w.winBottom, w.winLeft + 1, w.winRight - 1);
        } else {
            s.barKind = kVerticalBar;
            s.cells[next++] = Rect(w.winTop + 1, w.winBottom - 1, w.winRight, w.winRight);
        }
    }
    // Directly follows the cells when there is no bar, so LeftButton must check barKind before
    // taking that number for the bar.
    s.cells[next] = Rect(w.winTop, w.winBottom, w.winLeft, w.winRight - 1);
    DrawBar(r);
}

// Makes the current item visible and redraws the visible cells.
void Page(Run& r, Move move) {
    ListState& s = r.s;
    s.current = std::clamp(s.current, 1, s.count);
    const int up = move == Move::Up ? 1 : s.rows;
    while (s.first > s.current) s.first -= up;
    s.first = std::max(s.first, 1);
    // Worked out afresh from first, because an earlier call may have cut last at the end of the
    // list.
    s.last = s.first + s.visible - 1;
    // With 10 rows, 30 visible cells and 95 items, going from item 1 to 95 moves last from 30 to
    // 100 and first to 71.
    const int down = move == Move::Down ? 1 : s.rows;
    while (s.last < s.current) {
        s.first += down;
        s.last += down;
    }
    // In that example last becomes 95, and cells 26 to 30 are blanked below to remove old text.
    s.last = std::min(s.last, s.count);
    for (int i = s.first; i <= s.last; ++i) DrawItem(r, i, false);
    for (int cell = s.last - s.first + 2; cell <= s.visible; ++cell) DrawBlankCell(r, cell);
}

// Repaints as little as possible: the whole page when current is out of view, just two cells when
// the highlight moves within it. Going through Page also brings an out-of-range current back into
// the list.
void Display(Run& r, Move move, bool fromStart) {
    ListState& s = r.s;
    if (fromStart) s.current = std::clamp(s.current, 1, s.count);
    if (s.current < s.first || s.current > s.last) {
        Page(r, move);
        DrawItem(r, s.current, true);
    } else if (s.current != s.highlighted) {
        DrawItem(r, s.highlighted, false);
        DrawItem(r, s.current, true);
    }
    s.highlighted = s.current;
    DrawBar(r);
    ShowMouse();
}

// A key without a character: the new current item, or false when refused.
bool CursorKey(Run& r, int16_t scanCode) {
    ListState& s = r.s;
    const int h = s.highlighted;
    switch (scanCode) {
    case scan::Up:
        if (h <= 1) return false;
        s.current = h - 1;
        return true;
    case scan::Down:
        if (h >= s.count) return false;
        s.current = h + 1;
        return true;
    case scan::Left: s.current = std::max(1, h - s.rows); return true;
    case scan::Right: s.current = std::min(s.count, h + s.rows); return true;
    case scan::Home: s.current = 1; return true;
    case scan::End: s.current = s.count; return true;
    // The first press goes to the edge of the page, the next one a page further. The result may
    // lie outside the list, as with first 11 and 30 visible, which gives -19; Page then clamps it
    // to 1.
    case scan::PgUp: s.current = (h == s.first && h != 1) ? s.first - s.visible : s.first; return true;
    case scan::PgDn: s.current = (h == s.last && h != s.count) ? s.last + s.visible : s.last; return true;
    default: return false;
    }
}

enum class Outcome { Continue, End, EndByButton };

Outcome LeftButton(Run& r) {
    ListState& s = r.s;
    // Brings the event just polled into the private copy, so the hit-test settings below stay out
    // of the caller's record.
    r.copy = r.ui;
    FirstHitRect(r.copy) = 1;
    r.copy.hitLast = static_cast<int16_t>(s.visible + 2);
    const int hit = MouseHitTest(std::span<const HitRect>(s.cells), r.copy);
    if (hit >= 1 && hit <= s.visible) {
        const int item = s.first + hit - 1;
        // A blank cell after the last item: with first at 71 and 95 items, cell 26 would be item
        // 96. The highlight stays where it is.
        if (item > s.count) {
            s.current = s.highlighted;
            return Outcome::Continue;
        }
        s.current = item;
        s.clickPending = true;
        Display(r, Move::Other, false);
    } else if (hit == s.visible + 1 && s.barKind != kNoBar) {
        UiBlock bar = r.copy;
        int16_t kind = s.barKind;
        int16_t total = static_cast<int16_t>(s.count);
        int16_t position = static_cast<int16_t>(s.current);
        ScrollBar(bar, kind, total, position);
        s.current = position;
        // Otherwise letting go of the button after using the bar would end the list as a choice.
        s.clickPending = false;
        Display(r, Move::Other, false);
    } else if (hit == 0 && r.ui.clickOutsideEnds != 0) {
        return Outcome::EndByButton;
    }
    return Outcome::Continue;
}

Outcome Key(Run& r, const std::string& key, const ExitKeys& exitKeys) {
    const UiBlock& ui = r.ui;
    // Exit keys come first, so a cursor key listed among them ends the list instead of moving.
    if (IsExitKey(exitKeys, key)) return Outcome::End;
    Move move = Move::Other;
    if (ui.keyChar == 0 || (ui.keyChar == keychar::Enhanced && ui.keyScan != 0)) {
        if (!CursorKey(r, ui.keyScan)) ErrorSound(ui);
        if (ui.keyScan == scan::Up) move = Move::Up;
        if (ui.keyScan == scan::Down) move = Move::Down;
    } else if (ui.keyScan != scan::Space) {
        ErrorSound(ui);
    }
    Display(r, move, false);
    return Outcome::Continue;
}

// Polls until an event; a pending click ends the list when the button is up.
Outcome RunInput(Run& r, const ExitKeys& exitKeys) {
    UiBlock& ui = r.ui;
    std::string key;
    for (;;) {
        ReadKeyEvent(ui, key);
        // Must come before the empty-poll test, because the poll that finds the button released
        // may carry no key. Both key fields are cleared, so the caller can tell a click from a key
        // or a right click.
        if (r.s.clickPending && ui.leftButton == 0) {
            r.s.clickPending = false;
            ui.keyScan = 0;
            ui.keyChar = 0;
            return Outcome::EndByButton;   // another button may still be down
        }
        if (ui.keyScan == 0 && ui.keyChar == 0) continue;   // the poll found nothing
        Outcome out;
        if (ui.leftButton != 0) {
            out = LeftButton(r);
        } else if (ui.rightButton != 0) {
            ui.keyScan = ui.rightButtonScan;
            ui.keyChar = ui.rightButtonChar;
            out = Outcome::EndByButton;
        } else {
            out = Key(r, key, exitKeys);
        }
        if (out != Outcome::Continue) return out;
    }
}

// The caller must keep listChecksum between calls for the layout to be reused. A reused layout
// carries on from its own current item and does not read chosenItem.
bool SameLayout(const Run& r) {
    const ListState& s = r.s;
    const UiBlock& w = r.copy;
    return s.onScreen && r.ui.listChecksum == static_cast<int32_t>(r.crc) && s.top == w.winTop &&
           s.left == w.winLeft && s.bottom == w.winBottom && s.right == w.winRight && s.count == r.count &&
           s.longest == r.longest;
}

}  // namespace

void PickList(UiBlock& ui, const std::vector<std::string>& items, const ExitKeys& exitKeys) {
    Run r{ui, ui, items, State()};
    r.graphics = GraphicsMode();

    for (size_t i = 1; i < items.size() && !items[i].empty() && r.count < kMaxItems; ++i) {
        ++r.count;
        r.longest = std::max(r.longest, static_cast<int>(std::min<size_t>(items[i].size(), INT16_MAX)));
        CrcString(r.count == 1 ? 0 : 1, r.crc, items[i]);
    }
    // An empty list becomes a single " None" entry, so chosenItem ends up as 1 here too. The
    // length exceeds the room inside the window, which makes Layout use one column.
    if (r.count == 0) {
        r.emptyList = true;
        r.count = 1;
        r.longest = ui.winRight - ui.winLeft;
    }
    // Layout divides by this.
    r.longest = std::max(r.longest, 1);

    const bool wasShown = MouseShown() != 0;
    HideMouse();

    int16_t handle = 0;
    if (ui.widgetMode == 0 && !r.graphics) {
        // Cleared in both records because LeftButton copies the caller's over the private one,
        // which the final restore uses.
        RestoreElsewhere(ui) = 0;
        RestoreElsewhere(r.copy) = 0;
        UiBlock save = r.copy;
        save.saveHandle = 0;
        save.saveOffset = 0;
        KeepRegion(save) = 0;
        handle = SaveRegion(save);
        // Without a saved background nothing is drawn, and chosenItem keeps its value.
        if (handle <= 0) {
            if (wasShown) ShowMouse();
            return;
        }
    }

    // Whether the list stays on the screen is known only at the end.
    const bool skipLayout = SameLayout(r);
    r.s.onScreen = false;
    if (!skipLayout) Layout(r);
    r.s.clickPending = false;
    Display(r, Move::Other, true);
    const Outcome out = RunInput(r, exitKeys);

    // Set for every way of ending, so a cancel shows only in the key fields.
    ui.chosenItem = static_cast<int16_t>(r.s.highlighted);
    HideMouse();
    if (handle > 0) {
        UiBlock restore = r.copy;
        RestoreAndRelease(restore, handle);
        ui.listChecksum = 0;
    } else {
        r.s.onScreen = true;
    }
    // A button that ended the list must not reach the next widget.
    if (out == Outcome::EndByButton) WaitMouseRelease();
    if (wasShown) ShowMouse();
}

// The settings made here stay in the caller's record afterwards. Both ESC and Enter leave the
// highlighted item in chosenItem, so check keyChar to see which one ended the list.
void ChooseFromList(UiBlock& ui, const std::vector<std::string>& items, int16_t left, int16_t right,
                    int16_t top, int16_t bottom) {
    ui.clickOutsideEnds = 0;
    ui.winTop = top;
    ui.winLeft = left;
    ui.winBottom = bottom;
    ui.winRight = right;
    ui.chosenItem = 1;
    ui.widgetMode = 0;
    const ExitKeys exitKeys{std::string(), std::string(1, keychar::Esc), std::string(1, keychar::Enter)};
    PickList(ui, items, exitKeys);
}
