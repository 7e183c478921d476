// Placeholder until this part is built.
#include "services/keyboard_mouse.h"

int16_t PollInput(UiBlock&) { return 0; }
int16_t ReadMouse(UiBlock&) { return 0; }
int16_t MouseShown() { return 0; }
void ShowMouse() {}
void HideMouse() {}
void WaitMouseRelease() {}
int16_t MouseHitTest(std::span<const HitRect>, UiBlock&) { return -1; }
std::string ReadKeyString() { return {}; }
bool PeekBiosKey(uint8_t&, uint8_t&) { return false; }
void ReadBiosKey(uint8_t&, uint8_t&) {}
uint8_t KeyboardFlags() { return 0; }
void IdleWait() {}
