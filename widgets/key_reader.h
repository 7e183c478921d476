#pragma once

#include <string>

#include "widgets/ui_block.h"

// One look at the keyboard and the mouse: the key string and the event fields.
void ReadKeyEvent(UiBlock& ui, std::string& key);
