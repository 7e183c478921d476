#pragma once

#include <string>

#include "services/types.h"
#include "widgets/ui_block.h"

// The full-screen editor on lines 1..N of `lines` inside the UiBlock's window.
void EditText(UiBlock& ui, const std::string& title, LineArray& lines, const ExitKeys& exitKeys);

// The last of lines 1 to `last` that is not empty; 0 when all are. The editor
// starts with this many lines in use.
int LastLineInUse(const LineArray& lines, int last);

// keyChar after EditText when the screen could not be saved: nothing was edited.
constexpr int16_t kEditorNotStarted = 256;
