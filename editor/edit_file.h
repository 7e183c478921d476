#pragma once

#include <string>

#include "services/types.h"
#include "services/ui_block.h"

// Edits `lines` on the whole screen; F1 writes them to `fileName`. A failed
// write ends the program.
void EditFile(UiBlock& ui, LineArray& lines, const std::string& fileName);
