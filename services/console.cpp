// Placeholder until this part is built.
#include "services/console.h"

void ConsoleClear() {}
void ConsoleSetColours(int, int) {}
void ConsolePrintAt(int, int, std::string_view) {}
void ConsoleBeep() {}
void ShowTextCursor(int, int, int, int) {}
void HideTextCursor() {}
