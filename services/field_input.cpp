// Placeholder until this part is built.
#include "services/field_input.h"

std::string FieldInput(UiBlock&, const std::string& text) { return text; }
