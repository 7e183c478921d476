// Placeholder until this part is built.
#include "editor/edit_file.h"

void EditFile(UiBlock&, LineArray&, const std::string&) {}
