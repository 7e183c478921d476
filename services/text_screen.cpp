// Placeholder until this part is built.
#include "services/text_screen.h"

void PrintAt(UiBlock&, std::string_view) {}
void PrintXY(std::string_view, int16_t, int16_t, int16_t) {}
int16_t ScreenChar(int16_t, int16_t) { return 0; }
std::string ReadScreen(UiBlock&) { return {}; }
void DrawBox(UiBlock&) {}
void PaintWindow(UiBlock&) {}
int16_t SaveRegion(UiBlock&) { return -1; }
int16_t RestoreRegion(UiBlock&) { return -1; }
int16_t FreeRegion(int16_t) { return -1; }
