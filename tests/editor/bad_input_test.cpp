// Files with odd contents load by the reading rule and edit without harm
// (run under the sanitizers to see out-of-bounds access).
#include <gtest/gtest.h>

#include "editor/edit_file.h"
#include "services/line_reader.h"
#include "tests/editor/editor_fixture.h"

namespace {

// Builds the bytes a save must leave: the first `count` elements, each closed by CR LF, then one
// 0x1A byte. A count beyond the array is cut to its size, so a caller may ask for one element too
// many.
std::string Written(const LineArray& lines, int count) {
    std::string s;
    for (int k = 0; k < count && k < static_cast<int>(lines.size()); ++k) s += lines[static_cast<size_t>(k)] + "\r\n";
    return s + "\x1A";
}

// Every command, the mouse in the text and on the scroll bar, long moves.
Script Workout() {
    const Script some = Ext(scan::End, 3) + Ext(scan::Home) + Text("ab") + Ext(scan::Del) + Text("\b\b") +
                        Ctrl('T') + Ext(scan::CtrlRight, 3) + Ext(scan::CtrlLeft, 3) + Text("\t") +
                        Ext(scan::Left) + Ext(scan::Right, 90) + Ext(scan::Del);
    // The same block of keys is replayed on both sides of Ins and from the top and the end of the
    // text, so each edit meets different lines.
    return some + Ext(scan::Ins) + some + Text("\r") + Ctrl('N') + Ctrl('Y') + Ext(scan::PgDn, 3) + some +
           Ext(scan::CtrlEnd) + some + Ctrl('Y') + Ext(scan::PgUp, 2) + Ext(scan::CtrlHome) + some +
           Ext(scan::Down, 5) + Text("\r\r") + Ctrl('Y') + Ctrl('Y') + Ext(scan::Ins) + some;
}

struct BadInputCase {
    const char* name;
    std::string bytes;           // the file; "" with missing set: no file
    bool missing;
    std::vector<std::string> loaded;   // elements 0, 1, ... as read (checked up to its size)
};

// gtest calls this to name the parameter in its messages; without it a failure would show the
// struct as raw bytes.
void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

std::vector<BadInputCase> Cases() {
    std::string many;
    for (int k = 0; k < 500; ++k) many += "LINE" + std::to_string(k) + "\r\n";
    const std::string wide(100000, 'w');
    // The NUL case passes its length, 11, because a plain literal would stop at the first NUL.
    // Each list that ends in "" also checks that the element after the last line read is empty.
    return {
        {"NulBytesDropped", std::string("ab\0c\r\nd\0\0\r\n", 11), false, {"abc", "d", ""}},
        {"EofByteEndsTheText", "one\r\ntw\x1Ao\r\nthree\r\n", false, {"one", "tw", ""}},
        {"LoneLfStaysInTheLine", "a\nb\r\nc", false, {"a\nb", "c", ""}},
        {"VeryLongLines", wide + "\r\n" + wide + "x\r\n", false, {wide, wide + "x", ""}},
        {"FiveHundredLines", many, false, {"LINE0", "LINE1"}},
        {"EmptyFile", "", false, {"", ""}},
        {"MissingFile", "", true, {"", ""}},
    };
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, LoadsEditsAndSaves) {
    const BadInputCase& c = GetParam();
    EditorFixture f;
    // Loading and saving use the bare name, so it has to resolve to this file in f.tmp.
    if (!c.missing) f.tmp.write("B_CONF3.SYS", c.bytes);
    ReadLines("B_CONF3.SYS", f.lines, 0, kLineArrayLast);
    ASSERT_EQ(f.lines.size(), static_cast<size_t>(kLineArrayLast + 1));
    for (size_t k = 0; k < c.loaded.size(); ++k) ASSERT_EQ(f.lines[k], c.loaded[k]) << "element " << k;
    // Element 0 must survive every edit, even those made after Ctrl-Home.
    const std::string first = f.lines[0];

    // All input is queued before EditFile runs and takes it; F1 has to stay last.
    f.script(Workout());
    f.click(12, 40);
    f.click(6, 80);
    f.script(Text("z"));
    f.host.ext(scan::F1);
    EditFile(f.ui, f.lines, "B_CONF3.SYS");

    EXPECT_EQ(f.lines.size(), static_cast<size_t>(kLineArrayLast + 1));
    EXPECT_EQ(f.lines[0], first);
    // Fatal checks, since hitLast sets the range of the loop and the count below.
    ASSERT_GE(f.ui.hitLast, 0);
    ASSERT_LE(f.ui.hitLast, kLineArrayLast);
    for (int k = f.ui.hitLast + 1; k <= kLineArrayLast; ++k)
        EXPECT_EQ(f.lines[static_cast<size_t>(k)].find_first_not_of(' '), std::string::npos) << "line " << k;
    // The save reaches one element past hitLast: with hitLast 3, elements 0 to 4 are written.
    EXPECT_EQ(f.tmp.read("B_CONF3.SYS"), Written(f.lines, f.ui.hitLast + 2));
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Files, BadInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

}  // namespace
