// The dialog box of Add and Edit and its title input.
#pragma once

#include <cstdint>
#include <string>

#include "widgets/ui_block.h"

enum class TitleDialog { Add, Edit };

// Saves the whole screen, draws the box over rows 5 to 20 and columns 15 to
// 65 with its texts for configuration n, and returns the handle of the saved
// screen.
int16_t OpenTitleDialog(UiBlock& ui, TitleDialog kind, int n);
// Puts the saved screen back and releases it.
void CloseTitleDialog(UiBlock& ui, int16_t savedScreen);

// Edits `title` in a field of its length at row, col in textAttr; the
// ending key is in keyChar (13 Enter, 27 ESC, 0 an extended key).
void TitleInput(UiBlock& ui, std::string& title, int16_t row, int16_t col);
