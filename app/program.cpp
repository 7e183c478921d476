// Placeholder until this part is built.
#include "app/program.h"

#include "platform/platform.h"
void RunProgram(Platform& platform) { platform.endProgram(0, ""); }
void ResetWindow(UiBlock& ui) {
    ui.winTop = 1;
    ui.winLeft = 1;
    ui.winBottom = 25;
    ui.winRight = 80;
}
