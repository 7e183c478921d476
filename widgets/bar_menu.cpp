// The bar menu: a row of items with a highlight bar, hot letters and a
// description line, driven by keys and the mouse.
#include "widgets/bar_menu.h"

#include <algorithm>
#include <array>

#include "codes/key_codes.h"
#include "services/keyboard_mouse.h"
#include "services/sound_timer.h"
#include "services/text_screen.h"
#include "widgets/key_reader.h"

namespace {

// Also sizes Menu::mouse, which has one extra element because its rectangles are numbered from 1.
// Layout stops adding items at this limit, so the index DrawLine uses stays in range.
constexpr int kMaxItems = 100;
constexpr uint8_t kFullBlock = 219;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return Upper(c) >= 'A' && Upper(c) <= 'Z'; }

struct Item {
    // Lines of a long menu take turns on the one menu row, so this is not a screen row.
    int line = 0;
    // The cell of the blank before the name; the name itself starts one cell further right.
    int16_t column = 0;
    int length = 0;      // of the name
    int hot = 0;         // position of the hot letter in the name, 0 = none
};

struct HotKey {
    int16_t scan;
    int item;
};

struct Menu {
    // Scratch record for drawing. Paint overwrites its window fields, so the row and the span are
    // kept separately below.
    UiBlock copy;
    const std::vector<std::string>* names = nullptr;
    const std::vector<std::string>* descriptions = nullptr;
    bool graphics = false;
    int16_t row = 1;                          // the menu row
    int16_t left = 1, right = 1;
    int width = 1;
    std::string blank;
    std::vector<Item> items{Item{}};          // index 0 unused
    std::vector<HotKey> hotKeys;
    std::array<HitRect, kMaxItems + 1> mouse{};
    // These describe the line DrawLine drew last and turn a rectangle number back into an item
    // number.
    int shownLine = 0, firstOnLine = 1, countOnLine = 0;
    int highlighted = 1;
    int16_t descSave = 0, rowSave = 0;

    int count() const { return static_cast<int>(items.size()) - 1; }
    const std::string& name(int i) const { return (*names)[static_cast<size_t>(i)]; }
};

void Paint(Menu& m, int16_t row, int16_t col, int cells, int16_t attr) {
    m.copy.winTop = m.copy.winBottom = row;
    m.copy.winLeft = col;
    m.copy.winRight = static_cast<int16_t>(col + cells - 1);
    PaintAttr(m.copy) = attr;
    PaintWindow(m.copy);
}

// One row of the span, saved without any shadow; 0 when it could not be saved.
int16_t SaveRow(Menu& m, int16_t row) {
    UiBlock b = m.copy;
    b.winTop = b.winBottom = row;
    b.winLeft = m.left;
    b.winRight = m.right;
    b.shadowAttr = 0;
    KeepRegion(b) = 0;
    int16_t h = SaveRegion(b);
    return h > 0 ? h : 0;
}

// Handle 0 is skipped, so BarMenu can end with the same two calls even when a row was not saved,
// as in graphics mode.
void RestoreRow(Menu& m, int16_t handle) {
    if (!handle) return;
    UiBlock b = m.copy;
    RestoreAndRelease(b, handle);
}

// Must run before the first Paint, which overwrites the window in m.copy. Edges off the screen
// fall back to its borders: with 80 columns, left 0 and right 0 give the span 1 to 80. The right
// edge is settled first because the left one is checked against it.
void FixSpan(Menu& m) {
    const UiBlock& ui = m.copy;
    m.right = (ui.winRight < 1 || ui.winRight > ui.screenCols) ? ui.screenCols : ui.winRight;
    m.left = (ui.winLeft < 1 || ui.winLeft > m.right) ? int16_t{1} : ui.winLeft;
    m.width = std::max(m.right - m.left + 1, 1);
    m.blank.assign(static_cast<size_t>(m.width), ' ');
}

void Layout(Menu& m, std::vector<std::string>& names, const std::vector<int16_t>& hotPositions) {
    // Two cells are kept for the blanks around a name, so the longest name still fits a fresh line
    // exactly.
    const size_t maxLength = static_cast<size_t>(std::max(m.width - 2, 0));
    int line = 1, position = 1;
    for (size_t i = 1; i < names.size() && m.count() < kMaxItems; ++i) {
        // Stopping at an empty name, not skipping it, keeps item numbers equal to name indexes.
        if (names[i].empty()) break;
        if (names[i].size() > maxLength) names[i].resize(maxLength);
        const int length = static_cast<int>(names[i].size());
        // The item's last cell is position + length + 1. With a width of 20 and position 13, a
        // name of 6 ends at cell 20 and fits; a name of 7 would need cell 21 and starts the next
        // line.
        if (position + length + 1 > m.width) {
            ++line;
            position = 1;
        }
        Item item{line, static_cast<int16_t>(m.left + position - 1), length, 0};
        position += length + 2;
        const int hot = i < hotPositions.size() ? hotPositions[i] : 0;
        // Checked against the name as cut above, so a position in the lost part gives no hot key.
        if (hot >= 1 && hot <= length && IsLetter(names[i][static_cast<size_t>(hot - 1)])) {
            item.hot = hot;
            const char letter = Upper(names[i][static_cast<size_t>(hot - 1)]);
            m.hotKeys.push_back({LetterScan(letter), static_cast<int>(i)});
        }
        m.items.push_back(item);
    }
    // Starting from the last line means a one-line menu never blanks its row: DrawLine always
    // finds that line already shown.
    m.shownLine = line;
}

