// The editor's key commands: key sequences on the full screen with the lines,
// the indicator, the cursor cell and the refusal sounds they must leave.
#include <gtest/gtest.h>

#include "tests/editor/editor_fixture.h"

namespace {

// Runs a table of key scripts through the editor, one test for each row, and compares what is left
// with the row's expectations. Cases() builds the rows from the text helpers and key constants,
// the instantiation at the end turns them into named tests, and the test body loads the text,
// plays the keys and checks lines, indicator, cursor, refusals and, where asked, line count and
// one screen row. The text area is rows 2 to 24 and columns 2 to 79, so 23 lines of 78 characters
// are visible, and the expected numbers follow from that.
std::vector<std::string> Numbered(int n) {
    std::vector<std::string> v;
    for (int k = 1; k <= n; ++k) v.push_back("line " + std::to_string(k));
    return v;
}

// Builds n letters that run through the alphabet again and again, so column c holds letter (c - 1)
// % 26 and a view shifted by one column shows different text. A shorter result is the beginning of
// a longer one, which lets a case write the visible part as Long(78) or as a substr of the whole
// line.
std::string Long(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// One row of the table. The rows use designated initializers, which must follow the order of the
// fields, so moving a field here breaks rows that name it. A field that a row leaves out takes its
// default, and the defaults of lineCount and screenRow, and a cursorRow of 0, switch their checks
// off.
struct KeyCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    std::vector<std::string> text;     // lines 1, 2, ...
    Script keys;
    // A blank and an empty line are different results. End on an empty line, or Left from the line
    // below it, stores one blank there and leaves the cursor in column 1, so those rows expect "
    // ". A line that was opened but left empty cannot be seen here at all, because missing lines
    // also count as empty; lineCount tells them apart.
    std::vector<std::string> expect;   // lines 1, 2, ... after the keys; the rest empty
    // Gives the position in the text, not on the screen. After End on 200 letters it is column
    // 201, one past the last letter, while the cursor stands in screen column 79; the view then
    // starts at text column 201 - 77 = 124.
    std::string indicator;             // "Row r Col c"
    int cursorRow = 0, cursorCol = 0;  // the cursor's screen cell; 0: not checked
    int refusals = 0;
    // -1 marks "not checked" because 0 is a real result: Ctrl+Y on the only line leaves no line in
    // use although element 1 then holds a blank. Typing "x" after that brings the count back to 1.
    int lineCount = -1;                // hitLast; -1: not checked
    // A screen row from 2 to 24, not a line number; in a scrolled view the two differ by more than
    // the frame row.
    int screenRow = 0;                 // a text row to compare; 0: none
    // May be shorter than the 78 visible columns, since the test pads it with blanks. An empty
    // text with a screenRow therefore demands a blank row, as after the last line was removed from
    // row 3.
    std::string screenText = {};
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as KeyCase.
// Without it a failure would show the row as raw bytes instead of its name.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// The editor starts in overwrite mode, so a row that needs insert mode puts this first. X typed in
// column 3 of "abcd" gives "abXd" without it and "abXcd" with it.
const Script kIns = Ext(scan::Ins);
const Script kEnter = Text("\r");
// Acts like Left followed by Del, which shows when it is refused. With "abc" and the cursor in
// column 5 it moves to column 4, finds nothing to delete or join there and sounds; the "x" typed
// next lands in column 4 and gives "abcx". In column 1 it goes to the end of the line above and
// joins the two lines.
const Script kBackspace = Text("\b");
// Tab stops are 8 columns apart, at 9, 17 and so on: columns 1 and 8 both lead to 9, and column 9
// leads to 17. Overwrite mode only moves the cursor. Insert mode puts blanks in, so "ab" with the
// cursor in column 5 is padded to 8 characters and the cursor stands in column 9.
const Script kTab = Text("\t");

// End and Home move in steps on long lines. With 300 letters and the cursor in column 78, the last
// visible one, End goes one view on to 78 + 78 = 156, then to 234, and then to 301, because the
// end is only 67 columns away. With exactly 80 columns left, from 78 to 158, it already goes to
// the end. Home first goes to the left edge of the view, so from column 100 to 23, and a second
// Home goes to column 1.
const std::vector<KeyCase>& Cases() {
    static const std::vector<KeyCase> cases = {
        // End and Home on long lines.
        {.name = "EndFromColumn78", .text = {Long(300)}, .keys = Ext(scan::Right, 77) + Ext(scan::End),
         .expect = {Long(300)}, .indicator = "Row 1 Col 156", .cursorRow = 2, .cursorCol = 79},
        {.name = "EndFromColumn77GoesToTheEnd", .text = {Long(300)}, .keys = Ext(scan::Right, 76) + Ext(scan::End),
         .expect = {Long(300)}, .indicator = "Row 1 Col 301", .cursorRow = 2, .cursorCol = 79},
        {.name = "EndInAScrolledViewPlacesTheViewAgain", .text = {Long(200), Long(150)},
         .keys = Ext(scan::End) + Ext(scan::Down) + Ext(scan::End), .expect = {Long(200), Long(150)},
         .indicator = "Row 2 Col 151", .cursorRow = 3, .cursorCol = 79},
        {.name = "EndTwice", .text = {Long(300)}, .keys = Ext(scan::Right, 77) + Ext(scan::End, 2),
         .expect = {Long(300)}, .indicator = "Row 1 Col 234", .cursorRow = 2, .cursorCol = 79},
        {.name = "EndThreeTimes", .text = {Long(300)}, .keys = Ext(scan::Right, 77) + Ext(scan::End, 3),
         .expect = {Long(300)}, .indicator = "Row 1 Col 301", .cursorRow = 2, .cursorCol = 79},
        {.name = "EndExactly80ColumnsShortOfTheEnd", .text = {Long(157)}, .keys = Ext(scan::Right, 77) + Ext(scan::End),
         .expect = {Long(157)}, .indicator = "Row 1 Col 158", .cursorRow = 2, .cursorCol = 79},
        {.name = "EndShowsTheLastWindow", .text = {Long(200)}, .keys = Ext(scan::End), .expect = {Long(200)},
         .indicator = "Row 1 Col 201", .cursorRow = 2, .cursorCol = 79, .screenRow = 2,
         .screenText = Long(200).substr(123, 78)},
        {.name = "RightAfterEndScrolls", .text = {Long(200)}, .keys = Ext(scan::End) + Ext(scan::Right),
         .expect = {Long(200)}, .indicator = "Row 1 Col 202", .cursorRow = 2, .cursorCol = 79, .screenRow = 2,
         .screenText = Long(200).substr(124) + "  "},
        {.name = "HomeFromColumn79", .text = {Long(300)}, .keys = Ext(scan::Right, 78) + Ext(scan::Home),
         .expect = {Long(300)}, .indicator = "Row 1 Col 2", .cursorRow = 2, .cursorCol = 2},
        {.name = "HomeFromColumn100", .text = {Long(300)}, .keys = Ext(scan::Right, 99) + Ext(scan::Home),
         .expect = {Long(300)}, .indicator = "Row 1 Col 23", .cursorRow = 2, .cursorCol = 2},
        {.name = "HomeTwice", .text = {Long(300)}, .keys = Ext(scan::Right, 99) + Ext(scan::Home, 2),
         .expect = {Long(300)}, .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .screenRow = 2,
         .screenText = Long(78)},
        {.name = "RightPastTheEndScrolls", .text = {"abc"}, .keys = Ext(scan::Right, 80), .expect = {"abc"},
         .indicator = "Row 1 Col 81", .cursorRow = 2, .cursorCol = 79},
        {.name = "EndOnEmptyLinePutsABlank", .text = {"", "x"}, .keys = Ext(scan::End), .expect = {" ", "x"},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "EndOnEmptyLineInScrolledView", .text = {Long(200), "", "x"},
         .keys = Ext(scan::End) + Ext(scan::Down) + Ext(scan::End), .expect = {Long(200), " ", "x"},
         .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .lineCount = 3, .screenRow = 2,
         .screenText = Long(78)},

        // Lines and pages.
        {.name = "UpAtLine1Refused", .text = {"abc"}, .keys = Ext(scan::Up), .expect = {"abc"},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1},
        {.name = "DownAtLastLineRefused", .text = {"abc", "def"}, .keys = Ext(scan::Down, 2),
         .expect = {"abc", "def"}, .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .refusals = 1},
        {.name = "DownPastTheBottomRowScrollsTheText", .text = Numbered(30), .keys = Ext(scan::Down, 23),
         .expect = Numbered(30), .indicator = "Row 24 Col 1", .cursorRow = 24, .cursorCol = 2, .screenRow = 2,
         .screenText = "line 2"},
        {.name = "DownKeepsTheColumn", .text = {"abcdef", "ab"}, .keys = Ext(scan::Right, 5) + Ext(scan::Down),
         .expect = {"abcdef", "ab"}, .indicator = "Row 2 Col 6", .cursorRow = 3, .cursorCol = 7},
        {.name = "PgUpFromTopRowAtLine10", .text = Numbered(10), .keys = Ext(scan::CtrlEnd) + Ext(scan::PgUp),
         .expect = Numbered(10), .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "PgUpFromTopRowAtLine30", .text = Numbered(30), .keys = Ext(scan::CtrlEnd) + Ext(scan::PgUp),
         .expect = Numbered(30), .indicator = "Row 8 Col 1", .cursorRow = 2, .cursorCol = 2, .screenRow = 2,
         .screenText = "line 8"},
        {.name = "PgUpGoesToTheTopRow", .text = Numbered(30), .keys = Ext(scan::Down, 5) + Ext(scan::PgUp),
         .expect = Numbered(30), .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "PgUpFromLine2", .text = Numbered(30), .keys = Ext(scan::Down) + Ext(scan::PgUp),
         .expect = Numbered(30), .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "PgUpInAScrolledViewGoesToItsTopLine", .text = Numbered(50), .keys = Ext(scan::Down, 30) + Ext(scan::PgUp),
         .expect = Numbered(50), .indicator = "Row 9 Col 1", .cursorRow = 2, .cursorCol = 2, .screenRow = 2,
         .screenText = "line 9"},
        {.name = "PgUpAtLine1Refused", .text = Numbered(30), .keys = Ext(scan::PgUp), .expect = Numbered(30),
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1},
        {.name = "PgDnFromBottomRowAtLine40", .text = Numbered(100), .keys = Ext(scan::Down, 39) + Ext(scan::PgDn),
         .expect = Numbered(100), .indicator = "Row 63 Col 1", .cursorRow = 24, .cursorCol = 2, .screenRow = 24,
         .screenText = "line 63"},
        {.name = "PgDnFromBottomRowAtLine90", .text = Numbered(100), .keys = Ext(scan::Down, 89) + Ext(scan::PgDn),
         .expect = Numbered(100), .indicator = "Row 100 Col 1", .cursorRow = 24, .cursorCol = 2},
        {.name = "PgDnGoesToTheBottomRow", .text = Numbered(100), .keys = Ext(scan::PgDn), .expect = Numbered(100),
         .indicator = "Row 23 Col 1", .cursorRow = 24, .cursorCol = 2},
        {.name = "PgDnInShortText", .text = Numbered(5), .keys = Ext(scan::PgDn), .expect = Numbered(5),
         .indicator = "Row 5 Col 1", .cursorRow = 6, .cursorCol = 2},
        {.name = "PgDnAtLastLineRefused", .text = Numbered(5), .keys = Ext(scan::CtrlEnd) + Ext(scan::PgDn),
         .expect = Numbered(5), .indicator = "Row 5 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1},
        {.name = "CtrlEndShowsLastLineOnTop", .text = Numbered(30), .keys = Ext(scan::Right, 3) + Ext(scan::CtrlEnd),
         .expect = Numbered(30), .indicator = "Row 30 Col 1", .cursorRow = 2, .cursorCol = 2, .screenRow = 3,
         .screenText = std::string(78, ' ')},
        {.name = "CtrlEndAtLastLineSilent", .text = {"abc"}, .keys = Ext(scan::Right, 2) + Ext(scan::CtrlEnd),
         .expect = {"abc"}, .indicator = "Row 1 Col 3", .cursorRow = 2, .cursorCol = 4},
        {.name = "CtrlHomeFromLine30", .text = Numbered(30),
         .keys = Ext(scan::Down, 29) + Ext(scan::Right) + Ext(scan::CtrlHome), .expect = Numbered(30),
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .screenRow = 2, .screenText = "line 1"},
        {.name = "CtrlHomeFromTheTopRowOfAScrolledView", .text = Numbered(30),
         .keys = Ext(scan::CtrlEnd) + Ext(scan::CtrlHome), .expect = Numbered(30), .indicator = "Row 1 Col 1",
         .cursorRow = 2, .cursorCol = 2, .screenRow = 2, .screenText = "line 1"},
        {.name = "CtrlHomeOnLine1Silent", .text = {"abc"}, .keys = Ext(scan::Right, 2) + Ext(scan::CtrlHome),
         .expect = {"abc"}, .indicator = "Row 1 Col 3", .cursorRow = 2, .cursorCol = 4},

        // Left and the word moves.
        {.name = "LeftAtLine1Refused", .text = {"abc"}, .keys = Ext(scan::Left), .expect = {"abc"},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1},
        {.name = "LeftFromColumn2StaysOnTheLine", .text = {"abc", "def"},
         .keys = Ext(scan::Down) + Ext(scan::Right) + Ext(scan::Left), .expect = {"abc", "def"},
         .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2},
        {.name = "LeftGoesToEndOfLineAbove", .text = {"abc", "d"}, .keys = Ext(scan::Down) + Ext(scan::Left),
         .expect = {"abc", "d"}, .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5},
        {.name = "LeftUnderEmptyLinePutsABlank", .text = {"a", "", "b"}, .keys = Ext(scan::Down, 2) + Ext(scan::Left),
         .expect = {"a", " ", "b"}, .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2},
        {.name = "CtrlRightToNextWord", .text = {"abc def"}, .keys = Ext(scan::CtrlRight), .expect = {"abc def"},
         .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlRightFromABlank", .text = {"abc def"}, .keys = Ext(scan::Right, 3) + Ext(scan::CtrlRight),
         .expect = {"abc def"}, .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlRightOverBlanksToEnd", .text = {"ab   "}, .keys = Ext(scan::CtrlRight), .expect = {"ab   "},
         .indicator = "Row 1 Col 6", .cursorRow = 2, .cursorCol = 7},
        {.name = "CtrlRightOverOneTrailingBlankToEnd", .text = {"abc ", "x"}, .keys = Ext(scan::CtrlRight),
         .expect = {"abc ", "x"}, .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlRightInAScrolledViewPlacesTheViewAgain",
         .text = {Long(200), std::string(140, 'a') + " " + std::string(60, 'b')},
         .keys = Ext(scan::End) + Ext(scan::Down) + Ext(scan::Left, 71) + Ext(scan::CtrlRight),
         .expect = {Long(200), std::string(140, 'a') + " " + std::string(60, 'b')}, .indicator = "Row 2 Col 142",
         .cursorRow = 3, .cursorCol = 79},
        {.name = "CtrlRightOnLastWordOpensALine", .text = {"abc def"},
         .keys = Ext(scan::Right, 4) + Ext(scan::CtrlRight), .expect = {"abc def"}, .indicator = "Row 2 Col 1",
         .cursorRow = 3, .cursorCol = 2, .lineCount = 2},
        {.name = "CtrlLeftPastEmptyLines", .text = {"abc def", "", "", "", "xyz"},
         .keys = Ext(scan::Down, 4) + Ext(scan::CtrlLeft), .expect = {"abc def", "", "", "", "xyz"},
         .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlLeftFromColumn1OfLine2", .text = {"abc def", "x"}, .keys = Ext(scan::Down) + Ext(scan::CtrlLeft),
         .expect = {"abc def", "x"}, .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlLeftToAWordInColumn1", .text = {"abc def"}, .keys = Ext(scan::Right, 4) + Ext(scan::CtrlLeft),
         .expect = {"abc def"}, .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "CtrlLeftOverALeadingBlank", .text = {" abc"}, .keys = Ext(scan::Right) + Ext(scan::CtrlLeft),
         .expect = {" abc"}, .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "CtrlLeftInsideWord", .text = {"abc def ghi"}, .keys = Ext(scan::Right, 9) + Ext(scan::CtrlLeft),
         .expect = {"abc def ghi"}, .indicator = "Row 1 Col 9", .cursorRow = 2, .cursorCol = 10},
        {.name = "CtrlLeftTwice", .text = {"abc def ghi"}, .keys = Ext(scan::Right, 9) + Ext(scan::CtrlLeft, 2),
         .expect = {"abc def ghi"}, .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlLeftBeyondTheEnd", .text = {"abc def"}, .keys = Ext(scan::Right, 11) + Ext(scan::CtrlLeft),
         .expect = {"abc def"}, .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlLeftAtLine1BeforeTwoWordsRefused", .text = {"abc def"}, .keys = Ext(scan::CtrlLeft),
         .expect = {"abc def"}, .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1},
        {.name = "CtrlLeftAtLine1Refused", .text = {"abc"}, .keys = Ext(scan::CtrlLeft), .expect = {"abc"},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1},

        // Typing.
        {.name = "InsertInTheMiddle", .text = {"abcd"}, .keys = kIns + Ext(scan::Right, 2) + Text("X"),
         .expect = {"abXcd"}, .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5},
        {.name = "InsertBeforeTheLastCharacter", .text = {"abcd"}, .keys = kIns + Ext(scan::Right, 3) + Text("X"),
         .expect = {"abcXd"}, .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "OverwriteInTheMiddle", .text = {"abcd"}, .keys = Ext(scan::Right, 2) + Text("X"),
         .expect = {"abXd"}, .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5},
        {.name = "InsertBeyondTheEndPads", .text = {"abc"}, .keys = kIns + Ext(scan::Right, 9) + Text("X"),
         .expect = {"abc      X"}, .indicator = "Row 1 Col 11", .cursorRow = 2, .cursorCol = 12},
        {.name = "OverwriteBeyondTheEndPads", .text = {"abc"}, .keys = Ext(scan::Right, 9) + Text("X"),
         .expect = {"abc      X"}, .indicator = "Row 1 Col 11", .cursorRow = 2, .cursorCol = 12},
        {.name = "TypingIntoAnEmptyText", .text = {}, .keys = Text("hi"), .expect = {"hi"},
         .indicator = "Row 1 Col 3", .cursorRow = 2, .cursorCol = 4, .lineCount = 1},
        {.name = "TypingAtTheRightEdgeScrolls", .text = {Long(78)}, .keys = Ext(scan::End) + Text("X"),
         .expect = {Long(78) + "X"}, .indicator = "Row 1 Col 80", .cursorRow = 2, .cursorCol = 79, .screenRow = 2,
         .screenText = Long(78).substr(2) + "X "},
        {.name = "CodePageCharacterIsTyped", .text = {"ab"}, .keys = kIns + Text("\x82\xE0"),
         .expect = {"\x82\xE0" "ab"}, .indicator = "Row 1 Col 3", .cursorRow = 2, .cursorCol = 4},

        // Enter.
        {.name = "EnterSplitsInInsertMode", .text = {"abcd"}, .keys = kIns + Ext(scan::Right, 2) + kEnter,
         .expect = {"ab", "cd"}, .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .lineCount = 2},
        {.name = "EnterBeyondTheEndOpensEmptyLine", .text = {"abcd", "x"},
         .keys = kIns + Ext(scan::Right, 6) + kEnter, .expect = {"abcd", "", "x"}, .indicator = "Row 2 Col 1",
         .cursorRow = 3, .cursorCol = 2, .lineCount = 3},
        {.name = "EnterOverwriteOnlyMoves", .text = {"abcd", "efg"}, .keys = Ext(scan::Right, 2) + kEnter,
         .expect = {"abcd", "efg"}, .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .lineCount = 2},
        {.name = "EnterOverwriteAtLastLineAddsLine", .text = {"abcd"}, .keys = kEnter, .expect = {"abcd"},
         .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .lineCount = 2},
        {.name = "EnterInsertWithAllLinesRefused", .text = Numbered(150), .keys = kIns + kEnter,
         .expect = Numbered(150), .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1,
         .lineCount = 150},
        {.name = "EnterOverwriteAtLineNRefused", .text = Numbered(150), .keys = Ext(scan::CtrlEnd) + kEnter,
         .expect = Numbered(150), .indicator = "Row 150 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1,
         .lineCount = 150},

        // Del.
        {.name = "DelJoinsNextLine", .text = {"abc", "def"}, .keys = Ext(scan::End) + Ext(scan::Del),
         .expect = {"abcdef"}, .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5, .lineCount = 1},
        {.name = "DelBeyondTheEndPadsAndJoins", .text = {"abc", "def"}, .keys = Ext(scan::Right, 5) + Ext(scan::Del),
         .expect = {"abc  def"}, .indicator = "Row 1 Col 6", .cursorRow = 2, .cursorCol = 7, .lineCount = 1},
        {.name = "DelAtEndOfLastLineRefused", .text = {"abc"}, .keys = Ext(scan::End) + Ext(scan::Del),
         .expect = {"abc"}, .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5, .refusals = 1},
        {.name = "DelRemovesACharacter", .text = {"abc"}, .keys = Ext(scan::Right) + Ext(scan::Del), .expect = {"ac"},
         .indicator = "Row 1 Col 2", .cursorRow = 2, .cursorCol = 3},
        {.name = "DelOnlyCharacterRemovesLine", .text = {"a", "x", "b"}, .keys = Ext(scan::Down) + Ext(scan::Del),
         .expect = {"a", "b"}, .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .lineCount = 2},
        {.name = "DelOnlyCharacterOfLastLine", .text = {"abc", "x"}, .keys = Ext(scan::Down) + Ext(scan::Del),
         .expect = {"abc"}, .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5, .lineCount = 1,
         .screenRow = 3, .screenText = ""},
        {.name = "DelOnEmptyLineJoins", .text = {"a", "", "b"}, .keys = Ext(scan::Down) + Ext(scan::Del),
         .expect = {"a", "b"}, .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .lineCount = 2},
        {.name = "DelOnEmptyLastLineRefused", .text = {"a"}, .keys = kEnter + Ext(scan::Del), .expect = {"a"},
         .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .refusals = 1, .lineCount = 2},
        {.name = "DelOnOnlyLineSounds", .text = {"x"}, .keys = Ext(scan::Del), .expect = {" "},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1},

        // Backspace.
        {.name = "BackspaceDeletesLeft", .text = {"abc"}, .keys = Ext(scan::End) + kBackspace, .expect = {"ab"},
         .indicator = "Row 1 Col 3", .cursorRow = 2, .cursorCol = 4},
        {.name = "BackspaceJoinsLineAbove", .text = {"abc", "def"}, .keys = Ext(scan::Down) + kBackspace,
         .expect = {"abcdef"}, .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5, .lineCount = 1},
        {.name = "BackspaceRemovesEmptyLineAbove", .text = {"abc", "", "def"},
         .keys = Ext(scan::Down, 2) + kBackspace, .expect = {"abc", "def"}, .indicator = "Row 2 Col 1",
         .cursorRow = 3, .cursorCol = 2, .lineCount = 2},
        {.name = "BackspaceRemovesEmptyLineAboveWithLinesAfter", .text = {"abc", "", "def", "ghi"},
         .keys = Ext(scan::Down, 2) + kBackspace, .expect = {"abc", "def", "ghi"}, .indicator = "Row 2 Col 1",
         .cursorRow = 3, .cursorCol = 2, .lineCount = 3},
        {.name = "BackspaceAtLine1Column1Refused", .text = {"abc"}, .keys = kBackspace, .expect = {"abc"},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1},
        {.name = "BackspaceOnlyCharacterOfLine1", .text = {"x", "abc"}, .keys = Ext(scan::Right) + kBackspace,
         .expect = {"abc"}, .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .lineCount = 1},
        {.name = "BackspaceOnlyCharacterOfALine", .text = {"ab", "cd", "x", "ef"},
         .keys = Ext(scan::Down, 2) + Ext(scan::Right) + kBackspace, .expect = {"ab", "cd", "ef"},
         .indicator = "Row 2 Col 3", .cursorRow = 3, .cursorCol = 4, .lineCount = 3},
        {.name = "RefusedBackspaceThenTyping", .text = {"abc"}, .keys = Ext(scan::Right, 4) + kBackspace + Text("x"),
         .expect = {"abcx"}, .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6, .refusals = 1},
        {.name = "BackspaceInScrolledView", .text = {Long(100)},
         .keys = Ext(scan::End) + Ext(scan::Home) + kBackspace,
         .expect = {Long(23).substr(0, 22) + Long(100).substr(23)}, .indicator = "Row 1 Col 23", .cursorRow = 2,
         .cursorCol = 2},

        // Tab.
        {.name = "TabFromColumn1", .text = {""}, .keys = kTab, .expect = {""}, .indicator = "Row 1 Col 9",
         .cursorRow = 2, .cursorCol = 10},
        {.name = "TabFromColumn8", .text = {""}, .keys = Ext(scan::Right, 7) + kTab, .expect = {""},
         .indicator = "Row 1 Col 9", .cursorRow = 2, .cursorCol = 10},
        {.name = "TabFromColumn9", .text = {""}, .keys = Ext(scan::Right, 8) + kTab, .expect = {""},
         .indicator = "Row 1 Col 17", .cursorRow = 2, .cursorCol = 18},
        {.name = "TabInsertsBlanks", .text = {"ab"}, .keys = kIns + kTab, .expect = {"        ab"},
         .indicator = "Row 1 Col 9", .cursorRow = 2, .cursorCol = 10, .screenRow = 2, .screenText = "        ab"},
        {.name = "TabInsertPadsBeyondTheEnd", .text = {"ab"}, .keys = kIns + Ext(scan::Right, 4) + kTab,
         .expect = {"ab" + std::string(6, ' ')}, .indicator = "Row 1 Col 9", .cursorRow = 2, .cursorCol = 10},

        // Insert line, delete word, delete line.
        {.name = "CtrlNOpensLine", .text = Numbered(10), .keys = Ext(scan::Down, 4) + Ctrl('N'),
         .expect = [] { auto v = Numbered(10); v.insert(v.begin() + 4, ""); return v; }(), .indicator = "Row 5 Col 1",
         .cursorRow = 6, .cursorCol = 2, .lineCount = 11},
        {.name = "CtrlNWithAllLinesRefused", .text = Numbered(150), .keys = Ctrl('N'), .expect = Numbered(150),
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2, .refusals = 1, .lineCount = 150},
        {.name = "CtrlTDeviceLine", .text = {"DEVICE=C:\\DRIVERS\\MOUSE.SYS"},
         .keys = Ext(scan::Right, 18) + Ctrl('T'), .expect = {"DEVICE=C:.SYS"}, .indicator = "Row 1 Col 10",
         .cursorRow = 2, .cursorCol = 11},
        {.name = "CtrlTToTheEnd", .text = {"FILES=30"}, .keys = Ext(scan::Right, 6) + Ctrl('T'), .expect = {"FILES="},
         .indicator = "Row 1 Col 7", .cursorRow = 2, .cursorCol = 8},
        {.name = "CtrlTOnADelimiter", .text = {"FILES=30"}, .keys = Ext(scan::Right, 5) + Ctrl('T'),
         .expect = {"FILES30"}, .indicator = "Row 1 Col 6", .cursorRow = 2, .cursorCol = 7},
        {.name = "CtrlTFirstWordWithBlank", .text = {"abc def"}, .keys = Ctrl('T'), .expect = {"def"},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "CtrlTAtTheEndDeletesLastWord", .text = {"abc def"}, .keys = Ext(scan::End) + Ctrl('T'),
         .expect = {"abc "}, .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlTEmptyRange", .text = {"abc("}, .keys = Ext(scan::End) + Ctrl('T'), .expect = {"abc("},
         .indicator = "Row 1 Col 5", .cursorRow = 2, .cursorCol = 6},
        {.name = "CtrlTOnALastCharacterThatIsADelimiter", .text = {"abc("}, .keys = Ext(scan::Right, 3) + Ctrl('T'),
         .expect = {"abc"}, .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5},
        {.name = "CtrlTAfterADelimiterInColumn2", .text = {"a(bc def"}, .keys = Ext(scan::Right, 2) + Ctrl('T'),
         .expect = {"a(def"}, .indicator = "Row 1 Col 3", .cursorRow = 2, .cursorCol = 4},
        {.name = "CtrlTStopsBeforeADelimiterInTheLastColumn", .text = {"abc("}, .keys = Ctrl('T'), .expect = {"("},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "CtrlTOneLetterWord", .text = {"a("}, .keys = Ctrl('T'), .expect = {"("},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "CtrlTOnEmptyLine", .text = {"", "x"}, .keys = Ctrl('T'), .expect = {"", "x"},
         .indicator = "Row 1 Col 1", .cursorRow = 2, .cursorCol = 2},
        {.name = "CtrlTBeyondTheEnd", .text = {"abc"}, .keys = Ext(scan::Right, 5) + Ctrl('T'), .expect = {"abc"},
         .indicator = "Row 1 Col 6", .cursorRow = 2, .cursorCol = 7},
        {.name = "CtrlYRemovesLine", .text = {"a", "b", "c"}, .keys = Ext(scan::Down) + Ctrl('Y'),
         .expect = {"a", "c"}, .indicator = "Row 2 Col 1", .cursorRow = 3, .cursorCol = 2, .lineCount = 2},
        {.name = "CtrlYOnLastLine", .text = {"abc", "d"}, .keys = Ext(scan::Down) + Ctrl('Y'), .expect = {"abc"},
         .indicator = "Row 1 Col 4", .cursorRow = 2, .cursorCol = 5, .lineCount = 1},
        {.name = "CtrlYOnOnlyLine", .text = {"abc"}, .keys = Ctrl('Y'), .expect = {" "}, .indicator = "Row 1 Col 1",
         .cursorRow = 2, .cursorCol = 2, .refusals = 1, .lineCount = 0},
        {.name = "PgDnWithNoLineInUseStaysOnLine1", .text = {"abc"}, .keys = Ctrl('Y') + Ext(scan::PgDn) + Text("x"),
         .expect = {"x"}, .indicator = "Row 1 Col 2", .cursorRow = 2, .cursorCol = 3, .refusals = 1, .lineCount = 1},
        {.name = "CtrlYAt150Lines", .text = Numbered(150), .keys = Ctrl('Y'),
         .expect = [] { auto v = Numbered(150); v.erase(v.begin()); return v; }(), .indicator = "Row 1 Col 1",
         .cursorRow = 2, .cursorCol = 2, .lineCount = 149},
        {.name = "CtrlYThenCtrlNAt150Lines", .text = Numbered(150), .keys = Ctrl('Y') + Ctrl('N'),
         .expect = [] { auto v = Numbered(150); v[0] = ""; return v; }(), .indicator = "Row 1 Col 1", .cursorRow = 2,
         .cursorCol = 2, .lineCount = 150},

        // Other keys.
        {.name = "KeyNotInTableDoesNothing", .text = {"abc"},
         .keys = Ext(scan::F2) + Ext(scan::Right) + Ext(scan::F2), .expect = {"abc"}, .indicator = "Row 1 Col 2",
         .cursorRow = 2, .cursorCol = 3},
    };
    // The reference stays valid after the return because the table is static; a plain local vector
    // would be gone by then.
    return cases;
}

// Has no members of its own: it only ties the table's row type to the test. The editor's state
// lives in a local object of the test body.
class EditorKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(EditorKeys, LeavesLinesCursorAndIndicator) {
    const KeyCase& c = GetParam();
    // Built anew for each row, so insert mode, scrolling, lines and refusals of one row do not
    // reach the next.
    EditorFixture f;
    f.lines[0] = "element 0";
    f.setLines(c.text);
    // Text and marker must be in place before this call, since it plays the whole script and the
    // checks below look at what remains afterwards.
    f.run(c.keys);

    EXPECT_EQ(f.lines[0], "element 0");
    // A copy, because the row is const and the list has to grow.
    std::vector<std::string> expect = c.expect;
    expect.resize(kLineArrayLast, "");
    // Starts at 1 because element 0 was checked above. The array counts lines from 1 and expect
    // from 0, hence k - 1. ASSERT ends the test at the first wrong line, since one line too many
    // or too few would otherwise report every line after it.
    for (int k = 1; k <= kLineArrayLast; ++k)
        ASSERT_EQ(f.lines[static_cast<size_t>(k)], expect[static_cast<size_t>(k - 1)]) << "line " << k;
    EXPECT_EQ(f.indicator(), c.indicator);
    // Only cursorRow decides whether the cell is checked, so a row that sets it must set cursorCol
    // too.
    if (c.cursorRow) {
        EXPECT_EQ(f.host.cursorRow, c.cursorRow);
        EXPECT_EQ(f.host.cursorCol, c.cursorCol);
    }
    // Compares the total over the whole script, so a sound from any key in it counts, not just
    // from the last one.
    EXPECT_EQ(f.refusals(), c.refusals);
    if (c.lineCount >= 0) {
        EXPECT_EQ(f.ui.hitLast, c.lineCount);
    }
    if (c.screenRow) {
        std::string shown = c.screenText;
        // The comparison covers the full width of 78 columns, so leftover characters to the right
        // of a shortened line make the test fail.
        shown.resize(78, ' ');
        EXPECT_EQ(f.screenRow(c.screenRow), shown);
    }
    // 1 and 27 are the scan code and the character of Esc. No script in the table contains that
    // key, so these values show that none of its commands ended the editor early.
    EXPECT_EQ(f.ui.keyScan, 1);
    EXPECT_EQ(f.ui.keyChar, 27);
}

// ValuesIn copies the rows, and the lambda gives each test its row's name instead of a number, so
// a single row can be picked with a filter such as *EndTwice. A new row in Cases() becomes a test
// without any change here.
INSTANTIATE_TEST_SUITE_P(Table, EditorKeys, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
