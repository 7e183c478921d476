// Placeholder until this part is built.
#include "app/program.h"

void SelectConfiguration(AppState&) {}