// Repaints every item of the line in the plain colours, which also removes the old highlight, and
// rebuilds the mouse rectangles to match. Layout numbers the items of a line consecutively, so the
// first item and a count are enough to identify them.
void DrawLine(Menu& m, int line) {
    HideMouse();
    const int16_t row = m.row;
    if (line != m.shownLine) PrintAtCell(m.copy, row, m.left, m.blank, m.copy.menuAttr);
    m.countOnLine = 0;
    for (int i = 1; i <= m.count(); ++i) {
        const Item& it = m.items[static_cast<size_t>(i)];
        if (it.line != line) continue;
        if (m.countOnLine == 0) m.firstOnLine = i;
        PrintAtCell(m.copy, row, it.column, " " + m.name(i) + " ", m.copy.menuAttr);
        // The hot position counts from 1 and column is the leading blank, so their sum is the
        // letter's cell: column 7 with hot position 1 gives cell 8.
        if (it.hot) Paint(m, row, static_cast<int16_t>(it.column + it.hot), 1, m.copy.menuHotAttr);
        m.mouse[static_cast<size_t>(++m.countOnLine)] = {static_cast<uint16_t>(row), static_cast<uint16_t>(row),
                                                         static_cast<uint16_t>(it.column),
                                                         static_cast<uint16_t>(it.column + it.length + 1)};
    }
    m.shownLine = line;
}

// The bar covers the name and both blanks, hot letter included. The hot colour returns when
// DrawLine repaints the line, so Run calls that first.
void Highlight(Menu& m, int i) {
    HideMouse();
    const Item& it = m.items[static_cast<size_t>(i)];
    const int cells = it.length + 2;
    if (m.graphics) {
        PrintAtCell(m.copy, m.row, it.column, std::string(static_cast<size_t>(cells), static_cast<char>(kFullBlock)),
                static_cast<int16_t>(m.copy.menuHighlightAttr | 0x80));
    } else {
        Paint(m, m.row, it.column, cells, m.copy.menuHighlightAttr);
    }
    if (m.copy.descRow != 0 && static_cast<size_t>(i) < m.descriptions->size()) {
        std::string line = " " + (*m.descriptions)[static_cast<size_t>(i)];
        // Padding to the full span wipes the rest of a longer description shown before.
        line.resize(static_cast<size_t>(m.width), ' ');
        PrintAtCell(m.copy, m.copy.descRow, m.left, line, m.copy.descAttr);
    }
}

void ErrorSound(const Menu& m) {
    if (m.copy.errorSound != 0) PlaySound(kRefusalSound);
}

int Wrap(const Menu& m, int i) {
    if (i < 1) return m.count();
    if (i > m.count()) return 1;
    return i;
}

enum class Outcome { Continue, End, RightButton };

Outcome HotKeyOrExitKey(Menu& m, UiBlock& ui, const std::string& key, const ExitKeys& exitKeys, int& next) {
    // A hot key only moves the highlight; Enter still has to choose. Hot keys are tried before
    // exit keys and win when both match, and of two items with the same letter the first is found.
    auto hot = std::find_if(m.hotKeys.begin(), m.hotKeys.end(), [&](const HotKey& h) { return h.scan == ui.keyScan; });
    if (hot != m.hotKeys.end()) {
        next = hot->item;
        return Outcome::Continue;
    }
    if (IsExitKey(exitKeys, key)) return Outcome::End;
    ErrorSound(m);
    return Outcome::Continue;
}

// Called only with a button down, so no left button means the right one. A hit highlights the item
// at once, but the choice waits until WaitEvent sees the button released.
Outcome MouseEvent(Menu& m, UiBlock& ui, bool& clickPending, int& next) {
    if (!ui.leftButton) return Outcome::RightButton;
    FirstHitRect(ui) = 1;
    // A shorter line leaves old rectangles behind in the array; this limit keeps them out of the
    // test.
    ui.hitLast = static_cast<int16_t>(m.countOnLine);
    const int hit = MouseHitTest(m.mouse, ui);
    if (hit > 0) {
        next = m.firstOnLine + hit - 1;
        clickPending = true;
        return Outcome::Continue;
    }
    if (ui.clickOutsideEnds) return Outcome::End;
    ErrorSound(m);
    WaitMouseRelease();
    return Outcome::Continue;
}

