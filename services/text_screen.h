// Text screen services: printing, boxes, colours, reading the screen back,
// saving and restoring screen regions. Every access is clipped to the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "widgets/ui_block.h"

void PrintAt(UiBlock& ui, std::string_view text);
void PrintXY(std::string_view text, int16_t row, int16_t col, int16_t attr);
// Prints `text` at row, col in colour `attr` on the block's screen; the block
// keeps them as winTop, winLeft and textAttr.
void PrintAtCell(UiBlock& ui, int16_t row, int16_t col, std::string_view text, int16_t attr);
int16_t ScreenChar(int16_t row, int16_t col);
std::string ReadScreen(UiBlock& ui);
void DrawBox(UiBlock& ui);
void PaintWindow(UiBlock& ui);
int16_t SaveRegion(UiBlock& ui);
int16_t RestoreRegion(UiBlock& ui);
int16_t FreeRegion(int16_t handle);
// Puts the region saved under `handle` back where it was and releases it;
// sets the block's saveHandle, saveOffset, auxA and auxB to do so.
int16_t RestoreAndRelease(UiBlock& ui, int16_t handle);

// The display is in a graphics mode: no region is saved, and highlights are
// drawn as blinking blocks.
bool GraphicsMode();
