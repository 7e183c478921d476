// Text in iconv's character sets, to and from UTF-8.
#include <gtest/gtest.h>

#include "services/charset.h"

TEST(Charset, KnowsIconvNamesButNoSuffixes) {
    EXPECT_TRUE(CharsetKnown("WINDOWS-1252"));
    EXPECT_TRUE(CharsetKnown("latin1"));
    EXPECT_FALSE(CharsetKnown("NO-SUCH-CHARSET"));
    EXPECT_FALSE(CharsetKnown(""));
    EXPECT_FALSE(CharsetKnown("ASCII//TRANSLIT"));
    EXPECT_TRUE(IsCp437Name("ibm437"));
    EXPECT_TRUE(IsCp437Name("cp-437"));
    EXPECT_FALSE(IsCp437Name("CP850"));
    EXPECT_TRUE(IsUtf8Name("utf8"));
}

TEST(Charset, ConvertsBothWaysAndNamesTheFirstFault) {
    std::string utf8, bytes;
    size_t bad = 99;
    ASSERT_TRUE(CharsetToUtf8("Syst\xE8me pr\xEAt \x80", "WINDOWS-1252", utf8, bad));
    EXPECT_EQ(utf8, "Syst\xC3\xA8me pr\xC3\xAAt \xE2\x82\xAC");
    ASSERT_TRUE(Utf8ToCharset(utf8, "WINDOWS-1252", bytes, bad));
    EXPECT_EQ(bytes, "Syst\xE8me pr\xEAt \x80");

    // 0x81 has no character in Windows-1252; U+2500 no place in it.
    EXPECT_FALSE(CharsetToUtf8("ab\x81", "WINDOWS-1252", utf8, bad));
    EXPECT_EQ(bad, 2u);
    EXPECT_FALSE(Utf8ToCharset("ab\xE2\x94\x80", "WINDOWS-1252", bytes, bad));
    EXPECT_EQ(bad, 2u);
    // A sequence cut off at the end.
    EXPECT_FALSE(CharsetToUtf8("ok\xC3", "UTF-8", utf8, bad));
    EXPECT_EQ(bad, 2u);

    // Longer than one buffer of output.
    const std::string big(10000, '\xE9');
    ASSERT_TRUE(CharsetToUtf8(big, "ISO-8859-1", utf8, bad));
    EXPECT_EQ(utf8.size(), 20000u);
}
