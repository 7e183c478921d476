// Mouse actions of the editor: a right click or a click on the frame ends
// editing, the scroll bar column scrolls, a click in the text moves the cursor.
#include <algorithm>

#include "codes/key_codes.h"
#include "editor/editor_state.h"
#include "services/keyboard_mouse.h"
#include "widgets/scroll_bar.h"

namespace {

void EndByMouse(EditorState& s) {
    s.mouseExit = true;
    s.ui.keyScan = s.ui.rightButtonScan;
    s.ui.keyChar = s.ui.rightButtonChar;
    // The next widget must not see the button still held.
    WaitMouseRelease();
}

void JumpToLine(EditorState& s, int p) {
    if (s.topLine <= p && p <= s.lastDrawn) {
        s.scrRow += p - s.curLine;
    } else {
        s.fullRedraw = true;
        if (p > s.lineCount - (s.textBottom - s.textTop))
            s.scrRow = s.textBottom - (s.lineCount - p);
        else
            s.scrRow = s.textTop;
    }
    s.curLine = p;
}

void ScrollBarClick(EditorState& s, int row, std::string& key) {
    int16_t kind = 3;
    int16_t total = static_cast<int16_t>(std::min(s.lineCount, 32767));
    int16_t pos = static_cast<int16_t>(std::min(s.curLine, 32767));
    ScrollBar(s.ui, kind, total, pos);
    s.lineCount = std::clamp<int>(total, 0, s.last);
    if (row == s.ui.winTop + 1) {
        key = ExtendedKey(scan::Up);
    } else if (row == s.ui.winBottom - 1) {
        key = ExtendedKey(scan::Down);
    } else if (pos != s.curLine) {
        // The bar reports a line of the text: 1 to the lines in use.
        JumpToLine(s, std::clamp<int>(pos, 1, std::clamp(s.lineCount, 1, s.last)));
    }
}

void TextClick(EditorState& s, int row, int col) {
    int line = s.curLine + row - s.scrRow;
    // A click below the row of line N goes to line N.
    if (line > s.last) {
        row -= line - s.last;
        line = s.last;
    }
    if (line < 1) {
        row += 1 - line;
        line = 1;
    }
    s.curLine = line;
    s.scrRow = row;
    s.curCol += col - s.scrCol;
    s.scrCol = col;
    s.curCol = std::max<Col>(s.curCol, 1);
}

}  // namespace

void MouseActions(EditorState& s, std::string& key) {
    UiBlock& ui = s.ui;
    if (ui.rightButton) {
        EndByMouse(s);
        return;
    }
    if (!ui.leftButton || !key.empty()) return;
    const int row = ui.keyChar, col = ui.keyScan;
    if (row <= ui.winTop || row >= ui.winBottom || col < s.textLeft || col > ui.winRight) {
        if (ui.clickOutsideEnds) EndByMouse(s);
    } else if (col == ui.winRight) {
        ScrollBarClick(s, row, key);
    } else {
        TextClick(s, row, col);
    }
}