Outcome KeyEvent(Menu& m, UiBlock& ui, const std::string& key, const ExitKeys& exitKeys, int& next) {
    if (ui.keyChar != 0) {
        // The cast through uint8_t keeps characters above 127 positive where char is signed.
        ui.keyChar = static_cast<int16_t>(static_cast<uint8_t>(Upper(static_cast<char>(ui.keyChar))));
        // ESC may come with another key's scan code, so both fields are brought into line for the
        // caller.
        if (ui.keyChar == keychar::Esc) ui.keyScan = scan::Esc;
        if (ui.keyScan == scan::Enter) return Outcome::End;
        if (ui.keyScan == scan::Esc) {
            ui.keyChar = keychar::Esc;
            return Outcome::End;
        }
    } else if (ui.keyScan == scan::Left) {
        next = Wrap(m, m.highlighted - 1);
        return Outcome::Continue;
    } else if (ui.keyScan == scan::Right) {
        next = Wrap(m, m.highlighted + 1);
        return Outcome::Continue;
    }
    return HotKeyOrExitKey(m, ui, key, exitKeys, next);
}

// Waits for an event; a pending click ends the wait as Enter once the left
// button is up.
void WaitEvent(UiBlock& ui, std::string& key, bool& clickPending) {
    do {
        ReadKeyEvent(ui, key);
        if (clickPending && !ui.leftButton) {
            ui.keyScan = scan::Enter;
            ui.keyChar = keychar::Enter;
            clickPending = false;
            return;
        }
    } while (ui.keyScan == 0);
}

Outcome Run(Menu& m, UiBlock& ui, const ExitKeys& exitKeys) {
    int next = m.highlighted;
    bool clickPending = false;
    std::string key;
    for (;;) {
        // The handlers only set next; the redraw happens here, before the next wait, and a wrap
        // may bring in another line.
        if (next != m.highlighted) {
            DrawLine(m, m.items[static_cast<size_t>(next)].line);
            m.highlighted = next;
            Highlight(m, next);
        }
        ShowMouse();
        const bool wasPending = clickPending;
        WaitEvent(ui, key, clickPending);
        // The click has been completed. Testing this before the buttons keeps a right button held
        // at that moment from turning the choice into a right click.
        if (wasPending && !clickPending) return Outcome::End;
        Outcome o = (ui.leftButton || ui.rightButton) ? MouseEvent(m, ui, clickPending, next)
                                                      : KeyEvent(m, ui, key, exitKeys, next);
        if (o != Outcome::Continue) return o;
    }
}

}  // namespace

void BarMenu(UiBlock& ui, std::vector<std::string>& names, const std::vector<int16_t>& hotPositions,
             const std::vector<std::string>& descriptions, const ExitKeys& exitKeys) {
    Menu m;
    m.names = &names;
    m.descriptions = &descriptions;
    m.graphics = GraphicsMode();
    m.copy = ui;
    m.row = ui.winTop;
    FixSpan(m);

    HideMouse();
    if (!m.graphics) {
        // A failed save of the description row is tolerated and that row is just not restored, but
        // without the menu row the call gives up.
        if (m.copy.descRow != 0) m.descSave = SaveRow(m, m.copy.descRow);
        m.rowSave = SaveRow(m, m.row);
        if (!m.rowSave) {
            if (m.descSave) FreeRegion(m.descSave);
            return;
        }
    }
    Layout(m, names, hotPositions);
    if (m.count() == 0) {
        // Nothing to show or choose: put the screen back, chosenItem untouched.
        RestoreRow(m, m.rowSave);
        RestoreRow(m, m.descSave);
        return;
    }
    m.highlighted = (ui.initialItem < 1 || ui.initialItem > m.count()) ? 1 : ui.initialItem;
    DrawLine(m, m.items[static_cast<size_t>(m.highlighted)].line);
    Highlight(m, m.highlighted);

    // The caller sees a right click as the key set in the UiBlock.
    if (Run(m, ui, exitKeys) == Outcome::RightButton) {
        ui.keyChar = ui.rightButtonChar;
        ui.keyScan = ui.rightButtonScan;
    }
    HideMouse();
    // Set however the menu ended, ESC included, so the caller must look at the key fields to tell
    // a choice from a cancel.
    ui.chosenItem = static_cast<int16_t>(m.highlighted);
    RestoreRow(m, m.rowSave);
    RestoreRow(m, m.descSave);
}
