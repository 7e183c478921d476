/*
 * Checks how text becomes an array of lines, by ReadLines from a file on the test drive and by
 * SplitLines from bytes in memory. The two table tests write a file, read it into an array of 151
 * elements, and compare the filled range, the flags for leftover text and the elements beside the
 * range. The other two send an array through WriteLineArray and back, and make reading fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_machine.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "services/line_reader.h"

namespace {

struct LineReader : TestMachine<>, ::testing::Test {
};

using Lines = std::vector<std::string>;

}  // namespace

// Each case by both rules: the drive's (ReadLines and SplitLines agree) and
// the host's, where an LF alone ends a line too.
TEST_F(LineReader, SplitsBytesByEachRule) {
    using namespace std::string_literals;
    // By the drive's rule a CR ends a line, taking an LF right after it along, and a lone LF is
    // text: "A\rB\nC\r\nD" gives A, "B\nC" and D, while the host's rule splits B from C as well.
    // Dropping NULs comes first, so CR NUL LF still ends just one line.
    struct Case {
        std::string bytes;
        Lines drive, host;
    } cases[] = {
        {"", {}, {}},
        {"A\r\nB\r\n", {"A", "B"}, {"A", "B"}},
        {"A\r\n\r\nB", {"A", "", "B"}, {"A", "", "B"}},            // a last line without its end
        {"A\rB\nC\r\nD", {"A", "B\nC", "D"}, {"A", "B", "C", "D"}}, // a lone LF
        {"A\nB\n", {"A\nB\n"}, {"A", "B"}},
        {"A\r\r\n", {"A", ""}, {"A", ""}},
        {"\n\r\n", {"\n"}, {"", ""}},
        {"  x  \t\r\n", {"  x  \t"}, {"  x  \t"}},               // blanks kept
        {"A\0B\r\n\0\r\n"s, {"AB", ""}, {"AB", ""}},             // NULs dropped
        {"A\r\n\0"s, {"A"}, {"A"}},                               // ... before lines are counted
        {"A\r\0\nB\0\0"s, {"A", "B"}, {"A", "B"}},
        {"\0\0"s, {}, {}},
        {"A\r\nB\x1A" "C\r\nD\r\n", {"A", "B"}, {"A", "B"}},     // 1Ah ends the text
        {"A\r\n\x1A\r\n", {"A"}, {"A"}},
        {"A\n\x1A", {"A\n"}, {"A"}},
        {"\x1A", {}, {}},
        {"\x80\xFF\r\n", {"\x80\xFF"}, {"\x80\xFF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        tmp.write("F.TXT", c.bytes);
        // The filler text shows up any write past the last line read; at most three lines are read
        // here, so the element after them exists.
        LineArray lines(151, "keep");
        ReadLinesResult r = ReadLines("f.txt", lines, 0, 150);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.linesRead, static_cast<int>(c.drive.size()));
        EXPECT_FALSE(r.moreText);
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + r.linesRead), c.drive);
        EXPECT_EQ(lines[r.linesRead], "keep");
        EXPECT_EQ(SplitLines(c.bytes, LineRule::Drive), c.drive);
        EXPECT_EQ(SplitLines(c.bytes, LineRule::Host), c.host);
    }
}

TEST_F(LineReader, FillsTheRangeAndTellsWhetherNonEmptyLinesRemain) {
    struct Case {
        std::string bytes;
        int first, last;
        Lines filled;        // elements first .. first + filled - 1
        // moreText is true for any line left after the range, even a blank one; moreNonEmpty needs
        // one with text. Two blank lines left over give true and false.
        bool moreText, moreNonEmpty;
    } cases[] = {
        {"1\r\n2\r\n3\r\n", 3, 5, {"1", "2", "3"}, false, false},
        {"1\r\n2\r\n3\r\n4\r\n", 3, 5, {"1", "2", "3"}, true, true},
        {"1\r\n2\r\n3\r\n\r\n\r\n", 3, 5, {"1", "2", "3"}, true, false},
        {"1\r\n2\r\n3\r\n\r\n\r\n5", 3, 5, {"1", "2", "3"}, true, true},
        {"1\r\n2\r\n3\r\n\x1A" "4\r\n", 3, 5, {"1", "2", "3"}, false, false},
        {"1\r\n2\r\n", 150, 160, {"1"}, true, true},   // clamped to the array
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        tmp.write("F.TXT", c.bytes);
        LineArray lines(151, "keep");
        ReadLinesResult r = ReadLines("F.TXT", lines, c.first, c.last);
        EXPECT_EQ(r.error, 0);
        // Stops the test on a wrong count, because the next check uses linesRead to form its end
        // iterator.
        ASSERT_EQ(r.linesRead, static_cast<int>(c.filled.size()));
        EXPECT_EQ(Lines(lines.begin() + c.first, lines.begin() + c.first + r.linesRead), c.filled);
        EXPECT_EQ(r.moreText, c.moreText);
        EXPECT_EQ(r.moreNonEmpty, c.moreNonEmpty);
        EXPECT_EQ(lines[c.first - 1], "keep");
        EXPECT_EQ(lines.size(), 151u);
    }
}

TEST_F(LineReader, ReadsBackWhatWriteLineArrayWrote) {
    LineArray written(151);
    // Every third element is empty, the last one included (150 % 3 is 0), so reading back 151
    // lines proves that blank lines at the end survive too.
    for (int i = 0; i < 151; ++i) written[i] = i % 3 ? std::string(i, 'a' + i % 26) : "";
    int32_t count = 0;
    ASSERT_EQ(WriteLineArray("B_AUTO9.bat", written, count), 0);
    LineArray lines(151);
    ReadLinesResult r = ReadLines("b_auto9.BAT", lines, 0, 150);
    EXPECT_EQ(r.linesRead, 151);
    EXPECT_EQ(lines, written);
    EXPECT_FALSE(r.moreText);
}

TEST_F(LineReader, ReportsFilesThatCannotBeRead) {
    LineArray lines(151);
    ReadLinesResult r = ReadLines("MISSING.TXT", lines, 0, 150);
    EXPECT_EQ(r.error, dos::kFileNotFound);
    EXPECT_EQ(LastError(), dos::kFileNotFound);
    EXPECT_EQ(r.linesRead, 0);

    std::string big;
    for (int i = 0; i < 200; ++i) big += std::string(100, 'x') + "\r\n";
    tmp.write("BIG.TXT", big);
    // The file holds 200 lines of 102 bytes, and 151 of them need 15402, so the budget of 5000
    // runs out while the range is still being filled.
    host.drive().faults.readBudget = 5000;
    r = ReadLines("big.txt", lines, 0, 150);
    EXPECT_EQ(r.error, dos::kGeneralFailure);
    EXPECT_EQ(LastError(), dos::kGeneralFailure);
}
