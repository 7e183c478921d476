// One-line field input.
#pragma once

#include <string>

#include "widgets/ui_block.h"

// Edits `text` in the field at winTop, winLeft of fieldLength characters and
// returns it without trailing blanks; the ending key is in keyScan/keyChar.
std::string FieldInput(UiBlock& ui, const std::string& text);
