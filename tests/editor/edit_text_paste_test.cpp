// A paste in the editor: inserted whole, whatever the mode, however long.
#include <gtest/gtest.h>

#include <string>

#include "tests/editor/editor_fixture.h"

TEST(EditorPaste, GoesInAsInInsertModeAndTypingOverwritesAgain) {
    EditorFixture f;
    f.setLines({"abcd", "tail"});   // overwrite mode: the Insert state is off
    f.host.ext(scan::Right);
    f.host.paste("XY\rZ");
    f.host.type("Q");
    f.run({});
    EXPECT_EQ(f.lines[1], "aXY");
    EXPECT_EQ(f.lines[2], "ZQcd");
    EXPECT_EQ(f.lines[3], "tail");
    EXPECT_NE(f.indicator().find("Row 2 Col 3"), std::string::npos) << f.indicator();
    EXPECT_EQ(f.refusals(), 0);
}

TEST(EditorPaste, TenThousandCharactersArriveWhole) {
    EditorFixture f;
    f.setLines({"end"});
    std::string text;
    for (int line = 0; line < 100; ++line) text += std::string(98, static_cast<char>('A' + line % 26)) + "x\r";
    f.host.paste(text);
    f.run({});
    for (int line = 0; line < 100; ++line)
        ASSERT_EQ(f.lines[static_cast<size_t>(line + 1)], std::string(98, static_cast<char>('A' + line % 26)) + "x")
            << line + 1;
    EXPECT_EQ(f.lines[101], "end");
    EXPECT_EQ(f.host.bufferFullBells, 0);
}

// Lines past what the editor holds are refused; within one paste the
// refusal sounds once (each sound waits its notes out), and again in the
// next paste.
TEST(EditorPaste, MoreLinesThanTheEditorHoldsSoundOneRefusal) {
    EditorFixture f;
    f.setLines({"end"});
    std::string text;
    for (int line = 0; line < 1250; ++line) text += "L\r";
    f.host.paste(text);
    f.run({});
    EXPECT_EQ(f.refusals(), 1);
    f.host.type("x");
    f.host.paste(text);
    f.run({});
    EXPECT_EQ(f.refusals(), 2);
}
