/*
 * Computes a 16-bit CRC byte by byte from a table built at compile time, carrying it between calls
 * in crc until a call with more 0 finishes it.
 */
#include "services/checksum.h"

#include <array>

namespace {

// Remainders of the bytes 0..255 for the polynomial 1021h, most significant bit first.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i << 8;
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x8000) ? ((r << 1) ^ 0x1021) : (r << 1);
        table[i] = static_cast<uint16_t>(r);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x1021 && kCrcTable[255] == 0x1EF0);

uint16_t FeedByte(uint16_t r, uint8_t b) {
    // The high byte shifted out picks the remainder to fold in: r 0100h and b 41h give 0041h ^
    // 1021h = 1060h.
    return static_cast<uint16_t>(static_cast<uint16_t>((r << 8) | b) ^ kCrcTable[r >> 8]);
}

}  // namespace

std::string CrcString(int16_t more, uint16_t& crc, std::string_view text) {
    uint16_t r = crc;
    for (char c : text) r = FeedByte(r, static_cast<uint8_t>(c));
    if (more == 0) {
        // Bytes enter at the low end, so two zero bytes are needed to push the last text bytes
        // through the division. The swap then puts the remainder's high byte first in the returned
        // string.
        r = FeedByte(FeedByte(r, 0), 0);
        r = static_cast<uint16_t>((r << 8) | (r >> 8));
    }
    crc = r;
    return std::string{static_cast<char>(r & 0xFF), static_cast<char>(r >> 8)};
}
