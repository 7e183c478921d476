// Console facilities: clearing the screen, the console colours, printing a
// line at a row and column, the console beep, the hardware text cursor.
// Console output goes into the video buffer like every other screen output.
#pragma once

#include <cstdint>
#include <string_view>

void ConsoleClear();                                   // blanks in the console colours
void ConsoleSetColours(int foreground, int background);
void ConsolePrintAt(int row, int col, std::string_view text);
void ConsoleBeep();                                    // BEL: always rings

// The hardware text cursor.
void ShowTextCursor(int row, int col, int startLine, int endLine);
void HideTextCursor();
