// Text changes: typing, Enter, Del, Backspace, Tab, insert line, delete word,
// delete line, and the line operations they share.
#include <algorithm>
#include <string_view>

#include "editor/editor_state.h"
#include "services/text_screen.h"

namespace {

// The space is a delimiter too, so DeleteWord ends a word at a space as well as at punctuation.
constexpr std::string_view kDelimiters = "(){}[];:?.,<> +=-*&^%!";
constexpr int kDefaultTabWidth = 8;

bool IsDelimiter(char c) { return kDelimiters.find(c) != std::string_view::npos; }

// Columns count from 1 and string positions from 0, so col must be at least 1.
size_t Index(Col col) { return static_cast<size_t>(col - 1); }

// The line is emptied and no longer counts; the cursor goes to the end of
// the line above (a refused LineUp at line 1 sounds and the command goes on).
void DropLastLine(EditorState& s) {
    CursorLine(s).clear();
    // The count may reach 0 here; TypeChar raises it to 1 again before it stores a character.
    // Redrawing is left to the callers, which set fullRedraw themselves.
    s.lineCount = std::max(0, s.lineCount - 1);
    LineUp(s);
    ToLineEnd(s);
}

}  // namespace

void PadToCursor(EditorState& s) {
    const Col end = EndPos(s);
    if (s.curCol > end) CursorLine(s).append(static_cast<size_t>(s.curCol - end), ' ');
}

// Makes an empty line k and moves the lines from k on down by one. Line k is element k of the
// array, and an element after the text must be free to take part, so a full array is left
// unchanged.
void OpenLineAt(EditorState& s, int k) {
    if (s.lineCount >= s.last || k < 1 || k > s.last) return;
    if (k <= s.lineCount) {
        // The empty line after the text takes the place of line k.
        auto first = s.lines.begin() + k;
        auto spare = s.lines.begin() + s.lineCount + 1;
        // With 5 lines in use and k = 3, element 6 moves to 3 and the old 3 to 5 become 4 to 6.
        std::rotate(first, spare, spare + 1);
    }
    s.lines[static_cast<size_t>(k)].clear();
    ++s.lineCount;
    s.fullRedraw = true;
}

// Works only while the cursor is on a line in use. The cursor keeps its line number, so after its
// own line is removed it stands on the one that followed.
void RemoveLineAt(EditorState& s, int k) {
    if (s.lineCount >= s.curLine) {
        if (k >= 1 && k <= s.lineCount) {
            auto first = s.lines.begin() + k;
            auto end = s.lines.begin() + s.lineCount + 1;
            // With 5 lines and k = 2, the old 3 to 5 become 2 to 4 and the removed line lands in
            // element 5, where it is cleared.
            std::rotate(first, first + 1, end);
            s.lines[static_cast<size_t>(s.lineCount)].clear();
        }
        s.lineCount = std::max(0, s.lineCount - 1);
        // Removing a line while the cursor is on the last one would leave it below the text.
        if (s.curLine > 1 && s.curLine > s.lineCount) LineUp(s);
        s.fullRedraw = true;
        s.lineRefresh = true;
    }
    if (s.lineCount == 0) {
        s.lineCount = 1;
        s.scrRow = s.textTop;
        s.scrCol = s.textLeft;
        s.curCol = 1;
        s.fullRedraw = true;   // the cursor row may have moved
    }
}

void TypeChar(EditorState& s, uint8_t c) {
    if (s.lineCount == 0) s.lineCount = 1;
    if (s.curLine > s.lineCount) return;
    s.print.winTop = static_cast<int16_t>(s.scrRow);
    s.print.winLeft = static_cast<int16_t>(s.scrCol);
    s.print.textAttr = s.ui.textAttr;
    const char ch = static_cast<char>(c);
    PrintAt(s.print, std::string_view(&ch, 1));

    std::string& line = CursorLine(s);
    // Inserting applies only before the end of the line. At or past the end both modes append:
    // with "ab" and the cursor in column 5, two spaces are added first and the character becomes
    // the fifth.
    if (s.insertMode && s.curCol < EndPos(s)) {
        line.insert(Index(s.curCol), 1, ch);
    } else {
        PadToCursor(s);
        if (s.curCol == EndPos(s))
            line.push_back(ch);
        else
            line[Index(s.curCol)] = ch;
    }
    DisplayPass(s);
    ColRight(s);
}

void EnterKey(EditorState& s) {
    // Outside insert mode Enter changes no text; it moves to the start of the next line.
    if (!s.insertMode) {
        if (s.curLine < s.last) {
            LineDown(s);
            s.curCol = 1;
            s.fullRedraw = true;
        } else {
            Refuse(s);
        }
        return;
    }
    // Line N has no line below it to open.
    if (s.lineCount >= s.last || s.curLine >= s.last) {
        Refuse(s);
        return;
    }
    std::string rest;
    std::string& line = CursorLine(s);
    // The text from the cursor on goes to the new line: "abcd" with the cursor in column 3 leaves
    // "ab" and carries "cd" down. Past the end, the new line is empty.
    if (s.curCol < EndPos(s)) {
        rest = line.substr(Index(s.curCol));
        line.erase(Index(s.curCol));
    }
    // The checks above cover the cases in which OpenLineAt does nothing, so the line written next
    // is the one just opened. It also sets fullRedraw.
    OpenLineAt(s, s.curLine + 1);
    s.lines[static_cast<size_t>(s.curLine + 1)] = std::move(rest);
    LineDown(s);
    s.curCol = 1;
}

