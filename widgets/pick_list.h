#pragma once

#include <string>
#include <vector>

#include "services/types.h"
#include "widgets/ui_block.h"

// items[1..]: the list ends at the first empty string or the array's end.
void PickList(UiBlock& ui, const std::vector<std::string>& items, const ExitKeys& exitKeys);

// Sets the window and the pick list's options in the UiBlock, exit keys ESC
// and Enter, and runs PickList.
void ChooseFromList(UiBlock& ui, const std::vector<std::string>& items, int16_t left, int16_t right,
                    int16_t top, int16_t bottom);
