// Placeholder until this part is built.
#include "app/program.h"

void AddConfiguration(AppState&) {}
void EditConfiguration(AppState&) {}
