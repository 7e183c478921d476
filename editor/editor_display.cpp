// The editor's screen: title, display pass, row and column indicator, scroll
// bar, and the cursor (hardware cursor, or a blinking mark in graphics mode).
#include <algorithm>
#include <string>

#include "editor/editor_state.h"
#include "services/console.h"
#include "services/text_screen.h"
#include "widgets/scroll_bar.h"

namespace {

constexpr uint8_t kInsertMark = 220;      // lower half block
constexpr uint8_t kOverwriteMark = 219;   // full block
constexpr int kIndicatorMinWidth = 20;
constexpr int kIndicatorWipe = 6;

// Styles 1 to 4 are line frames, into which the title and the indicator are joined by junction
// characters; other styles get blanks there.
bool JunctionStyle(int16_t style) { return style >= 1 && style <= 4; }

// The junctions and the frame line character of styles 1 to 4.
char LeftJunction(int16_t style) { return static_cast<char>(style == 2 || style == 3 ? 0xB5 : 0xB4); }
// In code page 437 these have a double arm for styles 2 and 3 and a single arm for 1 and 4,
// matching the edge that FrameLine returns.
char RightJunction(int16_t style) { return static_cast<char>(style == 2 || style == 3 ? 0xC6 : 0xC3); }

// The bottom edge character of the frame style, as the box is drawn.
char FrameLine(int16_t style) {
    switch (style) {
    case 0: return ' ';
    case 1: case 4: return static_cast<char>(0xC4);
    case 2: case 3: return static_cast<char>(0xCD);
    case 5: case 7: return static_cast<char>(0xDC);
    case 6: return static_cast<char>(0xDF);
    // Another style number is itself the character: 42 draws the edge with '*'.
    default: return static_cast<char>(style & 0xFF);
    }
}

void PrintCell(EditorState& s, int row, long col, const std::string& text, int16_t attr) {
    PrintAtCell(s.print, static_cast<int16_t>(row), static_cast<int16_t>(col), text, attr);
}

// The text of line k from firstCol on, cut or filled with blanks to the text width.
std::string RowText(const EditorState& s, int k) {
    std::string row;
    if (k <= s.lineCount) {
        const std::string& line = s.lines[static_cast<size_t>(k)];
        const size_t from = static_cast<size_t>(s.firstCol - 1);
        // substr throws when it starts past the end of the string, so a line that ends left of the
        // view is left to the blank fill below.
        if (from < line.size()) row = line.substr(from, static_cast<size_t>(s.textWidth));
    }
    row.resize(static_cast<size_t>(s.textWidth), ' ');
    return row;
}

void DrawRow(EditorState& s, int row, int k) {
    if (s.textWidth > 0) PrintCell(s, row, s.textLeft, RowText(s, k), s.ui.textAttr);
    // Rows below the text in use are drawn blank and do not count as drawn lines.
    if (k <= s.lineCount) s.lastDrawn = k;
    if (s.markRow == row) s.markRow = 0;   // the row was rewritten: nothing to put back
}

// Graphics mode: put the character that the mark covers back.
void RemoveMark(EditorState& s) {
    // Row 0 means that no mark is on the screen.
    if (s.markRow == 0) return;
    PrintXY(std::string(1, static_cast<char>(s.markChar)), static_cast<int16_t>(s.markRow),
            static_cast<int16_t>(s.markCol), s.ui.textAttr);
    s.markRow = 0;
}

}  // namespace

void DrawTitle(EditorState& s, const std::string& title) {
    const int16_t style = s.ui.frameStyle;
    // Leaves room for the corners, the junctions and the cell before the title: 75 characters at
    // width 80.
    const size_t n = std::min(title.size(), static_cast<size_t>(std::max(s.winWidth - 5, 0)));
    std::string box(n, ' ');
    if (JunctionStyle(style)) box = LeftJunction(style) + box + RightJunction(style);
    PrintCell(s, s.ui.winTop, s.ui.winLeft + 2L, box, s.ui.frameAttr);
    // Printed over the blanks of the box, one cell to the right of its start, so that the title
    // has its own colour between the junctions.
    PrintCell(s, s.ui.winTop, s.ui.winLeft + 3L, title.substr(0, n), s.ui.titleAttr);
}

void DisplayPass(EditorState& s) {
    const Col oldFirst = s.firstCol;
    // A cursor left of the view becomes its first column. Otherwise the view goes back as far left
    // as the cursor allows: at width 80, column 100 gives firstCol 23 and screen column 79, the
    // last text column, while column 50 gives firstCol 1.
    if (s.firstCol > s.curCol)
        s.firstCol = s.curCol;
    else if (s.firstCol < s.curCol)
        s.firstCol = std::max<Col>(s.curCol - (s.winWidth - 3), 1);
    // After a sideways scroll the other rows would still show the old columns, so redrawing the
    // cursor's row is not enough.
    if (s.firstCol != oldFirst) s.fullRedraw = true;
    s.scrCol = s.textLeft + s.curCol - s.firstCol;

    int first = s.curLine - (s.scrRow - s.textTop);
    if (first < 1) {
        first = 1;
        s.scrRow = s.textTop + s.curLine - 1;
    }
    if (s.fullRedraw) {
        // Kept for PageDown, which works out the cursor's row from it.
        s.topLine = first;
        int k = first;
        for (int row = s.textTop; row <= s.textBottom; ++row) DrawRow(s, row, k++);
    } else {
        // Commands that change other rows must have set fullRedraw, because just the cursor's row
        // is rewritten here.
        DrawRow(s, s.scrRow, s.curLine);
    }
    s.fullRedraw = false;
    s.lineRefresh = false;
}

