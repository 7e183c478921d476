// Placeholder until this part is built.
#include "editor/edit_text.h"

void EditText(UiBlock& ui, const std::string&, LineArray&, const ExitKeys&) { ui.keyChar = 256; }
