#pragma once

#include "widgets/ui_block.h"

// Fills the UiBlock once at start-up: hardware set-up, defaults, colour
// scheme, cursor shapes, mouse window.
void SetupDisplay(UiBlock& ui);
