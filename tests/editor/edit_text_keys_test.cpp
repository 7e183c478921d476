// The editor's key commands: key sequences on the full screen with the lines,
// the indicator, the cursor cell and the refusal sounds they must leave.
#include <gtest/gtest.h>

#include "tests/editor/editor_fixture.h"

namespace {

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    for (int k = 1; k <= n; ++k) v.push_back("line " + std::to_string(k));
    return v;
}

std::string Long(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

struct KeyCase {
    KeyCase(std::string n, std::vector<std::string> t, Script k, std::vector<std::string> e, std::string ind,
            int row = 0, int col = 0, int ref = 0, int count = -1, int sRow = 0, std::string sText = {})
        : name(std::move(n)), text(std::move(t)), keys(std::move(k)), expect(std::move(e)), indicator(std::move(ind)),
          cursorRow(row), cursorCol(col), refusals(ref), lineCount(count), screenRow(sRow), screenText(std::move(sText)) {}

    std::string name;
    std::vector<std::string> text;     // lines 1, 2, ...
    Script keys;
    std::vector<std::string> expect;   // lines 1, 2, ... after the keys; the rest empty
    std::string indicator;             // "Row r Col c"
    int cursorRow, cursorCol;          // the cursor's screen cell; 0: not checked
    int refusals;
    int lineCount;                     // hitLast; -1: not checked
    int screenRow;                     // a text row to compare; 0: none
    std::string screenText;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

const Script kIns = Ext(scan::Ins);
const Script kEnter = Text("\r");
const Script kBackspace = Text("\b");
const Script kTab = Text("\t");

const std::vector<KeyCase>& Cases() {
    static const std::vector<KeyCase> cases = {
        // End and Home on long lines.
        {"EndFromColumn78", {Long(300)}, Ext(scan::Right, 77) + Ext(scan::End), {Long(300)}, "Row 1 Col 156", 2, 79},
        {"EndTwice", {Long(300)}, Ext(scan::Right, 77) + Ext(scan::End, 2), {Long(300)}, "Row 1 Col 234", 2, 79},
        {"EndThreeTimes", {Long(300)}, Ext(scan::Right, 77) + Ext(scan::End, 3), {Long(300)}, "Row 1 Col 301", 2, 79},
        {"EndShowsTheLastWindow", {Long(200)}, Ext(scan::End), {Long(200)}, "Row 1 Col 201", 2, 79, 0, -1, 2,
         Long(200).substr(123, 78)},
        {"RightAfterEndScrolls", {Long(200)}, Ext(scan::End) + Ext(scan::Right), {Long(200)}, "Row 1 Col 202", 2, 79,
         0, -1, 2, Long(200).substr(124) + "  "},
        {"HomeFromColumn100", {Long(300)}, Ext(scan::Right, 99) + Ext(scan::Home), {Long(300)}, "Row 1 Col 23", 2, 2},
        {"HomeTwice", {Long(300)}, Ext(scan::Right, 99) + Ext(scan::Home, 2), {Long(300)}, "Row 1 Col 1", 2, 2, 0, -1,
         2, Long(78)},
        {"RightPastTheEndScrolls", {"abc"}, Ext(scan::Right, 80), {"abc"}, "Row 1 Col 81", 2, 79},
        {"EndOnEmptyLinePutsABlank", {"", "x"}, Ext(scan::End), {" ", "x"}, "Row 1 Col 1", 2, 2},
        {"EndOnEmptyLineInScrolledView", {Long(200), "", "x"}, Ext(scan::End) + Ext(scan::Down) + Ext(scan::End),
         {Long(200), " ", "x"}, "Row 2 Col 1", 3, 2, 0, 3, 2, Long(78)},

        // Lines and pages.
        {"UpAtLine1Refused", {"abc"}, Ext(scan::Up), {"abc"}, "Row 1 Col 1", 2, 2, 1},
        {"DownAtLastLineRefused", {"abc", "def"}, Ext(scan::Down, 2), {"abc", "def"}, "Row 2 Col 1", 3, 2, 1},
        {"DownKeepsTheColumn", {"abcdef", "ab"}, Ext(scan::Right, 5) + Ext(scan::Down), {"abcdef", "ab"},
         "Row 2 Col 6", 3, 7},
        {"PgUpFromTopRowAtLine10", Numbered(10), Ext(scan::CtrlEnd) + Ext(scan::PgUp), Numbered(10), "Row 1 Col 1", 2, 2},
        {"PgUpFromTopRowAtLine30", Numbered(30), Ext(scan::CtrlEnd) + Ext(scan::PgUp), Numbered(30), "Row 8 Col 1", 2, 2,
         0, -1, 2, "line 8"},
        {"PgUpGoesToTheTopRow", Numbered(30), Ext(scan::Down, 5) + Ext(scan::PgUp), Numbered(30), "Row 1 Col 1", 2, 2},
        {"PgUpAtLine1Refused", Numbered(30), Ext(scan::PgUp), Numbered(30), "Row 1 Col 1", 2, 2, 1},
        {"PgDnFromBottomRowAtLine40", Numbered(100), Ext(scan::Down, 39) + Ext(scan::PgDn), Numbered(100),
         "Row 63 Col 1", 24, 2, 0, -1, 24, "line 63"},
        {"PgDnFromBottomRowAtLine90", Numbered(100), Ext(scan::Down, 89) + Ext(scan::PgDn), Numbered(100),
         "Row 100 Col 1", 24, 2},
        {"PgDnGoesToTheBottomRow", Numbered(100), Ext(scan::PgDn), Numbered(100), "Row 23 Col 1", 24, 2},
        {"PgDnInShortText", Numbered(5), Ext(scan::PgDn), Numbered(5), "Row 5 Col 1", 6, 2},
        {"PgDnAtLastLineRefused", Numbered(5), Ext(scan::CtrlEnd) + Ext(scan::PgDn), Numbered(5), "Row 5 Col 1", 2, 2, 1},
        {"CtrlEndShowsLastLineOnTop", Numbered(30), Ext(scan::Right, 3) + Ext(scan::CtrlEnd), Numbered(30),
         "Row 30 Col 1", 2, 2, 0, -1, 3, std::string(78, ' ')},
        {"CtrlEndAtLastLineSilent", {"abc"}, Ext(scan::Right, 2) + Ext(scan::CtrlEnd), {"abc"}, "Row 1 Col 3", 2, 4},
        {"CtrlHomeFromLine30", Numbered(30), Ext(scan::Down, 29) + Ext(scan::Right) + Ext(scan::CtrlHome), Numbered(30),
         "Row 1 Col 1", 2, 2, 0, -1, 2, "line 1"},
        {"CtrlHomeOnLine1Silent", {"abc"}, Ext(scan::Right, 2) + Ext(scan::CtrlHome), {"abc"}, "Row 1 Col 3", 2, 4},

        // Left and the word moves.
        {"LeftAtLine1Refused", {"abc"}, Ext(scan::Left), {"abc"}, "Row 1 Col 1", 2, 2, 1},
        {"LeftGoesToEndOfLineAbove", {"abc", "d"}, Ext(scan::Down) + Ext(scan::Left), {"abc", "d"}, "Row 1 Col 4", 2, 5},
        {"LeftUnderEmptyLinePutsABlank", {"a", "", "b"}, Ext(scan::Down, 2) + Ext(scan::Left), {"a", " ", "b"},
         "Row 2 Col 1", 3, 2},
        {"CtrlRightToNextWord", {"abc def"}, Ext(scan::CtrlRight), {"abc def"}, "Row 1 Col 5", 2, 6},
        {"CtrlRightFromABlank", {"abc def"}, Ext(scan::Right, 3) + Ext(scan::CtrlRight), {"abc def"}, "Row 1 Col 5", 2, 6},
        {"CtrlRightOverBlanksToEnd", {"ab   "}, Ext(scan::CtrlRight), {"ab   "}, "Row 1 Col 6", 2, 7},
        {"CtrlRightOnLastWordOpensALine", {"abc def"}, Ext(scan::Right, 4) + Ext(scan::CtrlRight), {"abc def"},
         "Row 2 Col 1", 3, 2, 0, 2},
        {"CtrlLeftPastEmptyLines", {"abc def", "", "", "", "xyz"}, Ext(scan::Down, 4) + Ext(scan::CtrlLeft),
         {"abc def", "", "", "", "xyz"}, "Row 1 Col 5", 2, 6},
        {"CtrlLeftInsideWord", {"abc def ghi"}, Ext(scan::Right, 9) + Ext(scan::CtrlLeft), {"abc def ghi"},
         "Row 1 Col 9", 2, 10},
        {"CtrlLeftTwice", {"abc def ghi"}, Ext(scan::Right, 9) + Ext(scan::CtrlLeft, 2), {"abc def ghi"},
         "Row 1 Col 5", 2, 6},
        {"CtrlLeftBeyondTheEnd", {"abc def"}, Ext(scan::Right, 11) + Ext(scan::CtrlLeft), {"abc def"}, "Row 1 Col 5",
         2, 6},
        {"CtrlLeftAtLine1Refused", {"abc"}, Ext(scan::CtrlLeft), {"abc"}, "Row 1 Col 1", 2, 2, 1},

        // Typing.
        {"InsertInTheMiddle", {"abcd"}, kIns + Ext(scan::Right, 2) + Text("X"), {"abXcd"}, "Row 1 Col 4", 2, 5},
        {"OverwriteInTheMiddle", {"abcd"}, Ext(scan::Right, 2) + Text("X"), {"abXd"}, "Row 1 Col 4", 2, 5},
        {"InsertBeyondTheEndPads", {"abc"}, kIns + Ext(scan::Right, 9) + Text("X"), {"abc      X"}, "Row 1 Col 11", 2, 12},
        {"OverwriteBeyondTheEndPads", {"abc"}, Ext(scan::Right, 9) + Text("X"), {"abc      X"}, "Row 1 Col 11", 2, 12},
        {"TypingIntoAnEmptyText", {}, Text("hi"), {"hi"}, "Row 1 Col 3", 2, 4, 0, 1},
        {"TypingAtTheRightEdgeScrolls", {Long(78)}, Ext(scan::End) + Text("X"), {Long(78) + "X"}, "Row 1 Col 80", 2, 79,
         0, -1, 2, Long(78).substr(2) + "X "},
        {"CodePageCharacterIsTyped", {"ab"}, kIns + Text("\x82\xE0"), {"\x82\xE0" "ab"}, "Row 1 Col 3", 2, 4},

        // Enter.
        {"EnterSplitsInInsertMode", {"abcd"}, kIns + Ext(scan::Right, 2) + kEnter, {"ab", "cd"}, "Row 2 Col 1", 3, 2, 0, 2},
        {"EnterBeyondTheEndOpensEmptyLine", {"abcd", "x"}, kIns + Ext(scan::Right, 6) + kEnter, {"abcd", "", "x"},
         "Row 2 Col 1", 3, 2, 0, 3},
        {"EnterOverwriteOnlyMoves", {"abcd", "efg"}, Ext(scan::Right, 2) + kEnter, {"abcd", "efg"}, "Row 2 Col 1", 3, 2,
         0, 2},
        {"EnterOverwriteAtLastLineAddsLine", {"abcd"}, kEnter, {"abcd"}, "Row 2 Col 1", 3, 2, 0, 2},
        {"EnterInsertWithAllLinesRefused", Numbered(150), kIns + kEnter, Numbered(150), "Row 1 Col 1", 2, 2, 1, 150},
        {"EnterOverwriteAtLineNRefused", Numbered(150), Ext(scan::CtrlEnd) + kEnter, Numbered(150), "Row 150 Col 1", 2, 2,
         1, 150},

        // Del.
        {"DelJoinsNextLine", {"abc", "def"}, Ext(scan::End) + Ext(scan::Del), {"abcdef"}, "Row 1 Col 4", 2, 5, 0, 1},
        {"DelBeyondTheEndPadsAndJoins", {"abc", "def"}, Ext(scan::Right, 5) + Ext(scan::Del), {"abc  def"},
         "Row 1 Col 6", 2, 7, 0, 1},
        {"DelAtEndOfLastLineRefused", {"abc"}, Ext(scan::End) + Ext(scan::Del), {"abc"}, "Row 1 Col 4", 2, 5, 1},
        {"DelRemovesACharacter", {"abc"}, Ext(scan::Right) + Ext(scan::Del), {"ac"}, "Row 1 Col 2", 2, 3},
        {"DelOnlyCharacterRemovesLine", {"a", "x", "b"}, Ext(scan::Down) + Ext(scan::Del), {"a", "b"}, "Row 2 Col 1", 3,
         2, 0, 2},
        {"DelOnlyCharacterOfLastLine", {"abc", "x"}, Ext(scan::Down) + Ext(scan::Del), {"abc"}, "Row 1 Col 4", 2, 5, 0, 1},
        {"DelOnEmptyLineJoins", {"a", "", "b"}, Ext(scan::Down) + Ext(scan::Del), {"a", "b"}, "Row 2 Col 1", 3, 2, 0, 2},
        {"DelOnEmptyLastLineRefused", {"a"}, kEnter + Ext(scan::Del), {"a"}, "Row 2 Col 1", 3, 2, 1, 2},
        {"DelOnOnlyLineSounds", {"x"}, Ext(scan::Del), {" "}, "Row 1 Col 1", 2, 2, 1},

        // Backspace.
        {"BackspaceDeletesLeft", {"abc"}, Ext(scan::End) + kBackspace, {"ab"}, "Row 1 Col 3", 2, 4},
        {"BackspaceJoinsLineAbove", {"abc", "def"}, Ext(scan::Down) + kBackspace, {"abcdef"}, "Row 1 Col 4", 2, 5, 0, 1},
        {"BackspaceRemovesEmptyLineAbove", {"abc", "", "def"}, Ext(scan::Down, 2) + kBackspace, {"abc", "def"},
         "Row 2 Col 1", 3, 2, 0, 2},
        {"BackspaceAtLine1Column1Refused", {"abc"}, kBackspace, {"abc"}, "Row 1 Col 1", 2, 2, 1},
        {"BackspaceOnlyCharacterOfLine1", {"x", "abc"}, Ext(scan::Right) + kBackspace, {"abc"}, "Row 1 Col 1", 2, 2, 0, 1},
        {"BackspaceOnlyCharacterOfALine", {"ab", "cd", "x", "ef"}, Ext(scan::Down, 2) + Ext(scan::Right) + kBackspace,
         {"ab", "cd", "ef"}, "Row 2 Col 3", 3, 4, 0, 3},
        {"RefusedBackspaceThenTyping", {"abc"}, Ext(scan::Right, 4) + kBackspace + Text("x"), {"abcx"}, "Row 1 Col 5", 2,
         6, 1},
        {"BackspaceInScrolledView", {Long(100)}, Ext(scan::End) + Ext(scan::Home) + kBackspace, {Long(23).substr(0, 22) + Long(100).substr(23)},
         "Row 1 Col 23", 2, 2},

        // Tab.
        {"TabFromColumn1", {""}, kTab, {""}, "Row 1 Col 9", 2, 10},
        {"TabFromColumn8", {""}, Ext(scan::Right, 7) + kTab, {""}, "Row 1 Col 9", 2, 10},
        {"TabFromColumn9", {""}, Ext(scan::Right, 8) + kTab, {""}, "Row 1 Col 17", 2, 18},
        {"TabInsertsBlanks", {"ab"}, kIns + kTab, {"        ab"}, "Row 1 Col 9", 2, 10},
        {"TabInsertPadsBeyondTheEnd", {"ab"}, kIns + Ext(scan::Right, 4) + kTab, {"ab" + std::string(6, ' ')},
         "Row 1 Col 9", 2, 10},

        // Insert line, delete word, delete line.
        {"CtrlNOpensLine", Numbered(10), Ext(scan::Down, 4) + Ctrl('N'),
         [] { auto v = Numbered(10); v.insert(v.begin() + 4, ""); return v; }(), "Row 5 Col 1", 6, 2, 0, 11},
        {"CtrlNWithAllLinesRefused", Numbered(150), Ctrl('N'), Numbered(150), "Row 1 Col 1", 2, 2, 1, 150},
        {"CtrlTDeviceLine", {"DEVICE=C:\\DRIVERS\\MOUSE.SYS"}, Ext(scan::Right, 18) + Ctrl('T'), {"DEVICE=C:.SYS"},
         "Row 1 Col 10", 2, 11},
        {"CtrlTToTheEnd", {"FILES=30"}, Ext(scan::Right, 6) + Ctrl('T'), {"FILES="}, "Row 1 Col 7", 2, 8},
        {"CtrlTOnADelimiter", {"FILES=30"}, Ext(scan::Right, 5) + Ctrl('T'), {"FILES30"}, "Row 1 Col 6", 2, 7},
        {"CtrlTFirstWordWithBlank", {"abc def"}, Ctrl('T'), {"def"}, "Row 1 Col 1", 2, 2},
        {"CtrlTAtTheEndDeletesLastWord", {"abc def"}, Ext(scan::End) + Ctrl('T'), {"abc "}, "Row 1 Col 5", 2, 6},
        {"CtrlTEmptyRange", {"abc("}, Ext(scan::End) + Ctrl('T'), {"abc("}, "Row 1 Col 5", 2, 6},
        {"CtrlTOnEmptyLine", {"", "x"}, Ctrl('T'), {"", "x"}, "Row 1 Col 1", 2, 2},
        {"CtrlTBeyondTheEnd", {"abc"}, Ext(scan::Right, 5) + Ctrl('T'), {"abc"}, "Row 1 Col 6", 2, 7},
        {"CtrlYRemovesLine", {"a", "b", "c"}, Ext(scan::Down) + Ctrl('Y'), {"a", "c"}, "Row 2 Col 1", 3, 2, 0, 2},
        {"CtrlYOnLastLine", {"abc", "d"}, Ext(scan::Down) + Ctrl('Y'), {"abc"}, "Row 1 Col 4", 2, 5, 0, 1},
        {"CtrlYOnOnlyLine", {"abc"}, Ctrl('Y'), {" "}, "Row 1 Col 1", 2, 2, 1, 0},
        {"PgDnWithNoLineInUseStaysOnLine1", {"abc"}, Ctrl('Y') + Ext(scan::PgDn) + Text("x"), {"x"}, "Row 1 Col 2", 2, 3,
         1, 1},
        {"CtrlYAt150Lines", Numbered(150), Ctrl('Y'),
         [] { auto v = Numbered(150); v.erase(v.begin()); return v; }(), "Row 1 Col 1", 2, 2, 0, 149},
        {"CtrlYThenCtrlNAt150Lines", Numbered(150), Ctrl('Y') + Ctrl('N'),
         [] { auto v = Numbered(150); v[0] = ""; return v; }(), "Row 1 Col 1", 2, 2, 0, 150},

        // Other keys.
        {"KeyNotInTableDoesNothing", {"abc"}, Ext(scan::F2) + Ext(scan::Right) + Ext(scan::F2), {"abc"}, "Row 1 Col 2",
         2, 3},
    };
    return cases;
}

class EditorKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditorKeys, LeavesLinesCursorAndIndicator) {
    const KeyCase& c = GetParam();
    EditorFixture f;
    f.lines[0] = "element 0";
    f.setLines(c.text);
    f.run(c.keys);

    EXPECT_EQ(f.lines[0], "element 0");
    std::vector<std::string> expect = c.expect;
    expect.resize(kLineArrayLast, "");
    for (int k = 1; k <= kLineArrayLast; ++k)
        ASSERT_EQ(f.lines[static_cast<size_t>(k)], expect[static_cast<size_t>(k - 1)]) << "line " << k;
    EXPECT_EQ(f.indicator(), c.indicator);
    if (c.cursorRow) {
        EXPECT_EQ(f.host.cursorRow, c.cursorRow);
        EXPECT_EQ(f.host.cursorCol, c.cursorCol);
    }
    EXPECT_EQ(f.refusals(), c.refusals);
    if (c.lineCount >= 0) {
        EXPECT_EQ(f.ui.hitLast, c.lineCount);
    }
    if (c.screenRow) {
        std::string shown = c.screenText;
        shown.resize(78, ' ');
        EXPECT_EQ(f.screenRow(c.screenRow), shown);
    }
    EXPECT_EQ(f.ui.keyScan, 1);
    EXPECT_EQ(f.ui.keyChar, 27);
}

INSTANTIATE_TEST_SUITE_P(Table, EditorKeys, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
