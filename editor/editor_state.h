// The state of one run of the full-screen editor and the operations that the
// loop, the cursor moves, the text changes and the display pass share.
#pragma once

#include <cstdint>
#include <string>

#include "services/types.h"
#include "widgets/ui_block.h"

// Columns within a line: no 16-bit limit, lines have no length limit.
using Col = int64_t;

struct EditorState {
    EditorState(UiBlock& block, LineArray& text);

    UiBlock& ui;          // the caller's block: window, colours, events, results
    UiBlock print;        // private copy that PrintAt takes its row, column and colour from
    LineArray& lines;
    int last = 0;         // N, the array's upper bound

    // Geometry, fixed at the start.
    int textTop = 0, textBottom = 0, textLeft = 0, textRight = 0;
    int winWidth = 0;
    int textWidth = 0;    // at least 0

    int curLine = 1;
    Col curCol = 1;
    int scrRow = 0;
    Col scrCol = 0;
    Col firstCol = 1;
    int topLine = 1;
    int lastDrawn = 0;
    int lineCount = 0;

    bool insertMode = false;
    bool fullRedraw = false;
    bool lineRefresh = false;
    bool pendingDelete = false;
    bool mouseExit = false;
    bool pasting = false;       // the key being run came from a paste
    bool pasteRefused = false;  // this paste has sounded its refusal

    // What the indicator shows.
    bool shownValid = false;
    int shownRow = 0;
    Col shownCol = 0;
    bool shownMode = false;
    int indicatorEnd = 0;     // last column of the indicator drawn before (0: none)

    // Graphics mode: the blinking mark in place of the hardware cursor.
    bool graphics = false;
    int markRow = 0;          // 0: no mark drawn
    int markCol = 0;
    uint8_t markChar = ' ';

    int16_t screenHandle = 0;
};

// Helpers on the cursor's line.
std::string& CursorLine(EditorState& s);
Col EndPos(const EditorState& s);       // length of the cursor's line + 1
void Refuse(EditorState& s);            // the refusal sound, once within a paste

// Cursor moves (cursor_moves.cpp).
void LineUp(EditorState& s);
void LineDown(EditorState& s);
void ColRight(EditorState& s);
void ToLineEnd(EditorState& s);
void ColLeft(EditorState& s);
void LineStart(EditorState& s);
void PageUp(EditorState& s);
void PageDown(EditorState& s);
void FirstLine(EditorState& s);
void LastLine(EditorState& s);
void WordRight(EditorState& s);
void WordLeft(EditorState& s);
void LineDownKey(EditorState& s);       // Down: limited by the lines in use
void ToggleInsert(EditorState& s);

// Line operations and text changes (text_changes.cpp).
void PadToCursor(EditorState& s);
void OpenLineAt(EditorState& s, int k);
void RemoveLineAt(EditorState& s, int k);
void TypeChar(EditorState& s, uint8_t c);
void EnterKey(EditorState& s);
void DeleteChar(EditorState& s);
void DeleteLeft(EditorState& s);
void TabKey(EditorState& s);
void InsertLine(EditorState& s);
void DeleteWord(EditorState& s);
void DeleteLine(EditorState& s);

// Screen (editor_display.cpp).
void DrawTitle(EditorState& s, const std::string& title);
void DisplayPass(EditorState& s);
void RefreshIndicator(EditorState& s);
void PlaceCursor(EditorState& s);
void DrawScrollBar(EditorState& s, int position);

// Mouse (editor_mouse.cpp): the actions after a button was reported; may
// replace the key string (the scroll bar's arrows act as Up and Down).
void MouseActions(EditorState& s, std::string& key);

// The command of a key string (edit_text.cpp), and the invariant that the
// cursor cell follows from curCol and firstCol.
void RunCommand(EditorState& s, const std::string& key);
void KeepCursorInView(EditorState& s);
