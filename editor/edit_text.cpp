// The editor's start-up, loop, exit test and end.
#include "editor/edit_text.h"

#include <algorithm>

#include "codes/key_codes.h"
#include "editor/editor_state.h"
#include "services/keyboard_mouse.h"
#include "services/sound_timer.h"
#include "services/text_screen.h"
#include "widgets/key_reader.h"

namespace {

void RunCharCommand(EditorState& s, uint8_t c) {
    switch (c) {
    case keychar::Enter: EnterKey(s); break;
    case keychar::CtrlT: DeleteWord(s); break;
    case keychar::CtrlN: InsertLine(s); break;
    case keychar::CtrlY: DeleteLine(s); break;
    case keychar::Backspace: DeleteLeft(s); break;
    case keychar::Tab: TabKey(s); break;
    default:
        // Control characters without a case above are dropped, so they do not enter the text.
        if (c >= 32) TypeChar(s, c);
        break;
    }
}

void RunExtendedCommand(EditorState& s, uint8_t scanCode) {
    switch (scanCode) {
    case scan::Up: LineUp(s); break;
    case scan::CtrlRight: WordRight(s); break;
    case scan::Right: ColRight(s); break;
    case scan::CtrlLeft: WordLeft(s); break;
    case scan::Left: ColLeft(s); break;
    case scan::Down: LineDownKey(s); break;
    case scan::End: ToLineEnd(s); break;
    case scan::CtrlEnd: LastLine(s); break;
    case scan::CtrlHome: FirstLine(s); break;
    case scan::Home: LineStart(s); break;
    case scan::Ins: ToggleInsert(s); break;
    case scan::PgUp: PageUp(s); break;
    case scan::PgDn: PageDown(s); break;
    case scan::Del: DeleteChar(s); break;
    default: break;
    }
}

// Reads until a key or a mouse button arrives.
void WaitForInput(EditorState& s, std::string& key) {
    // The mouse pointer is shown just for the wait and hidden again before the caller draws. The
    // key can come back empty, when keyScan alone reports the event; RunCommand then does nothing.
    ShowMouse();
    do {
        ReadKeyEvent(s.ui, key);
    } while (s.ui.keyScan == 0 && key.empty());
    HideMouse();
}

// A pasted key goes in as in insert mode, whatever the mode: a paste never
// overwrites the text below the cursor.
void RunPasted(EditorState& s, const std::string& key) {
    const bool mode = s.insertMode;
    s.insertMode = true;
    RunCommand(s, key);
    // Restoring the mode also undoes a switch made by the key itself, such as a pasted Ins.
    s.insertMode = mode;
}

void EndEditing(EditorState& s) {
    // EditText sets the handle when it has saved the screen, which it does not do in graphics mode
    // or with a non-zero widgetMode.
    if (s.screenHandle) {
        s.print = s.ui;
        RestoreAndRelease(s.print, s.screenHandle);
    }
    // Hands the number of lines in use back to the caller; EditFile passes it on to
    // SaveEditedLines.
    s.ui.hitLast = static_cast<int16_t>(s.lineCount);
}

}  // namespace

EditorState::EditorState(UiBlock& block, LineArray& text) : ui(block), print(block), lines(text) {
    // Element 0 is not a text line, so two elements are needed. With fewer, last would be below 1
    // and the clamps of curLine to 1..last would have crossed bounds.
    if (lines.size() < 2) lines.resize(2);   // at least one editable line
    last = static_cast<int>(lines.size()) - 1;
    // The text area is the window without its frame: a window of 25 by 80 at row 1, column 1 gives
    // rows 2 to 24 and columns 2 to 79. winWidth still counts the frame (80), textWidth does not
    // (78).
    textTop = ui.winTop + 1;
    textBottom = ui.winBottom - 1;
    textLeft = ui.winLeft + 1;
    textRight = ui.winRight - 1;
    winWidth = ui.winRight - ui.winLeft + 1;
    textWidth = std::max(textRight - textLeft + 1, 0);
    scrRow = textTop;
    scrCol = textLeft;
}

// Searching from the end keeps empty lines between used ones in the count. The caller must pass a
// last below lines.size().
int LastLineInUse(const LineArray& lines, int last) {
    for (int k = last; k >= 1; --k)
        if (!lines[static_cast<size_t>(k)].empty()) return k;
    return 0;
}

