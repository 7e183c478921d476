// Placeholder until this part is built.
#include "services/line_reader.h"

ReadLinesResult ReadLines(const std::string&, LineArray&, int, int) { return {258, 0, false, false}; }
