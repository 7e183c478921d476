// Placeholder until this part is built.
#include "widgets/display_setup.h"

void SetupDisplay(UiBlock&) {}