void DeleteChar(EditorState& s) {
    // DeleteLeft sets this flag after moving the cursor. It is cleared before any return, so that
    // a later Del is not taken for a Backspace.
    const bool fromBackspace = s.pendingDelete;
    s.pendingDelete = false;
    std::string& line = CursorLine(s);
    if (s.curCol >= EndPos(s)) {
        if (line.empty()) {
            if (s.curLine >= s.lineCount) {
                Refuse(s);
                return;
            }
            RemoveLineAt(s, s.curLine);
            s.curCol = 1;
        } else {
            if (s.curLine >= s.lineCount) {
                Refuse(s);
                return;
            }
            // The next line joins at the cursor, not at the old end: "ab" with the cursor in
            // column 5 and "xy" below gives "ab  xy".
            PadToCursor(s);
            // The text must be copied before its line is removed. The reference stays good,
            // because the removal shifts only elements below the cursor's line.
            line += s.lines[static_cast<size_t>(s.curLine + 1)];
            RemoveLineAt(s, s.curLine + 1);
        }
        return;
    }
    line.erase(Index(s.curCol), 1);
    // A line that loses its last character is removed, not kept empty.
    if (line.empty()) {
        if (s.curLine == s.lineCount) {
            DropLastLine(s);
        } else {
            const int at = s.curLine;
            RemoveLineAt(s, at);
            // Backspace over the only character of line 1 leaves the cursor there.
            if (fromBackspace && at > 1) {
                LineUp(s);
                ToLineEnd(s);
            }
        }
    }
    s.lineRefresh = true;
    s.fullRedraw = true;
}

// Backspace takes out no character itself: it moves the cursor and sets pendingDelete, which
// leaves the deletion or the joining of lines to DeleteChar.
void DeleteLeft(EditorState& s) {
    if (s.curCol > 1) {
        --s.curCol;
        if (--s.scrCol < s.textLeft) s.fullRedraw = true;
        s.pendingDelete = true;
    } else if (s.curLine > 1) {
        if (s.lines[static_cast<size_t>(s.curLine - 1)].empty()) {
            const int before = s.curLine;
            RemoveLineAt(s, s.curLine - 1);
            // The cursor's text moved up one line, so the cursor must follow. If it was on the
            // last line, RemoveLineAt has already moved it, and a second LineUp would go too far.
            if (s.curLine == before) LineUp(s);
        } else {
            LineUp(s);
            s.curCol = EndPos(s);
            s.pendingDelete = true;
        }
    } else {
        Refuse(s);
    }
}

void TabKey(EditorState& s) {
    const Col width = s.ui.tabWidth > 0 ? s.ui.tabWidth : kDefaultTabWidth;
    // Tab stops lie at column 1 and every width columns after it. With width 8, column 5 gives 4
    // and column 8 gives 9, reduced to 1; both lead to column 9.
    Col n = width - (s.curCol % width) + 1;
    while (n > width) n -= width;
    if (s.insertMode) {
        // The insert position must not lie past the end of the string.
        PadToCursor(s);
        CursorLine(s).insert(Index(s.curCol), static_cast<size_t>(n), ' ');
    }
    s.curCol += n;
    s.lineRefresh = true;
}

void InsertLine(EditorState& s) {
    if (s.lineCount >= s.last) {
        Refuse(s);
        return;
    }
    // The new line takes the cursor's row number, and the old line moves below it.
    OpenLineAt(s, s.curLine);
}

void DeleteWord(EditorState& s) {
    std::string& line = CursorLine(s);
    const Col len = static_cast<Col>(line.size());
    if (s.curCol > len + 1) return;
    // On a delimiter, just that character goes. The length test comes first, since the cursor may
    // stand one column past the text.
    if (s.curCol <= len && IsDelimiter(line[Index(s.curCol)])) {
        line.erase(Index(s.curCol), 1);
    } else {
        Col start = 1;
        // Directly after the text the search begins at the last character, so the word before the
        // cursor is taken.
        for (Col j = std::min(s.curCol, len); j >= 2; --j) {
            if (IsDelimiter(line[Index(j)])) {
                start = j + 1;
                break;
            }
        }
        Col end = len;
        for (Col i = s.curCol + 1; i <= len; ++i) {
            if (IsDelimiter(line[Index(i)])) {
                // A space after the word goes with it, other delimiters stay: in "one two, x",
                // deleting "one" leaves "two, x", and deleting "two" leaves "one , x".
                end = line[Index(i)] == ' ' ? i : i - 1;
                break;
            }
        }
        // The range is empty on an empty line, or when the cursor stands just after a closing
        // delimiter.
        if (start <= end) line.erase(Index(start), static_cast<size_t>(end - start + 1));
        s.curCol = start;
    }
    s.lineRefresh = true;
}

void DeleteLine(EditorState& s) {
    if (s.curLine < s.lineCount) {
        RemoveLineAt(s, s.curLine);
    } else if (s.curLine == s.lineCount) {
        DropLastLine(s);
        s.fullRedraw = true;
    } else {
        Refuse(s);
    }
}
