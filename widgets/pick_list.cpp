// Placeholder until this part is built.
#include "widgets/pick_list.h"

void PickList(UiBlock&, std::vector<std::string>&, const ExitKeys&) {}
void ChooseFromList(UiBlock& ui, std::vector<std::string>&, int16_t, int16_t, int16_t, int16_t) { ui.keyChar = 27; }
