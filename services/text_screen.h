// Text screen services: printing, boxes, colours, reading the screen back,
// saving and restoring screen regions. Every access is clipped to the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "widgets/ui_block.h"

// What the block's general-purpose fields mean to these services.
// PaintWindow: the attribute painted.
inline int16_t& PaintAttr(UiBlock& ui) { return ui.auxA; }
// ReadScreen: what is read, one of the modes below.
inline int16_t& ReadMode(UiBlock& ui) { return ui.auxA; }
constexpr int16_t kReadPairs = 0;   // character, attribute, character, ...
constexpr int16_t kReadChars = 1;
constexpr int16_t kReadAttrs = 2;
// SaveRegion stores it with the region; RestoreRegion keeps the region's
// block when it is nonzero (to restore it again) and releases it when 0.
inline int16_t& KeepRegion(UiBlock& ui) { return ui.auxA; }
// RestoreRegion: nonzero puts the region at RestoreTop, RestoreLeft instead
// of where it was saved.
inline int16_t& RestoreElsewhere(UiBlock& ui) { return ui.auxB; }
inline int16_t& RestoreTop(UiBlock& ui) { return ui.auxC; }
inline int16_t& RestoreLeft(UiBlock& ui) { return ui.auxD; }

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
// sets the block's saveHandle, saveOffset, KeepRegion and RestoreElsewhere to
// do so.
int16_t RestoreAndRelease(UiBlock& ui, int16_t handle);

// The display is in a graphics mode: no region is saved, and highlights are
// drawn as blinking blocks.
bool GraphicsMode();
