// Placeholder until this part is built.
#include "widgets/key_reader.h"

void ReadKeyEvent(UiBlock&, std::string& key) { key.clear(); }
