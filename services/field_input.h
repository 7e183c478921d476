// One-line field input.
#pragma once

#include <string>

#include "widgets/ui_block.h"

// Edits `text` in the field at winTop, winLeft of fieldLength characters and
// returns it without trailing blanks; the ending key is in keyScan/keyChar.
std::string FieldInput(UiBlock& ui, const std::string& text);

// What the block's general-purpose fields mean to FieldInput.
// Nonzero: every extended key but Ins and Del ends the input.
inline int16_t& ExtendedKeysEnd(UiBlock& ui) { return ui.auxA; }
inline int16_t ExtendedKeysEnd(const UiBlock& ui) { return ui.auxA; }
// Nonzero: every key typed with Ctrl held ends the input.
inline int16_t& CtrlKeysEnd(UiBlock& ui) { return ui.auxB; }
inline int16_t CtrlKeysEnd(const UiBlock& ui) { return ui.auxB; }
// Nonzero: control characters are typed into the field; 0: ignored.
inline int16_t& ControlCharsTyped(UiBlock& ui) { return ui.auxC; }
inline int16_t ControlCharsTyped(const UiBlock& ui) { return ui.auxC; }
// The cursor position, in (0: on the first character that is neither a blank
// nor the fill character) and out (where the ending key was pressed).
inline int16_t& FieldCursor(UiBlock& ui) { return ui.auxD; }
