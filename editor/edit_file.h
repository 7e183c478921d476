#pragma once

#include <cstdint>
#include <string>

#include "services/types.h"
#include "widgets/ui_block.h"

// Edits `lines` on the whole screen; F1 writes them to `fileName`. A failed
// write ends the program.
void EditFile(UiBlock& ui, LineArray& lines, const std::string& fileName);

// Writes `lines` as F1 does when lines 1 to lineCount are in use: element 0,
// those lines and, when there are fewer than 150, one empty line; then 1Ah.
// 0, or -1 with the error in LastError.
int16_t SaveEditedLines(const std::string& fileName, const LineArray& lines, int lineCount);
