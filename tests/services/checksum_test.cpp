#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/checksum.h"

namespace {

std::string Pad40(const std::string& s) { return s + std::string(40 - s.size(), ' '); }

// The pick list's signature of a list: the first item finished, the others carried on.
uint16_t ListCrc(const std::vector<std::string>& items) {
    uint16_t crc = 0;
    for (size_t i = 0; i < items.size(); ++i) CrcString(i == 0 ? 0 : 1, crc, items[i]);
    return crc;
}

TEST(CrcString, FinishedValueIsByteSwappedXmodemCrc) {
    struct Case {
        std::string text;
        uint16_t xmodem;
    };
    const Case cases[] = {{"123456789", 0x31C3}, {"abc", 0x9DD6}, {"", 0x0000}, {"A", 0x58E5}};
    for (const auto& c : cases) {
        uint16_t crc = 0;
        std::string out = CrcString(0, crc, c.text);
        const uint16_t swapped = static_cast<uint16_t>((c.xmodem << 8) | (c.xmodem >> 8));
        EXPECT_EQ(crc, swapped) << c.text;
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(static_cast<uint8_t>(out[0]), c.xmodem >> 8) << c.text;
        EXPECT_EQ(static_cast<uint8_t>(out[1]), c.xmodem & 0xFF) << c.text;
    }
}

TEST(CrcString, UnfinishedRegisterCarriesIntoTheNextCall) {
    uint16_t crc = 0;
    CrcString(1, crc, "");
    EXPECT_EQ(crc, 0);

    // Feeding "1234" then finishing "56789" equals one finished call over the whole text.
    uint16_t split = 0;
    CrcString(1, split, "1234");
    CrcString(0, split, "56789");
    uint16_t whole = 0;
    CrcString(0, whole, "123456789");
    EXPECT_EQ(split, whole);

    // Bytes above 127 are taken unsigned.
    uint16_t high = 0;
    CrcString(0, high, "\xFF");
    EXPECT_EQ(high, 0xF01E);  // XMODEM of FFh is 1EF0h
}

TEST(CrcString, ListChecksums) {
    EXPECT_EQ(ListCrc({Pad40("DEFAULT SYSTEM CONFIGURATION")}), 25104);
    EXPECT_EQ(ListCrc({Pad40("DEFAULT SYSTEM CONFIGURATION"), Pad40("XMBQ")}), 0);
    EXPECT_EQ(ListCrc({Pad40("DEFAULT SYSTEM CONFIGURATION"), Pad40("NLSD")}), 17000);
}

}  // namespace