void DrawScrollBar(EditorState& s, int position) {
    int16_t kind = 3;
    // The scroll bar works with 16-bit numbers, hence the limits on both values.
    int16_t total = static_cast<int16_t>(std::min(s.lineCount, 32767));
    int16_t pos = static_cast<int16_t>(std::clamp(position, -32767, 32767));
    ScrollBar(s.ui, kind, total, pos);
    // The count is taken back from total after the call and held within the array's lines.
    s.lineCount = std::clamp<int>(total, 0, s.last);
}

void RefreshIndicator(EditorState& s) {
    // Called before each wait for input, so it returns at once when line, column and mode are as
    // last shown.
    if (s.shownValid && s.shownRow == s.curLine && s.shownCol == s.curCol && s.shownMode == s.insertMode) return;
    if (s.winWidth >= kIndicatorMinWidth) {
        const std::string text = "Row " + std::to_string(s.curLine) + " Col " + std::to_string(s.curCol);
        const int16_t style = s.ui.frameStyle;
        const long at = s.ui.winLeft + 2L;
        const long len = static_cast<long>(text.size());
        // Frame line characters cover the tail of a longer indicator drawn before.
        const long wipeFrom = at + len;
        // The wipe covers at least six cells and reaches the end of the previous indicator, but
        // stops before the corner. Going from "Row 1000 Col 100", which ended in column 20, to
        // "Row 1 Col 1" with winLeft 1 wipes columns 14 to 20.
        const long wipeTo = std::min<long>(std::max<long>(wipeFrom + kIndicatorWipe - 1, s.indicatorEnd),
                                           s.ui.winRight - 1L);
        if (JunctionStyle(style) && wipeTo >= wipeFrom)
            PrintCell(s, s.ui.winBottom, wipeFrom, std::string(static_cast<size_t>(wipeTo - wipeFrom + 1), FrameLine(style)),
                      s.ui.frameAttr);
        else if (!JunctionStyle(style) && s.indicatorEnd > at + len + 1)
            PrintCell(s, s.ui.winBottom, at + len + 2,
                      std::string(static_cast<size_t>(s.indicatorEnd - (at + len + 1)), FrameLine(style)), s.ui.frameAttr);
        const std::string shown = JunctionStyle(style) ? LeftJunction(style) + text + RightJunction(style)
                                                       : ' ' + text + ' ';
        // Drawn after the wipe, which starts under the last character of the text and would
        // otherwise erase it and the right junction.
        PrintCell(s, s.ui.winBottom, at, shown, s.ui.frameAttr);
        s.indicatorEnd = static_cast<int>(at + len + 1);
    }
    s.shownValid = true;
    s.shownRow = s.curLine;
    s.shownCol = s.curCol;
    s.shownMode = s.insertMode;
    // Outside the width test, so a window too narrow for the indicator still gets its scroll bar
    // updated.
    DrawScrollBar(s, -s.curLine);
}

void PlaceCursor(EditorState& s) {
    if (!s.graphics) {
        HideTextCursor();
        if (s.insertMode)
            ShowTextCursor(s.scrRow, static_cast<int>(s.scrCol), s.ui.insertCursorStart, s.ui.insertCursorEnd);
        else
            ShowTextCursor(s.scrRow, static_cast<int>(s.scrCol), s.ui.cursorStart, s.ui.cursorEnd);
        return;
    }
    // The old mark must go before the screen is read below; if the cursor has not moved, the mark
    // itself would be saved as the covered character.
    RemoveMark(s);
    const int16_t row = static_cast<int16_t>(s.scrRow);
    const int16_t col = static_cast<int16_t>(s.scrCol);
    const int16_t covered = ScreenChar(row, col);
    // A cell that reads as 0 is put back as a blank.
    s.markChar = covered == 0 ? ' ' : static_cast<uint8_t>(covered);
    const char mark = static_cast<char>(s.insertMode ? kInsertMark : kOverwriteMark);
    // Bit 7 is the blink bit of a text attribute: 07h becomes 87h.
    PrintXY(std::string(1, mark), row, col, static_cast<int16_t>((s.ui.textAttr | 0x80) & 0xFF));
    // Remembered so that RemoveMark can restore the cell; DrawRow clears it when it rewrites that
    // row.
    s.markRow = s.scrRow;
    s.markCol = col;
}
