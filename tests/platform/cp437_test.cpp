/*
 * Checks the code page 437 conversions in both directions and the substitutes for terminals
 * without UTF-8. The printable bytes and the high half are compared with what the system's iconv
 * gives, passed through files in a temporary directory, so that test needs iconv with CP437
 * support. The other tests compare against fixed values and need no outside program.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/cp437.h"
#include "tests/support/test_platform.h"

namespace {

// The code points that iconv gives for the bytes 20h-7Eh and 80h-FFh.
std::u32string IconvTable(const TempDir& tmp) {
    std::string bytes;
    // 7Fh is left out because iconv treats it as a control character, while the table under test
    // draws a glyph for it. That leaves 95 + 128 = 223 bytes.
    for (int c = 0x20; c <= 0xFF; ++c)
        if (c != 0x7F) bytes += static_cast<char>(c);
    tmp.write("in", bytes);
    std::string in = (tmp.path() / "in").string(), out = (tmp.path() / "out").string();
    std::string cmd = "iconv -f CP437 -t UTF-32LE '" + in + "' > '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::string raw = tmp.read("out");
    std::u32string cps;
    // UTF-32LE has four bytes per character, lowest first, and no byte order mark: E9 00 00 00
    // becomes U+00E9.
    for (size_t i = 0; i + 3 < raw.size(); i += 4) {
        auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<uint8_t>(raw[i + k])); };
        cps += b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
    }
    return cps;
}

}  // namespace

TEST(Cp437, GlyphsMatchTheCodePage) {
    TempDir tmp;
    std::u32string expected = IconvTable(tmp);
    // Stops the test when the conversion failed and gave an empty table, since the loop below
    // indexes it without a check.
    ASSERT_EQ(expected.size(), 0x5Fu + 0x80u) << "iconv could not convert from CP437";
    size_t k = 0;
    for (int c = 0x20; c <= 0xFF; ++c) {
        if (c == 0x7F) continue;
        EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(static_cast<uint8_t>(c))),
                  static_cast<uint32_t>(expected[k++]))
            << "byte " << std::hex << c;
    }
}

TEST(Cp437, ControlCharacterGlyphs) {
    EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
    EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
    EXPECT_EQ(Cp437ToUnicode(0x0D), U'\u266A');
    EXPECT_EQ(Cp437ToUnicode(0x1F), U'\u25BC');
    EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
}

TEST(Cp437, TypedCharactersMapBackToTheHighHalf) {
    for (int c = 0x80; c <= 0xFF; ++c)
        EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(c))), c) << std::hex << c;
    EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);   // beta typed for sharp s
    // Plain ASCII and the control glyphs give -1, although the smiley is what byte 01h displays.
    EXPECT_EQ(UnicodeToCp437(U'a'), -1);
    EXPECT_EQ(UnicodeToCp437(U'\u263A'), -1);
    EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);
}

TEST(Cp437, FallbacksWithoutUtf8) {
    for (int c = 0; c <= 0xFF; ++c) {
        char a = Cp437Ascii(static_cast<uint8_t>(c));
        EXPECT_TRUE(a >= 0x20 && a <= 0x7E) << std::hex << c;
    }
    EXPECT_EQ(Cp437Ascii('A'), 'A');
    EXPECT_EQ(Cp437Ascii(0x82), 'e');
    EXPECT_EQ(Cp437Ascii(0xC4), '-');
    EXPECT_EQ(Cp437Ascii(0xBA), '|');
    EXPECT_EQ(Cp437Ascii(0xC9), '+');
    // These letters are the VT100 line-drawing set, which has single lines only, so double lines
    // share them. 0 means that the byte has no counterpart there.
    EXPECT_EQ(Cp437LineDrawing(0xC4), 'q');
    EXPECT_EQ(Cp437LineDrawing(0xCD), 'q');
    EXPECT_EQ(Cp437LineDrawing(0xB3), 'x');
    EXPECT_EQ(Cp437LineDrawing(0xC9), 'l');
    EXPECT_EQ(Cp437LineDrawing(0xD9), 'j');
    EXPECT_EQ(Cp437LineDrawing(0xB1), 'a');
    EXPECT_EQ(Cp437LineDrawing(0xDB), '0');
    EXPECT_EQ(Cp437LineDrawing('A'), 0);
    EXPECT_EQ(Cp437LineDrawing(0x82), 0);
}
