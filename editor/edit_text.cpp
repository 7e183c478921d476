// The editor's start-up, loop, exit test and end.
#include "editor/edit_text.h"

#include <algorithm>

#include "editor/editor_state.h"
#include "services/keyboard_mouse.h"
#include "services/sound_timer.h"
#include "services/text_screen.h"
#include "widgets/key_reader.h"

namespace {

constexpr uint8_t kInsertState = 0x80;

bool IsExit(const EditorState& s, const std::string& key, const ExitKeys& exitKeys) {
    if (s.mouseExit) return true;
    for (size_t i = 1; i < exitKeys.size(); ++i)
        if (!exitKeys[i].empty() && exitKeys[i] == key) return true;
    return false;
}

void RunCharCommand(EditorState& s, uint8_t c) {
    switch (c) {
    case 13: EnterKey(s); break;
    case 20: DeleteWord(s); break;
    case 14: InsertLine(s); break;
    case 25: DeleteLine(s); break;
    case 8: DeleteLeft(s); break;
    case 9: TabKey(s); break;
    default:
        if (c >= 32) TypeChar(s, c);
        break;
    }
}

void RunExtendedCommand(EditorState& s, uint8_t scanCode) {
    switch (scanCode) {
    case 72: LineUp(s); break;
    case 116: WordRight(s); break;
    case 77: ColRight(s); break;
    case 115: WordLeft(s); break;
    case 75: ColLeft(s); break;
    case 80: LineDownKey(s); break;
    case 79: ToLineEnd(s); break;
    case 117: LastLine(s); break;
    case 119: FirstLine(s); break;
    case 71: LineStart(s); break;
    case 82: ToggleInsert(s); break;
    case 73: PageUp(s); break;
    case 81: PageDown(s); break;
    case 83: DeleteChar(s); break;
    default: break;
    }
}

// Reads until a key or a mouse button arrives.
void WaitForInput(EditorState& s, std::string& key) {
    ShowMouse();
    do {
        ReadKeyEvent(s.ui, key);
    } while (s.ui.keyScan == 0 && key.empty());
    HideMouse();
}

void EndEditing(EditorState& s) {
    if (s.screenHandle) {
        s.print = s.ui;
        RestoreAndRelease(s.print, s.screenHandle);
    }
    s.ui.hitLast = static_cast<int16_t>(s.lineCount);
}

}  // namespace

EditorState::EditorState(UiBlock& block, LineArray& text) : ui(block), print(block), lines(text) {
    if (lines.size() < 2) lines.resize(2);   // at least one editable line
    last = static_cast<int>(lines.size()) - 1;
    textTop = ui.winTop + 1;
    textBottom = ui.winBottom - 1;
    textLeft = ui.winLeft + 1;
    textRight = ui.winRight - 1;
    winWidth = ui.winRight - ui.winLeft + 1;
    textWidth = std::max(textRight - textLeft + 1, 0);
    scrRow = textTop;
    scrCol = textLeft;
}

int LastLineInUse(const LineArray& lines, int last) {
    for (int k = last; k >= 1; --k)
        if (!lines[static_cast<size_t>(k)].empty()) return k;
    return 0;
}

std::string& CursorLine(EditorState& s) { return s.lines[static_cast<size_t>(s.curLine)]; }

Col EndPos(const EditorState& s) { return static_cast<Col>(s.lines[static_cast<size_t>(s.curLine)].size()) + 1; }

void Refuse() { PlaySound(kRefusalSound); }

void RunCommand(EditorState& s, const std::string& key) {
    if (key.size() == 1)
        RunCharCommand(s, static_cast<uint8_t>(key[0]));
    else if (key.size() == 2 && key[0] == '\0')
        RunExtendedCommand(s, static_cast<uint8_t>(key[1]));
}

void KeepCursorInView(EditorState& s) {
    s.curLine = std::clamp(s.curLine, 1, s.last);
    if (s.scrRow < s.textTop || s.scrRow > std::max(s.textTop, s.textBottom)) {
        s.scrRow = std::clamp(s.scrRow, s.textTop, std::max(s.textTop, s.textBottom));
        s.fullRedraw = true;
    }
    s.curCol = std::max<Col>(s.curCol, 1);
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
            ui.keyChar = 256;
            return;
        }
        s.screenHandle = handle;
    }
    s.insertMode = (KeyboardFlags() & kInsertState) != 0;
    if (ui.frameStyle != 0) {
        DrawBox(ui);
        if (!title.empty()) DrawTitle(s, title);
    }
    s.lineCount = LastLineInUse(lines, s.last);
    s.fullRedraw = true;
    DrawScrollBar(s, -1);
    s.curLine = 1;
    DisplayPass(s);

    for (;;) {
        std::string key;
        if (s.pendingDelete) {
            key = ExtendedKey(83);   // Del
        } else {
            RefreshIndicator(s);
            PlaceCursor(s);
            WaitForInput(s, key);
            MouseActions(s, key);
            if ((!key.empty() || s.mouseExit) && IsExit(s, key, exitKeys)) {
                EndEditing(s);
                return;
            }
        }
        s.lineRefresh = false;
        RunCommand(s, key);
        KeepCursorInView(s);
        if (s.lineRefresh || s.fullRedraw) DisplayPass(s);
    }
}
