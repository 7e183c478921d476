// Placeholder until this part is built.
#include "widgets/bar_menu.h"

void BarMenu(UiBlock&, std::vector<std::string>&, const std::vector<int16_t>&, const std::vector<std::string>&,
             const ExitKeys&) {}
