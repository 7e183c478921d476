// Placeholder until this part is built.
#include "widgets/scroll_bar.h"

void ScrollBar(UiBlock&, int16_t&, int16_t&, int16_t&) {}