std::string& CursorLine(EditorState& s) { return s.lines[static_cast<size_t>(s.curLine)]; }

// The column just after the last character, where typing would append; 1 on an empty line.
Col EndPos(const EditorState& s) { return static_cast<Col>(s.lines[static_cast<size_t>(s.curLine)].size()) + 1; }

// Sounds once per paste, however many of its keys are refused. EditText clears pasteRefused when a
// new paste begins.
void Refuse(EditorState& s) {
    if (s.pasting) {
        if (s.pasteRefused) return;
        s.pasteRefused = true;
    }
    PlaySound(kRefusalSound);
}

// One byte is a character; a zero byte followed by a scan code is an extended key. Other keys, the
// empty one included, are ignored.
void RunCommand(EditorState& s, const std::string& key) {
    if (key.size() == 1)
        RunCharCommand(s, static_cast<uint8_t>(key[0]));
    else if (key.size() == 2 && key[0] == '\0')
        RunExtendedCommand(s, static_cast<uint8_t>(key[1]));
}

void KeepCursorInView(EditorState& s) {
    s.curLine = std::clamp(s.curLine, 1, s.last);
    // The max keeps the bounds in order in a window too low to hold a text row, because std::clamp
    // needs low <= high.
    if (s.scrRow < s.textTop || s.scrRow > std::max(s.textTop, s.textBottom)) {
        s.scrRow = std::clamp(s.scrRow, s.textTop, std::max(s.textTop, s.textBottom));
        s.fullRedraw = true;
    }
    s.curCol = std::max<Col>(s.curCol, 1);
    // Computed afresh from curCol, so a command that left scrCol inexact is corrected here. With
    // textLeft 2 and firstCol 1, column 79 gives cell 80, beyond textRight 79, and the view must
    // scroll.
    const Col cell = s.textLeft + s.curCol - s.firstCol;
    if (cell < s.textLeft || cell > s.textRight)
        s.fullRedraw = true;   // the display pass scrolls the view and places the cursor
    else
        s.scrCol = cell;
}

void EditText(UiBlock& ui, const std::string& title, LineArray& lines, const ExitKeys& exitKeys) {
    EditorState s(ui, lines);
    s.graphics = GraphicsMode();
    if (!s.graphics && ui.widgetMode == 0) {
        ui.saveHandle = 0;
        const int16_t handle = SaveRegion(ui);
        if (handle == -1) {
            // keyScan is untouched on this path and may still hold F1 from earlier; this value
            // keeps EditFile from taking that for a request to save.
            ui.keyChar = kEditorNotStarted;
            return;
        }
        s.screenHandle = handle;
    }
    s.insertMode = (KeyboardFlags() & shiftbit::Insert) != 0;
    if (ui.frameStyle != 0) {
        DrawBox(ui);
        if (!title.empty()) DrawTitle(s, title);
    }
    // Must precede DrawScrollBar, which uses lineCount as the bar's total.
    s.lineCount = LastLineInUse(lines, s.last);
    s.fullRedraw = true;
    DrawScrollBar(s, -1);
    s.curLine = 1;
    DisplayPass(s);

    for (;;) {
        std::string key;
        bool pasted = false;
        // While a delete is pending the loop runs Del itself, without waiting for input or testing
        // the exit keys.
        if (s.pendingDelete) {
            key = ExtendedKey(scan::Del);
        } else {
            RefreshIndicator(s);
            PlaceCursor(s);
            WaitForInput(s, key);
            pasted = !key.empty() && LastKeyPasted();
            // A run of pasted keys is one paste: a typed key or a click ends it.
            if (pasted && !s.pasting) s.pasteRefused = false;
            s.pasting = pasted;
            MouseActions(s, key);
            // Tested before the key is run, so an exit key does not change the text.
            if (s.mouseExit || (!key.empty() && IsExitKey(exitKeys, key))) {
                EndEditing(s);
                return;
            }
        }
        s.lineRefresh = false;
        if (pasted)
            RunPasted(s, key);
        else
            RunCommand(s, key);
        // Must run before the test below, as it may request the full redraw that scrolls the view.
        KeepCursorInView(s);
        if (s.lineRefresh || s.fullRedraw) DisplayPass(s);
    }
}
