// Text between code page 437 and UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "services/cp437_text.h"

TEST(Cp437Text, EveryPrintableByteGoesToUtf8AndBack) {
    std::string bytes;
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x7F) bytes += static_cast<char>(b);
    std::string back;
    size_t badAt = 99;
    ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(bytes), back, badAt));
    EXPECT_EQ(back, bytes);
    // Control characters show as glyphs, never as themselves; a tab stays.
    EXPECT_EQ(Cp437ToUtf8("\t\x1B\x0A\x7F"), "\t\xE2\x86\x90\xE2\x97\x99\xE2\x8C\x82");
}

TEST(Cp437Text, RefusesWhatIsNotUtf8OrNotInTheCodePage) {
    struct Case {
        std::string text;
        size_t badAt;
    } cases[] = {
        {"ab\xE2\x82\xAC", 2},         // the euro sign: not in code page 437
        {"a\xC3", 1},                  // cut short
        {"a\xC0\xA0", 1},              // overlong
        {"\xED\xA0\x80", 0},           // a surrogate
        {"ok\x80", 2},                 // a lone continuation byte
        {"\xF0\x9F\x98\x80", 0},       // outside the code page
    };
    for (const auto& c : cases) {
        std::string bytes;
        size_t badAt = 99;
        EXPECT_FALSE(Utf8ToCp437(c.text, bytes, badAt)) << ::testing::PrintToString(c.text);
        EXPECT_EQ(badAt, c.badAt) << ::testing::PrintToString(c.text);
    }
}
