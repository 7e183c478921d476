// The editor's window: title, indicator, cursor shapes, screen save, exit
// keys, the graphics-mode mark, and the mouse.
#include <gtest/gtest.h>

#include "services/library_state.h"
#include "tests/editor/editor_fixture.h"

namespace {

// Stands for a run of the single horizontal line that frame style 4, the fixture's default, draws.
// Expected rows are built from it so that the stretches around a title or an indicator are
// compared too.
std::string Frame(int n) { return std::string(static_cast<size_t>(n), static_cast<char>(kFrameLine)); }

// On 80 columns the corner, one line character and a junction take columns 1 to 3, and the closing
// junction and corner take 79 and 80. That leaves columns 4 to 78, so 75 of the 90 characters are
// kept.
TEST(EditorWindow, TitleIsCutToWindowWidthLessFive) {
    EditorFixture f;
    const std::string title(90, 'T');
    f.run({}, title);
    EXPECT_EQ(f.host.charAt(1, 3), kLeftJunction);
    EXPECT_EQ(f.host.text(1, 4, 75), std::string(75, 'T'));
    EXPECT_EQ(f.host.charAt(1, 79), kRightJunction);
    EXPECT_EQ(f.host.attrAt(1, 3), f.ui.frameAttr);
    EXPECT_EQ(f.host.attrAt(1, 4), f.ui.titleAttr);
    EXPECT_EQ(f.host.charAt(1, 1), 0xD6);   // the style-4 corner
}

TEST(EditorWindow, ShortTitleSitsBetweenJunctions) {
    EditorFixture f;
    f.run({}, "B_AUTO7.bat");
    // The literals are split because a hex escape takes in every hex digit after it: the B of the
    // title would otherwise join \xB4. The 15 cells are line, junction, 11 title characters,
    // junction, line.
    EXPECT_EQ(f.host.text(1, 2, 15), Frame(1) + "\xB4" "B_AUTO7.bat" "\xC3" + Frame(1));
}

// Column 3 holds a blank where other styles have a junction, but the frame resumes right after the
// title. The indicator differs: in these styles it has a blank on both sides.
TEST(EditorWindow, TitleOnAFrameWithoutJunctionsHasNoClosingBlank) {
    EditorFixture f;
    f.ui.frameStyle = 5;
    f.run({}, "abc");
    EXPECT_EQ(f.host.text(1, 1, 8), "\xDB\xDF abc\xDF\xDF");
}

// Each frame style on a screen of dots: the title's box in the top line and,
// after Row 100 Col 1 became Row 99 Col 1, the indicator and the wiped tail
// in the bottom line. Style 0 draws neither frame nor title.
TEST(EditorWindow, TitleAndIndicatorOnEveryFrameStyle) {
    struct Case {
        int16_t style;
        const char* top;      // columns 1 to 8, title "abc"
        const char* bottom;   // columns 1 to 20
    };
    // Row 100 Col 1 fills columns 4 to 16 and its closing junction or blank stands in 17. Row 99
    // Col 1 is one shorter and closes in 16, so column 17 must be wiped: with the frame line in
    // styles 1 to 7, with a blank in style 0. There the dots go on from column 18.
    const Case cases[] = {
        {0, "........", ".. Row 99 Col 1  ..."},
        {1, "\xDA\xC4\xB4" "abc" "\xC3\xC4", "\xC0\xC4\xB4" "Row 99 Col 1" "\xC3\xC4\xC4\xC4\xC4"},
        {2, "\xC9\xCD\xB5" "abc" "\xC6\xCD", "\xC8\xCD\xB5" "Row 99 Col 1" "\xC6\xCD\xCD\xCD\xCD"},
        {3, "\xD5\xCD\xB5" "abc" "\xC6\xCD", "\xD4\xCD\xB5" "Row 99 Col 1" "\xC6\xCD\xCD\xCD\xCD"},
        {4, "\xD6\xC4\xB4" "abc" "\xC3\xC4", "\xD3\xC4\xB4" "Row 99 Col 1" "\xC3\xC4\xC4\xC4\xC4"},
        {5, "\xDB\xDF abc\xDF\xDF", "\xDB\xDC Row 99 Col 1 \xDC\xDC\xDC\xDC"},
        {6, "\xDC\xDC abc\xDC\xDC", "\xDF\xDF Row 99 Col 1 \xDF\xDF\xDF\xDF"},
        {7, "\xDB\xDF abc\xDF\xDF", "\xDB\xDC Row 99 Col 1 \xDC\xDC\xDC\xDC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EditorFixture f;
        f.ui.frameStyle = c.style;
        // Each cell is a character byte followed by an attribute byte, so a step of 2 changes
        // characters only. Any dot left afterwards marks a cell that the editor did not write.
        for (size_t cell = 0; cell < f.host.video.size(); cell += 2) f.host.video[cell] = '.';
        f.numberedLines(150);
        f.run(Ext(scan::Down, 99) + Ext(scan::Up), "abc");
        EXPECT_EQ(f.host.text(1, 1, 8), c.top);
        EXPECT_EQ(f.host.text(25, 1, 20), c.bottom);
    }
}

// The cursor's screen position is one more than its line and column, because the frame takes row 1
// and column 1. hitLast is 1 although no line holds a character.
TEST(EditorWindow, EmptyTextShowsRow1Col1AndCountsOneLine) {
    EditorFixture f;
    f.run({});
    EXPECT_EQ(f.indicator(), "Row 1 Col 1");
    EXPECT_EQ(f.ui.hitLast, 1);
    EXPECT_EQ(f.host.cursorRow, 2);
    EXPECT_EQ(f.host.cursorCol, 2);
}

TEST(EditorWindow, IndicatorWipesTheTailOfALongerOne) {
    EditorFixture f;
    f.numberedLines(150);
    // End goes one past the 999 characters, to column 1000, which gives the indicator four column
    // digits before Ctrl+Home takes it back to one.
    f.lines[100] = std::string(999, 'x');
    f.script(Ext(scan::Down, 99) + Ext(scan::End) + Ext(scan::CtrlHome));
    f.run({});
    // Row 100 Col 1000 was five characters longer than Row 1 Col 1.
    EXPECT_EQ(f.host.text(25, 2, 78), Frame(1) + "\xB4Row 1 Col 1\xC3" + Frame(64));
}

// The lengths differ by a single character here. A closing junction left over in column 17 would
// show up among the six line characters expected after the new one in column 16.
TEST(EditorWindow, IndicatorFromLine100To99) {
    EditorFixture f;
    f.numberedLines(150);
    f.run(Ext(scan::Down, 99) + Ext(scan::Up));
    EXPECT_EQ(f.host.text(25, 3, 20), "\xB4Row 99 Col 1\xC3" + Frame(6));
}

// Columns 10 to 28 are 19 wide, one too few for the indicator, so the bottom line stays plain
// between its corners. The arrows stand on the first and last rows inside the frame, 6 and 14, in
// the right frame column.
TEST(EditorWindow, NarrowWindowHasNoIndicatorButAScrollBar) {
    EditorFixture f;
    f.ui.winTop = 5, f.ui.winLeft = 10, f.ui.winBottom = 15, f.ui.winRight = 28;   // 19 wide
    f.setLines({"abc"});
    f.run(Ext(scan::Right));
    EXPECT_EQ(f.host.text(15, 11, 17), Frame(17));
    EXPECT_EQ(f.host.charAt(6, 28), 24);    // up arrow
    EXPECT_EQ(f.host.charAt(14, 28), 25);   // down arrow
    EXPECT_EQ(f.host.cursorRow, 6);
    EXPECT_EQ(f.host.cursorCol, 12);
}

// The smallest width with an indicator. Row 1 Col 10 ends in column 15, the junction is in 16,
// line characters fill 17 to 19 and the corner stays in 20. The dot in column 21 proves that
// nothing is written outside the window.
TEST(EditorWindow, TwentyColumnsShowTheIndicatorAndItsWipeStopsAtTheCorner) {
    EditorFixture f;
    f.ui.winTop = 5, f.ui.winLeft = 1, f.ui.winBottom = 15, f.ui.winRight = 20;
    for (size_t cell = 0; cell < f.host.video.size(); cell += 2) f.host.video[cell] = '.';
    f.run(Ext(scan::Right, 9));
    EXPECT_EQ(f.host.text(15, 1, 21), "\xD3\xC4\xB4" "Row 1 Col 10" "\xC3\xC4\xC4\xC4\xBD.");
}

TEST(EditorWindow, InsCursorShapes) {
    EditorFixture f;
    f.run({});
    EXPECT_EQ(f.host.cursorStartLine, f.ui.cursorStart);
    EXPECT_EQ(f.host.cursorEndLine, f.ui.cursorEnd);

    EditorFixture g;
    g.run(Ext(scan::Ins));
    EXPECT_EQ(g.host.cursorStartLine, g.ui.insertCursorStart);
    EXPECT_EQ(g.host.cursorEndLine, g.ui.insertCursorEnd);
}

TEST(EditorWindow, StartsInTheKeyboardsInsertState) {
    EditorFixture f;
    f.host.ext(scan::Ins);
    // Reading the key here takes it off the queue before EditText runs, so only the keyboard's
    // toggled state reaches the editor. Had it started in overwrite mode, X would have given
    // "Xbcd".
    f.host.readKey();   // the Ins key was pressed before the editor started
    f.setLines({"abcd"});
    f.run(Text("X"));
    EXPECT_EQ(f.lines[1], "Xabcd");
}

TEST(EditorWindow, ScreenUnderTheWindowIsRestored) {
    EditorFixture f;
    f.ui.widgetMode = 0;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            // Row and column both change the letter, so a screen put back one row or one column
            // off would not match. Row 2, column 1 is at byte 160.
            f.host.video[((r - 1) * 80 + (c - 1)) * 2] = static_cast<uint8_t>('A' + (r + c) % 26);
            f.host.video[((r - 1) * 80 + (c - 1)) * 2 + 1] = 0x1E;
        }
    const std::vector<uint8_t> before = f.host.video;
    f.setLines({"abc"});
    f.run(Text("xyz") + Ext(scan::Down));
    EXPECT_EQ(f.host.video, before);
    // The saved block must be gone from the library's list once the screen is back. The edit
    // itself outlives the restore, as the text is in the caller's array and not on the screen.
    EXPECT_TRUE(Library().blocks.empty());
    EXPECT_EQ(f.lines[1], "xyz");
}

// With widgetMode 0 the screen must be saved first, and a limit of 0 makes that fail. The editor
// then returns before it draws, reads a key or touches hitLast. keyChar 256 lies outside the
// one-byte character codes, so it cannot be mistaken for a key.
TEST(EditorWindow, NoMemoryForTheScreenSave) {
    EditorFixture f;
    f.ui.widgetMode = 0;
    f.ui.hitLast = 77;
    f.setLines({"abc"});
    const std::vector<uint8_t> before = f.host.video;
    Library().memoryLimit = 0;
    f.run(Text("x"));
    EXPECT_EQ(f.ui.keyChar, 256);
    EXPECT_EQ(f.ui.hitLast, 77);
    EXPECT_EQ(f.host.video, before);
    EXPECT_EQ(f.lines[1], "abc");
    EXPECT_EQ(f.host.stepsLeft(), 2u);   // nothing was read
}

TEST(EditorWindow, ExitKeys) {
    EditorFixture f;
    f.host.ext(scan::F1);
    // No ESC is appended, so F1 itself has to end the run.
    f.runScripted();
    EXPECT_EQ(f.ui.keyScan, 59);
    EXPECT_EQ(f.ui.keyChar, 0);

    // Enter among the exit keys ends editing instead of splitting the line.
    EditorFixture g;
    // This replaces the whole list, so ESC no longer ends the editor and the script must finish
    // with Enter.
    g.exitKeys = {"", "", "\r"};
    g.setLines({"abcd"});
    // In insert mode at column 3, an Enter taken as an editing key would leave "ab" and "cd" on
    // two lines.
    g.script(Ext(scan::Ins) + Ext(scan::Right, 2) + Text("\r"));
    g.runScripted();
    EXPECT_EQ(g.ui.keyScan, 28);
    EXPECT_EQ(g.ui.keyChar, 13);
    EXPECT_EQ(g.lines[1], "abcd");
    EXPECT_EQ(g.lines[2], "");
}

// --- graphics mode: no screen save, no hardware cursor, a blinking mark.

struct GraphicsEditor : EditorFixture {
    // Sets widgetMode back to 0, which in text mode saves and restores the screen, so the tests
    // can show that graphics mode does neither.
    GraphicsEditor() : EditorFixture(DisplayInfo{0x12, 25, 80}) { ui.widgetMode = 0; }
    // Bit 7 is the blink bit of an attribute: a text attribute of 1Eh would give a mark of 9Eh.
    uint8_t markAttr() const { return static_cast<uint8_t>(ui.textAttr | 0x80); }
};

// The mark starts on 'a' in screen column 2 and moves twice. Each cell it leaves must get back
// both its character and its plain attribute, while 'c' stays hidden under the full block in
// column 4.
TEST(EditorGraphicsMode, MarkShowsTheCursorAndMovingPutsTheCharacterBack) {
    GraphicsEditor f;
    f.setLines({"abc"});
    f.run(Ext(scan::Right, 2));
    EXPECT_EQ(f.host.text(2, 2, 2), "ab");
    EXPECT_EQ(f.host.attrAt(2, 2), f.ui.textAttr);
    EXPECT_EQ(f.host.attrAt(2, 3), f.ui.textAttr);
    EXPECT_EQ(f.host.charAt(2, 4), 219);
    EXPECT_EQ(f.host.attrAt(2, 4), f.markAttr());
    EXPECT_EQ(f.host.cursorRow, 0);          // the hardware cursor was never placed
    EXPECT_TRUE(Library().blocks.empty());   // nothing was saved
    EXPECT_EQ(f.host.charAt(1, 1), 0xD6);    // the editor's frame stays on the screen
}

// Typing X shifts the text, so the 'a' remembered from column 2 no longer belongs there, and
// putting it back would erase the X. The mark, a half block in insert mode, now hides that 'a' in
// column 3.
TEST(EditorGraphicsMode, InsertMarkAndTypingLeaveNoStaleCharacter) {
    GraphicsEditor f;
    f.setLines({"abc"});
    f.run(Ext(scan::Ins) + Text("X"));
    EXPECT_EQ(f.host.charAt(2, 2), 'X');
    EXPECT_EQ(f.host.charAt(2, 3), 220);
    EXPECT_EQ(f.host.attrAt(2, 3), f.markAttr());
    EXPECT_EQ(f.host.text(2, 4, 2), "bc");
    EXPECT_EQ(f.lines[1], "Xabc");
}

TEST(EditorGraphicsMode, EndThatScrollsDoesNotPutBackAStaleCharacter) {
    GraphicsEditor f;
    std::string line;
    for (int i = 0; i < 200; ++i) line += static_cast<char>('a' + i % 26);
    f.setLines({line});
    f.run(Ext(scan::End));   // the mark covered the 'a' in column 1
    // The cursor is at column 201 and the text area is 78 wide, so column 124 comes first and the
    // mark takes the last cell, screen column 79. The cell that held 'a' now shows the 't' at
    // index 123, and a late put-back would spoil it.
    EXPECT_EQ(f.host.text(2, 2, 77), line.substr(123, 77));
    EXPECT_EQ(f.host.text(1, 2, 78), Frame(78));   // nothing put back elsewhere
    EXPECT_EQ(f.host.charAt(2, 79), 219);
}

// Columns past the end of the line have no character in the text, yet the mark must leave a blank
// in the text attribute there. Five steps right reach screen column 7, and one left frees it.
TEST(EditorGraphicsMode, BlankCellUnderTheMark) {
    GraphicsEditor f;
    f.setLines({"ab"});
    f.run(Ext(scan::Right, 5) + Ext(scan::Left));
    EXPECT_EQ(f.host.charAt(2, 7), ' ');
    EXPECT_EQ(f.host.attrAt(2, 7), f.ui.textAttr);
    EXPECT_EQ(f.host.charAt(2, 6), 219);
}

// --- mouse

// A left click in the text or on the scroll bar column: where the cursor
// and the view go.
TEST(EditorMouse, ClicksMoveTheCursorAndTheView) {
    // The cases use designated initializers, which must follow the order of these members. Those
    // with a default may be left out.
    struct Case {
        const char* what;
        int lines;                 // lines 1..n in use ("line 1", ...)
        Script before = {};        // keys before the click
        int row, col;              // the click
        std::string indicator;
        int cursorRow, cursorCol = 0;                          // 0: not checked
        std::vector<std::pair<int, std::string>> screen = {};  // rows that start with these texts
        int refusals = 0;
    };
    const Case cases[] = {
        {.what = "in the text", .lines = 10, .row = 5, .col = 10, .indicator = "Row 4 Col 9", .cursorRow = 5,
         .cursorCol = 10},
        {.what = "below line 150 goes to line 150", .lines = 150, .before = Ext(scan::CtrlEnd), .row = 10, .col = 5,
         .indicator = "Row 150 Col 4", .cursorRow = 2, .cursorCol = 5},
        {.what = "below line 150 on row 5: the cursor goes to row 5, the view stays", .lines = 150,
         .before = Ext(scan::CtrlEnd) + Ext(scan::Up, 3), .row = 10, .col = 5, .indicator = "Row 150 Col 4",
         .cursorRow = 5, .cursorCol = 5, .screen = {{2, "line 147"}}},
        {.what = "up arrow of the bar", .lines = 30, .before = Ext(scan::Down, 5), .row = 2, .col = 80,
         .indicator = "Row 5 Col 1", .cursorRow = 6},
        {.what = "up arrow of the bar on line 1 is refused as Up is", .lines = 30, .row = 2, .col = 80,
         .indicator = "Row 1 Col 1", .cursorRow = 2, .refusals = 1},
        {.what = "down arrow of the bar on the last line is refused as Down is", .lines = 5,
         .before = Ext(scan::CtrlEnd), .row = 24, .col = 80, .indicator = "Row 5 Col 1", .cursorRow = 2,
         .refusals = 1},
        {.what = "down arrow of the bar", .lines = 30, .row = 24, .col = 80, .indicator = "Row 2 Col 1",
         .cursorRow = 3},
        {.what = "track cell 20 of 21: line 143, the last line on the bottom row", .lines = 150, .row = 22, .col = 80,
         .indicator = "Row 143 Col 1", .cursorRow = 17, .screen = {{24, "line 150"}}},
        {.what = "track cell 10: line 71, outside the view, goes on top", .lines = 150, .row = 12, .col = 80,
         .indicator = "Row 71 Col 1", .cursorRow = 2, .screen = {{2, "line 71"}}},
        {.what = "track to line 23, the last drawn line: only the cursor moves", .lines = 30, .row = 18, .col = 80,
         .indicator = "Row 23 Col 1", .cursorRow = 24, .screen = {{2, "line 1 "}, {24, "line 23"}}},
        {.what = "track to the top line of a view with blank rows below: only the cursor moves", .lines = 30,
         .before = Ext(scan::CtrlEnd) + Ext(scan::Up, 20) + Ext(scan::Down, 5), .row = 9, .col = 80,
         .indicator = "Row 10 Col 1", .cursorRow = 2, .screen = {{2, "line 10"}}},
        {.what = "line 2 of a short text is on the screen: only the cursor moves", .lines = 5, .row = 12, .col = 80,
         .indicator = "Row 2 Col 1", .cursorRow = 3},
        {.what = "track to line 30, the last line and the last drawn: only the cursor moves", .lines = 30,
         .before = Ext(scan::CtrlEnd) + Ext(scan::Up, 20), .row = 23, .col = 80, .indicator = "Row 30 Col 1",
         .cursorRow = 22, .screen = {{2, "line 10"}, {22, "line 30"}}},
        {.what = "22 lines, from line 22 on top back to line 5: line 1 on top again", .lines = 22,
         .before = Ext(scan::CtrlEnd), .row = 7, .col = 80, .indicator = "Row 5 Col 1", .cursorRow = 6,
         .screen = {{2, "line 1 "}, {6, "line 5"}}},
        {.what = "after typing only the cursor row was written: the view is redrawn", .lines = 5,
         .before = Text("x"), .row = 22, .col = 80, .indicator = "Row 5 Col 2", .cursorRow = 6,
         .screen = {{2, "xine 1"}, {6, "line 5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorFixture f;
        f.numberedLines(c.lines);
        f.script(c.before);
        f.click(c.row, c.col);
        f.run({});
        EXPECT_EQ(f.indicator(), c.indicator);
        EXPECT_EQ(f.host.cursorRow, c.cursorRow);
        if (c.cursorCol) {
            EXPECT_EQ(f.host.cursorCol, c.cursorCol);
        }
        for (const auto& [row, text] : c.screen) EXPECT_EQ(f.screenRow(row).substr(0, text.size()), text) << row;
        EXPECT_EQ(f.refusals(), c.refusals);
        // Column 1 is the left frame, which must keep its vertical line whatever is drawn for the
        // bar.
        EXPECT_EQ(f.host.text(2, 1, 1), "\xBA");   // the bar stays in the right frame
    }
}

TEST(EditorMouse, BelowTheTextTypingIsIgnoredAndTabPutsBlanks) {
    EditorFixture f;
    f.setLines({"abc"});
    f.click(5, 3);
    f.run(Text("x") + Ext(scan::Ins) + Text("\t"));
    EXPECT_EQ(f.indicator(), "Row 4 Col 9");
    EXPECT_EQ(f.lines[1], "abc");
    EXPECT_EQ(f.lines[4], std::string(8, ' '));
    EXPECT_EQ(f.ui.hitLast, 1);
    EXPECT_EQ(f.refusals(), 0);
}

TEST(EditorMouse, CommandsBelowTheTextStayInside) {
    // Line 150 below the last line in use: Enter, Ctrl+Y, Del, Backspace,
    // Ctrl+N and PgDn must not reach past the array.
    EditorFixture f;
    f.numberedLines(149);
    f.script(Ext(scan::CtrlEnd));
    f.click(3, 2);
    f.script(Ext(scan::Ins) + Text("\r") + Ctrl('Y') + Ext(scan::Del));
    f.run({});
    EXPECT_EQ(f.indicator(), "Row 150 Col 1");
    // One refusal for each of the three commands after Ins, with the text and the line count
    // unchanged.
    EXPECT_EQ(f.refusals(), 3);
    EXPECT_EQ(f.ui.hitLast, 149);
    EXPECT_EQ(f.lines[149], "line 149");
    EXPECT_EQ(f.lines[150], "");

    EditorFixture g;
    g.numberedLines(149);
    g.script(Ext(scan::CtrlEnd));
    g.click(3, 2);
    g.script(Ctrl('N') + Ext(scan::PgDn));
    g.run({});
    EXPECT_EQ(g.ui.hitLast, 150);
    EXPECT_EQ(g.lines[149], "line 149");
    EXPECT_EQ(g.lines[150], "");
    EXPECT_EQ(g.indicator(), "Row 150 Col 1");
}

TEST(EditorMouse, RefusedBackspaceBelowTheTextLeavesTheCursorAtTheEnd) {
    EditorFixture f;
    f.setLines({"abc"});
    f.click(3, 2);
    f.run(Text("\b"));
    EXPECT_EQ(f.indicator(), "Row 1 Col 4");
    EXPECT_EQ(f.host.cursorRow, 2);
    EXPECT_EQ(f.host.cursorCol, 5);
    EXPECT_EQ(f.refusals(), 1);
}

// Button 2 inside the text ends the editor with the same codes as ESC. What was typed before it is
// kept.
TEST(EditorMouse, RightClickEndsWithTheRightButtonCodes) {
    EditorFixture f;
    f.setLines({"abc"});
    f.script(Text("x"));
    f.click(10, 10, 2);
    f.runScripted();
    EXPECT_EQ(f.ui.keyScan, 1);
    EXPECT_EQ(f.ui.keyChar, 27);
    EXPECT_EQ(f.lines[1], "xbc");
}

TEST(EditorMouse, FrameClickEndsAfterTheRelease) {
    // Top, bottom and left frame. The right frame column is left out because it holds the scroll
    // bar, where a click moves the cursor.
    for (auto [row, col] : {std::pair{1, 40}, std::pair{25, 40}, std::pair{12, 1}}) {
        EditorFixture f;
        f.host.press(row, col);
        f.host.pause(0.05);   // the button held a while
        f.host.pause(0.05);
        f.host.release();
        f.runScripted();
        EXPECT_EQ(f.ui.keyScan, 1) << row << "," << col;
        EXPECT_EQ(f.ui.keyChar, 27);
        // If the editor ended on the press, the pauses and the release would stay queued and reach
        // whatever reads input next.
        EXPECT_EQ(f.host.stepsLeft(), 0u);   // the release came before the end
    }
}

// The final ESC gives scan code 1 as well, so keyScan alone could not tell an ignored click from
// one that ended the run. Column 2 proves that the Right key after the click was still read.
TEST(EditorMouse, FrameClickWithoutClickOutsideEndsDoesNothing) {
    EditorFixture f;
    f.ui.clickOutsideEnds = 0;
    f.setLines({"abc"});
    f.click(1, 40);
    f.run(Ext(scan::Right));
    EXPECT_EQ(f.indicator(), "Row 1 Col 2");
    EXPECT_EQ(f.ui.keyScan, 1);
}

}  // namespace
