// Keyboard poll and mouse services.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "services/types.h"
#include "widgets/ui_block.h"

int16_t PollInput(UiBlock& ui);          // 0 nothing, 1 a button down, 2 a key waiting
int16_t ReadMouse(UiBlock& ui);
int16_t MouseShown();
void ShowMouse();
void HideMouse();
void WaitMouseRelease();
// Tests the rectangles FirstHitRect(ui) to ui.hitLast for the mouse at row
// keyChar, column keyScan. rects[0] is the array's lower bound,
// rects.size() - 1 its upper bound.
int16_t MouseHitTest(std::span<const HitRect> rects, UiBlock& ui);
inline int16_t& FirstHitRect(UiBlock& ui) { return ui.auxA; }

// Take the waiting key from the keyboard as a key string (one character, or
// NUL + scan code for a key without a character); waits for one if none.
std::string ReadKeyString();
// The BIOS keyboard: the waiting key without taking it, taking it, the flags.
bool PeekBiosKey(uint8_t& scan, uint8_t& ch);
void ReadBiosKey(uint8_t& scan, uint8_t& ch);
uint8_t KeyboardFlags();                 // bit 7: Insert state
// The key taken last came from a paste, not from typing.
bool LastKeyPasted();
// Nothing to do: let the platform show the screen and wait for input.
void IdleWait();
