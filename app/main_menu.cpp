// Placeholder until this part is built.
#include "app/program.h"

MainMenu BuildMainMenu() { return {}; }
void MainMenuLoop(AppState&) {}
