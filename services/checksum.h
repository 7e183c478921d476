// 16-bit CRC of a string (polynomial 1021h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// more 0 finishes the CRC; crc is the starting value in and the result out.
// Returns the low byte of the result followed by its high byte.
std::string CrcString(int16_t more, uint16_t& crc, std::string_view text);
