// Placeholder until this part is built.
#include "services/checksum.h"

std::string CrcString(int16_t, uint16_t&, std::string_view) { return std::string(2, '\0'); }
