// Cursor movement: by character, word, line and page, to the ends of a line
// and of the text, and the insert/overwrite switch.
#include <algorithm>

#include "editor/editor_state.h"

namespace {

// Columns count from 1, so col must lie within 1 and the line's length; the callers test that
// bound before they call.
bool IsBlank(const std::string& line, Col col) { return line[static_cast<size_t>(col - 1)] == ' '; }

Col Length(const std::string& line) { return static_cast<Col>(line.size()); }

}  // namespace

// Cursor line and screen row move together. When the row would leave the window it stays at
// textTop, and the redraw scrolls the view, because DisplayPass derives its first line from
// curLine and scrRow.
void LineUp(EditorState& s) {
    if (s.curLine <= 1) {
        Refuse(s);
        return;
    }
    --s.curLine;
    if (--s.scrRow < s.textTop) {
        s.scrRow = s.textTop;
        s.fullRedraw = true;
    }
}

void LineDown(EditorState& s) {
    if (s.curLine >= s.last) {
        Refuse(s);
        return;
    }
    ++s.curLine;
    // Stepping below the last line in use takes the next line into use, so this function can
    // lengthen the text up to s.last.
    if (s.curLine > s.lineCount) s.lineCount = s.curLine;
    if (++s.scrRow > s.textBottom) {
        s.scrRow = s.textBottom;
        s.fullRedraw = true;
    }
}

void LineDownKey(EditorState& s) {
    // The key stops at lineCount, whereas LineDown itself goes on to s.last, so pressing Down does
    // not add lines.
    if (s.curLine < s.lineCount)
        LineDown(s);
    else
        Refuse(s);
}

// There is no stop at the end of the line: the cursor may stand beyond the text, and WordLeft
// pulls it back to EndPos first.
void ColRight(EditorState& s) {
    ++s.curCol;
    if (++s.scrCol > s.textRight) s.fullRedraw = true;
}

void ToLineEnd(EditorState& s) {
    std::string& line = CursorLine(s);
    if (line.empty()) {
        s.curCol = 1;
        s.scrCol = s.textLeft;
        // The empty line becomes one blank, so LastLineInUse would count it as in use from now on.
        line.assign(1, ' ');
        return;
    }
    const Col old = s.curCol;
    const Col end = EndPos(s);
    s.curCol = end;
    // From far right the cursor advances by one text width instead of jumping to a distant end.
    // With winWidth 80, column 78 and end 200, it goes to 156; the next press reaches 200.
    if (old >= s.winWidth - 2 && end > s.winWidth + old) s.curCol = old + s.winWidth - 2;
    s.fullRedraw = true;
}

void ColLeft(EditorState& s) {
    if (s.curCol > 1) {
        --s.curCol;
        if (--s.scrCol < s.textLeft) s.fullRedraw = true;
    } else if (s.curLine > 1) {
        LineUp(s);
        ToLineEnd(s);
        s.fullRedraw = true;
    } else {
        Refuse(s);
    }
}

// Goes back one screen at a time while the cursor is far right. With winWidth 80, column 100
// becomes 100 - 77 = 23, and the next press gives column 1.
void LineStart(EditorState& s) {
    if (s.curCol > s.winWidth - 2)
        s.curCol -= s.winWidth - 3;
    else
        s.curCol = 1;
    s.curCol = std::max<Col>(s.curCol, 1);
    s.scrCol = s.textLeft;
    if (s.firstCol > 1) s.fullRedraw = true;
}

void PageUp(EditorState& s) {
    if (s.curLine <= 1) {
        Refuse(s);
        return;
    }
    // The first press goes to the top row without scrolling; from the top row it scrolls. In a
    // window of rows 1 to 25 that is 24 - 2 = 22 lines for 23 text rows, so the old top line
    // reappears at the bottom.
    if (s.scrRow > s.textTop) {
        s.curLine = std::max(1, s.curLine - (s.scrRow - s.textTop));
        s.scrRow = s.textTop;
    } else {
        s.curLine = std::max(1, s.curLine - (s.textBottom - s.textTop));
        s.scrRow = s.textTop;
        s.fullRedraw = true;
    }
}

void PageDown(EditorState& s) {
    if (s.curLine == s.lineCount) {
        Refuse(s);
        return;
    }
    if (s.scrRow < s.textBottom) {
        s.curLine += s.textBottom - s.scrRow;
        s.scrRow = s.textBottom;
    } else {
        // This is the full number of text rows, 25 - 1 - 1 = 23 in a window of rows 1 to 25, one
        // more than PageUp scrolls.
        s.curLine = std::min(s.lineCount, s.curLine + (s.ui.winBottom - s.ui.winTop - 1));
    }
    s.fullRedraw = true;
    if (s.curLine > s.lineCount) {
        // At least line 1: with no line in use the cursor stays on the text.
        s.curLine = std::max(1, s.lineCount);
        // The row follows from the line that the last full redraw put at the top. With topLine 1,
        // textTop 2 and 10 lines in use, the cursor ends in row 11.
        s.scrRow = s.textTop + s.curLine - s.topLine;
    }
    s.curLine = std::clamp(s.curLine, 1, s.last);
}

void FirstLine(EditorState& s) {
    if (s.curLine == 1 && s.scrRow == s.textTop) return;
    s.curLine = 1;
    s.scrRow = s.textTop;
    s.curCol = 1;
    s.fullRedraw = true;
}

void LastLine(EditorState& s) {
    if (s.lineCount <= s.curLine) return;
    // The last line goes to the top row, with blank rows below it.
    s.scrRow = s.textTop;
    s.curLine = s.lineCount;
    s.curCol = 1;
    s.fullRedraw = true;
}

void WordRight(EditorState& s) {
    const std::string& line = CursorLine(s);
    const Col len = Length(line);
    Col j = s.curCol;
    while (j <= len && !IsBlank(line, j)) ++j;
    if (j <= len) {
        while (j <= len && IsBlank(line, j)) ++j;
        s.curCol = j;   // the first character after the blanks, or the end position
    } else {
        // No blank follows on this line, so the next word is sought at the start of the line
        // below.
        s.curCol = 1;
        LineDown(s);
    }
    s.fullRedraw = true;
}

void WordLeft(EditorState& s) {
    if (s.curCol == 1) {
        if (s.curLine == 1) {
            Refuse(s);
        } else {
            LineUp(s);
            while (s.curLine > 1 && CursorLine(s).empty()) LineUp(s);
            s.curCol = EndPos(s);
            s.fullRedraw = true;
        }
    }
    // Fetched after the moves above, since CursorLine depends on curLine.
    const std::string& line = CursorLine(s);
    s.curCol = std::min(s.curCol, EndPos(s));
    // Skips blanks to the left, then the word itself. In "ab  cd", column 5 leads to i = 2, j = 0
    // and target 1.
    Col i = s.curCol - 1;
    while (i >= 1 && IsBlank(line, i)) --i;
    Col j = i;
    while (j >= 1 && !IsBlank(line, j)) --j;
    const Col target = j + 1;
    s.scrCol += target - s.curCol;
    if (s.scrCol < s.textLeft) s.fullRedraw = true;
    s.curCol = target;
}

void ToggleInsert(EditorState& s) { s.insertMode = !s.insertMode; }
