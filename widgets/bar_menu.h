#pragma once

#include <string>
#include <vector>

#include "services/types.h"
#include "widgets/ui_block.h"

// Arrays are indexed from 1; element 0 is not used. Names longer than the
// span allows are cut in the caller's array.
void BarMenu(UiBlock& ui, std::vector<std::string>& names, const std::vector<int16_t>& hotPositions,
             const std::vector<std::string>& descriptions, const ExitKeys& exitKeys);
