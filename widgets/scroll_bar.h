#pragma once

#include <cstdint>

#include "widgets/ui_block.h"

// kind: 0 top row, 1 bottom row, 2 left column, 3 (or more) right column.
// A negative position only draws.
void ScrollBar(UiBlock& ui, int16_t& kind, int16_t& total, int16_t& position);
