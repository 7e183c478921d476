// Placeholder until this part is built.
#include "services/library_state.h"

void SystemSetup(UiBlock&) {}
int16_t MouseReset() { return 0; }
void MouseWindow(UiBlock&) {}
std::string GetCurrentDir(int16_t) { return {}; }
int16_t ChangeDir(const std::string&) { return 0; }
