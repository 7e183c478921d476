/*
 * Tests the pick list through scripted keys and mouse steps on a simulated text screen. The
 * fixture prepares a UiBlock and a patterned background; a test queues its script first and then
 * calls ChooseFromList or PickList, which plays it. A script with an exit key, a click on an item
 * or a right click returns, and the result is read from chosenItem, keyScan and keyChar. A script
 * without such an end stops by ProgramEnd and leaves the list on the screen, where its cells can
 * be examined. Tests that loop over cases call SetUp again to start from a fresh background.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/pc_keys.h"
#include "services/checksum.h"
#include "services/keyboard_mouse.h"
#include "services/library_state.h"
#include "services/sound_timer.h"
#include "services/text_screen.h"
#include "widgets/ui_block.h"
#include "tests/support/test_machine.h"
#include "widgets/display_setup.h"
#include "widgets/pick_list.h"

namespace {

// These are the colour scheme's attributes as SetupDisplay fills them in; a change of that scheme
// has to be made here too.
constexpr uint8_t kText = 0x30, kHighlight = 0x4F, kFrame = 0x34, kThumbAttr = 0x31, kShadow = 0x08;

// s may have at most 40 characters; a longer one would make the unsigned subtraction wrap.
std::string Pad40(const std::string& s) { return s + std::string(40 - s.size(), ' '); }

// A 40-character title whose 40th character is 'Z', so that it shows whether it is cut.
std::string Title(int i) {
    // Title(1) is "CONFIGURATION 1 ", then 23 dashes, then the 'Z'.
    std::string t = "CONFIGURATION " + std::to_string(i) + " ";
    t.resize(39, '-');
    return t + 'Z';
}

// Select's array: element 0 and element count + 1 empty.
std::vector<std::string> Titles(int count) {
    // Items are numbered from 1, so an item number can index the vector directly.
    std::vector<std::string> items(static_cast<size_t>(count) + 2);
    for (int i = 1; i <= count; ++i) items[static_cast<size_t>(i)] = Title(i);
    return items;
}

// TestMachine supplies host, the simulated machine that the list draws on and takes its input
// from.
class PickListTest : public TestMachine<>, public ::testing::Test {
protected:
    UiBlock ui;

    void SetUp() override {
        SetupDisplay(ui);
        host.idleBudget = 10;
        // Only sounds made after this point count in the tests.
        host.sounds.clear();
        // A background in which every cell differs from its neighbours.
        for (size_t i = 0; i < host.video.size(); i += 2) {
            // Characters repeat after 90 cells and attributes after 251, while a row has 80, so
            // cells above each other differ too. The first cell is '!' with attribute 1 and the
            // one below it 'q' with attribute 81.
            host.video[i] = static_cast<uint8_t>('!' + (i / 2) % 90);
            host.video[i + 1] = static_cast<uint8_t>((i / 2) % 251 + 1);
        }
    }

    // The arguments are left, right, top, bottom. Rows 9 to 16 lie inside the frame, giving eight
    // cells of 39 characters in columns 21 to 59.
    void Choose(std::vector<std::string>& items) { ChooseFromList(ui, items, 19, 61, 8, 17); }

    // Runs the list until the script is used up, leaving the list on the screen.
    void ChooseAndStop(std::vector<std::string>& items) {
        // Leaving by the exception keeps the list on the screen, as no exit key was reached. The
        // flag tells the script's end from another cause of ProgramEnd.
        try {
            Choose(items);
            ADD_FAILURE() << "the list ended";
        } catch (const ProgramEnd& end) {
            EXPECT_TRUE(end.scriptExhausted);
        }
    }

    // A key typed while the scroll bar follows the mouse is lost: let the bar finish first.
    void Settle() {
        host.pause(0);
        host.pause(0);
    }

    void Keys(uint8_t scanCode, int times = 1) {
        for (int i = 0; i < times; ++i) host.ext(scanCode);
    }

    // The rows 9..16 of the Select window that show the highlight.
    std::vector<int> HighlightedRows() const {
        // Column 30 stands for the whole row; it lies in the item text, clear of the frame and the
        // bar.
        std::vector<int> rows;
        for (int row = 9; row <= 16; ++row)
            if (host.attrAt(row, 30) == kHighlight) rows.push_back(row);
        return rows;
    }

    // Checks the eight cells: items first.. (blank after the last), the highlight on `highlighted`.
    void ExpectShown(const std::vector<std::string>& items, int count, int first, int highlighted) {
        // Row 9 shows item first, so with 20 items and first = 17, rows 9 to 12 show 17 to 20 and
        // rows 13 to 16 must be blank. A failed ASSERT here leaves only this helper, not the test
        // that called it.
        for (int k = 1; k <= 8; ++k) {
            const int row = 8 + k, item = first + k - 1;
            const std::string want = item <= count ? items[static_cast<size_t>(item)].substr(0, 39) : std::string(39, ' ');
            EXPECT_EQ(host.text(row, 21, 39), want) << "row " << row;
            const uint8_t attr = item == highlighted ? kHighlight : kText;
            for (int col = 21; col <= 59; ++col) ASSERT_EQ(host.attrAt(row, col), attr) << row << "," << col;
            EXPECT_EQ(host.charAt(row, 20), ' ');
            EXPECT_EQ(host.charAt(row, 60), ' ');   // the 40th character is not shown
            EXPECT_EQ(host.attrAt(row, 20), kText);
            EXPECT_EQ(host.attrAt(row, 60), kText);
        }
    }
};

TEST_F(PickListTest, SelectLayout) {
    // 8 items just fill the window, and 9 are the fewest that need a scroll bar.
    for (int count : {1, 8, 9, 50}) {
        SCOPED_TRACE(count);
        SetUp();
        const std::vector<uint8_t> before = host.video;
        auto items = Titles(count);
        ChooseAndStop(items);

        // Frame in 34h.
        EXPECT_EQ(host.charAt(8, 19), 0xDA);
        EXPECT_EQ(host.charAt(8, 61), 0xBF);
        EXPECT_EQ(host.charAt(17, 19), 0xC0);
        EXPECT_EQ(host.charAt(17, 61), 0xD9);
        EXPECT_EQ(host.text(8, 20, 41), std::string(41, '\xC4'));
        EXPECT_EQ(host.text(17, 20, 41), std::string(41, '\xC4'));
        for (int row = 9; row <= 16; ++row) {
            EXPECT_EQ(host.charAt(row, 19), 0xB3);
            EXPECT_EQ(host.attrAt(row, 19), kFrame);
        }
        EXPECT_EQ(host.attrAt(8, 40), kFrame);

        ExpectShown(items, count, 1, 1);

        // Column 61: the frame, or the scroll bar over rows 9 to 16.
        if (count > 8) {
            // Codes 24 and 25 are the up and down arrows, 176 is the light shade of the track and
            // 178 the dark shade of the thumb. Item 1 puts the thumb in the first track cell.
            EXPECT_EQ(host.charAt(9, 61), 24);
            EXPECT_EQ(host.charAt(10, 61), 178);
            EXPECT_EQ(host.attrAt(10, 61), kThumbAttr);
            for (int row = 11; row <= 15; ++row) EXPECT_EQ(host.charAt(row, 61), 176) << row;
            EXPECT_EQ(host.charAt(16, 61), 25);
            EXPECT_EQ(host.attrAt(9, 61), kHighlight);
            EXPECT_EQ(host.attrAt(13, 61), kHighlight);
        } else {
            for (int row = 9; row <= 16; ++row) {
                EXPECT_EQ(host.charAt(row, 61), 0xB3) << row;
                EXPECT_EQ(host.attrAt(row, 61), kFrame) << row;
            }
        }

        // Shadow: row 18 from column 21, columns 62 and 63 from row 9; characters kept.
        for (int col = 21; col <= 63; ++col) {
            EXPECT_EQ(host.attrAt(18, col), kShadow) << col;
            // The screen holds two bytes a cell, the character first, and rows and columns count
            // from 1; row 18 therefore starts at cell 17 x 80.
            EXPECT_EQ(host.charAt(18, col), before[((17 * 80) + col - 1) * 2]) << col;
        }
        for (int row = 9; row <= 17; ++row) EXPECT_EQ(host.attrAt(row, 63), kShadow) << row;

        // Nothing else touched.
        for (size_t cell = 0; cell < 80 * 25; ++cell) {
            const int row = static_cast<int>(cell / 80) + 1, col = static_cast<int>(cell % 80) + 1;
            const bool inBox = row >= 8 && row <= 17 && col >= 19 && col <= 61;
            const bool inShadow = (row == 18 && col >= 21 && col <= 63) || (col >= 62 && col <= 63 && row >= 9 && row <= 18);
            // The box and its shadow were checked above; every other cell must still have both of
            // its bytes.
            if (inBox || inShadow) continue;
            ASSERT_EQ(host.video[cell * 2], before[cell * 2]) << row << "," << col;
            ASSERT_EQ(host.video[cell * 2 + 1], before[cell * 2 + 1]) << row << "," << col;
        }
    }
}

TEST_F(PickListTest, KeysAndPaging) {
    struct Step {
        uint8_t scanCode;
        int times;
    };
    // first is the item in row 9 and highlighted the item under the highlight, both after the last
    // key.
    struct Case {
        const char* name;
        std::vector<Step> keys;
        int first, highlighted;
    };
    using namespace scan;
    // With eight rows, PgDn first goes to the last visible item and from there a page on: 1, 8,
    // 16, then 24 cut to 20. The window moves in whole pages here (first item 1, 9, 17), so the
    // last page has four blank cells instead of being filled from above. PgUp mirrors this through
    // the first visible item. Left and Right move by one column height, here eight items: 1 to 9,
    // and 10 back to 2.
    const Case cases[] = {
        {"down to the last row", {{Down, 7}}, 1, 8},
        {"down scrolls by one", {{Down, 8}}, 2, 9},
        {"up scrolls by one", {{Down, 9}, {Up, 8}}, 2, 2},
        {"up from the second item", {{Down, 1}, {Up, 1}}, 1, 1},
        {"pgdn from the last row", {{Down, 7}, {PgDn, 1}}, 9, 16},
        {"pgdn clamped to the count", {{Down, 7}, {PgDn, 2}}, 17, 20},
        {"pgup to the first visible", {{Down, 7}, {PgDn, 1}, {PgUp, 1}}, 9, 9},
        {"pgup from the first visible", {{Down, 7}, {PgDn, 1}, {PgUp, 2}}, 1, 1},
        {"pgdn to the last visible", {{PgDn, 1}}, 1, 8},
        {"end", {{End, 1}}, 17, 20},
        {"end then home", {{End, 1}, {Home, 1}}, 1, 1},
        {"right is one column height", {{Right, 1}}, 9, 9},
        {"right at the end", {{End, 1}, {Right, 1}}, 17, 20},
        {"left pages back by a column height", {{Right, 1}, {Down, 1}, {Left, 1}}, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto items = Titles(20);
        for (const auto& k : c.keys) Keys(k.scanCode, k.times);
        ChooseAndStop(items);
        ExpectShown(items, 20, c.first, c.highlighted);
        // End gives first 17 and item 20, so the only highlighted row is 8 + 20 - 17 + 1 = 12; a
        // highlight left behind on another row would add an entry.
        EXPECT_EQ(HighlightedRows(), std::vector<int>{8 + c.highlighted - c.first + 1});
    }
}

TEST_F(PickListTest, ErrorSoundOnlyWhenErrorSoundIsZero) {
    struct Case {
        int16_t errorSound;
        int sounds;
    };
    // Up, x, F1 and the Down after End are the four refused keys. An errorSound other than 0
    // silences them, even 11, which is also the number of the effect counted below.
    for (const Case& c : {Case{0, 4}, Case{11, 0}, Case{1, 0}}) {
        SCOPED_TRACE(c.errorSound);
        SetUp();
        // Sound is switched on in each case, so that a count of 0 can be put down to errorSound.
        SoundOn();
        ui.errorSound = c.errorSound;
        auto items = Titles(3);
        host.ext(scan::Up);        // at item 1: refused
        host.type(" ");            // the space bar: ignored
        host.type("x");            // a character: refused
        host.ext(scan::F1);        // an unknown key: refused
        host.ext(scan::End);
        host.ext(scan::Down);      // at the last item: refused
        host.ext(scan::PgUp);      // to the first visible: allowed
        host.ext(scan::Right);     // a column height on, clamped to item 3: allowed
        host.ext(scan::Left);      // back to item 1: allowed
        host.type("\x1b");
        Choose(items);
        EXPECT_EQ(host.count(SoundKind::Effect, 11), c.sounds);
        // End goes to 3, PgUp to 1, Right to 1 + 8 cut to 3, and Left back to 1.
        EXPECT_EQ(ui.chosenItem, 1);
    }
}

TEST_F(PickListTest, ExitKeysAndResults) {
    struct Case {
        std::string last;
        int16_t keyScan, keyChar;
    };
    // Esc does not undo the choice: both keys leave item 3 in chosenItem, and a caller tells them
    // apart by keyChar or keyScan.
    for (const Case& c : {Case{"\x1b", 1, 27}, Case{"\r", 28, 13}}) {
        SetUp();
        auto items = Titles(20);
        Keys(scan::Down, 2);
        host.type(c.last);
        Choose(items);
        EXPECT_EQ(ui.chosenItem, 3);
        EXPECT_EQ(ui.keyScan, c.keyScan);
        EXPECT_EQ(ui.keyChar, c.keyChar);
    }
}

TEST_F(PickListTest, EscRestoresTheScreenExactly) {
    const std::vector<uint8_t> before = host.video;
    const bool pointer = host.pointerShown;
    auto items = Titles(50);
    Keys(scan::Down, 3);
    Keys(scan::PgDn, 2);
    host.click(16, 61);        // the scroll bar's down arrow
    Settle();
    host.type("\x1b");
    Choose(items);
    EXPECT_EQ(ui.keyChar, 27);
    // Down three times reaches item 4, PgDn goes to 8 and then to 16, and the arrow click adds
    // one.
    EXPECT_EQ(ui.chosenItem, 17);
    EXPECT_EQ(host.video, before);
    EXPECT_EQ(host.pointerShown, pointer);
    // After a restore the checksum is 0 and no saved block remains, so the extra restore below
    // finds nothing to do.
    EXPECT_EQ(ui.listChecksum, 0);
    EXPECT_TRUE(Library().blocks.empty());
    EXPECT_EQ(RestoreElsewhere(ui), 0);
}

TEST_F(PickListTest, MouseChoosesOnRelease) {
    for (auto [row, item] : {std::pair{11, 3}, std::pair{16, 8}}) {   // 16: the window's last cell
        SetUp();
        auto items = Titles(20);
        const std::vector<uint8_t> before = host.video;
        host.click(row, 30);
        Choose(items);
        EXPECT_EQ(ui.chosenItem, item) << row;
        // Zeros in both fields tell a mouse choice from Enter (28 and 13) and from Esc (1 and 27).
        EXPECT_EQ(ui.keyScan, 0);
        EXPECT_EQ(ui.keyChar, 0);
        EXPECT_EQ(host.video, before);
    }
    {
        // The highlight follows a drag; the release chooses the item under it.
        SetUp();
        auto items = Titles(20);
        // The press is on item 2 and the release on row 13, which is item 5; moving between
        // columns inside the cells makes no difference.
        host.press(10, 30);
        host.move(12, 40);
        host.move(13, 25);
        host.release();
        Choose(items);
        EXPECT_EQ(ui.chosenItem, 5);
        EXPECT_EQ(ui.keyChar, 0);
    }
}

TEST_F(PickListTest, ClicksThatChooseNothing) {
    auto items = Titles(20);
    host.ext(scan::End);       // items 17..20 in the first four cells
    host.click(14, 30);        // an empty cell
    host.click(8, 40);         // the frame
    host.click(12, 60);        // the window, beside the cells
    host.click(3, 5);          // outside the window, clickOutsideEnds 0
    host.type("\x1b");
    Choose(items);
    // A click that chose an item would have ended the list with keyChar 0, so 27 shows that all
    // four clicks were passed over. The highlight also stayed on item 20.
    EXPECT_EQ(ui.keyChar, 27);
    EXPECT_EQ(ui.chosenItem, 20);
}

TEST_F(PickListTest, ScrollBarClicks) {
    struct Case {
        int row;
        int16_t chosen;
    };
    // 20 titles on 6 track cells: the down arrow steps, track cell 6 jumps to 20, cell 3 to 10.
    for (const Case& c : {Case{16, 2}, Case{15, 20}, Case{12, 10}}) {
        SCOPED_TRACE(c.row);
        SetUp();
        auto items = Titles(20);
        // Row 9 is the up arrow, so track cell n is on row 9 + n. One cell stands for 20 / 6 =
        // 3.33 items: cell 6 gives 20 and cell 3 gives 10.
        host.click(c.row, 61);
        Settle();
        host.type("\x1b");
        Choose(items);
        EXPECT_EQ(ui.chosenItem, c.chosen);
        EXPECT_EQ(ui.keyChar, 27);   // a bar click chooses nothing
    }
    SetUp();
    auto items = Titles(20);
    // The jump also moves the window: item 20 is shown on the page that starts at 17, as after
    // End.
    host.click(15, 61);
    ChooseAndStop(items);
    ExpectShown(items, 20, 17, 20);
    EXPECT_EQ(host.charAt(15, 61), 178);
}

TEST_F(PickListTest, RightButtonCancelsAndIsReleased) {
    struct Case {
        const char* name;
        bool onTheBar;
        int16_t chosen;
    };
    for (const Case& c : {Case{"a click on a cell", false, 2}, Case{"pressed while the bar follows", true, 10}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<uint8_t> before = host.video;
        auto items = Titles(20);
        if (c.onTheBar) {
            // Left on track cell 3, then right; left goes up first.
            host.press(12, 61);
            // The third argument 2 is the right button. release(1) then lets go of the left one
            // only, so during the three pauses the right one is held alone.
            host.press(12, 61, 2);
            host.release(1);
            for (int i = 0; i < 3; ++i) host.pause(0);
            host.release(2);
            host.type("\r");   // must not be reached
        } else {
            // The right click falls on item 4's row, but the result stays item 2: a cancel does
            // not move the choice.
            host.ext(scan::Down);
            host.click(12, 30, 2);
        }
        Choose(items);
        // A cancel by the right button is reported with the codes of Esc, so a caller can handle
        // both in one way.
        EXPECT_EQ(ui.keyChar, 27);
        EXPECT_EQ(ui.keyScan, 1);
        EXPECT_EQ(ui.chosenItem, c.chosen);
        EXPECT_EQ(host.video, before);
        // The button does not reach the next widget.
        EXPECT_EQ(PollInput(ui), 0);
    }
}

TEST_F(PickListTest, ClickChoiceWaitsForEveryButton) {
    // The left release chooses item 3 while the right button is still held.
    auto items = Titles(20);
    host.press(11, 30);
    host.press(11, 30, 2);
    host.release(1);
    for (int i = 0; i < 5; ++i) host.pause(0);
    host.release(2);
    Choose(items);
    EXPECT_EQ(ui.chosenItem, 3);
    EXPECT_EQ(ui.keyChar, 0);
    // With no step left, the list has taken in the right button's release as well before
    // returning.
    EXPECT_EQ(host.stepsLeft(), 0u);
    EXPECT_EQ(PollInput(ui), 0);
}

// The checksum of the items is compared with listChecksum to tell whether the list is on the
// screen already. The two can be equal with nothing shown, and the list must be drawn in that case
// too.
TEST_F(PickListTest, ChecksumEqualToListChecksumStillLaysOut) {
    // These two lists give 0 (what a restore leaves) and 17000 (the start value).
    std::vector<std::string> zero{"", Pad40("DEFAULT SYSTEM CONFIGURATION"), Pad40("XMBQ"), ""};
    std::vector<std::string> start{"", Pad40("DEFAULT SYSTEM CONFIGURATION"), Pad40("NLSD"), ""};

    // The start list tests something only while its checksum equals the field's start value.
    ASSERT_EQ(ui.listChecksum, 17000);
    host.ext(scan::Down);
    ChooseAndStop(start);
    EXPECT_EQ(host.text(9, 21, 39), start[1].substr(0, 39));
    EXPECT_EQ(host.text(10, 21, 39), start[2].substr(0, 39));
    EXPECT_EQ(HighlightedRows(), std::vector<int>{10});

    SetUp();
    host.type("\x1b");
    Choose(zero);
    // This run has restored the screen, so the field now equals the checksum of the same list, and
    // the next call has to draw it all the same.
    EXPECT_EQ(ui.listChecksum, 0);
    host.ext(scan::Down);
    host.type("\r");
    Choose(zero);   // would page for ever or draw nothing if the layout were skipped
    EXPECT_EQ(ui.chosenItem, 2);
    EXPECT_EQ(ui.keyChar, 13);
    host.ext(scan::Down);
    ChooseAndStop(zero);
    EXPECT_EQ(host.text(9, 21, 39), zero[1].substr(0, 39));
    EXPECT_EQ(HighlightedRows(), std::vector<int>{10});
}

TEST_F(PickListTest, EmptyAndOddLists) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        std::string row9;
    };
    // An empty element 1 means that there are no items, even with "B" behind it, and one
    // highlighted cell then reads " None". The empty end may be missing; the vector's own end
    // serves instead, so "TWO" can still be chosen.
    const Case cases[] = {
        {"no elements", {}, " None"},
        {"element 0 only", {""}, " None"},
        {"first item empty", {"", "", "B"}, " None"},
        {"no empty end", {"", "ONE", "TWO"}, "ONE"},
        {"long item cut", {"", std::string(300, 'L')}, std::string(39, 'L')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto items = c.items;
        ChooseAndStop(items);
        std::string want = c.row9;
        want.resize(39, ' ');
        EXPECT_EQ(host.text(9, 21, 39), want);
        EXPECT_EQ(host.attrAt(9, 21), kHighlight);
        EXPECT_EQ(host.charAt(9, 60), ' ');
        // " None" is only drawn; the caller's vector must come back unchanged.
        EXPECT_EQ(items, c.items);

        SetUp();
        host.ext(scan::Down);
        host.ext(scan::PgDn);
        host.type("\x1b");
        Choose(items);
        EXPECT_EQ(ui.keyChar, 27);
        // Down and PgDn move only in the list with two items. The others have a single cell to
        // stand on, so chosenItem is 1 even when the list is empty, and a caller can't detect an
        // empty list from it.
        EXPECT_EQ(ui.chosenItem, c.name == std::string("no empty end") ? 2 : 1);
        EXPECT_EQ(items, c.items);
    }
}

TEST_F(PickListTest, SaveFailureDrawsNothing) {
    const std::vector<uint8_t> before = host.video;
    // A limit of 0 leaves no room for the saved screen, which the list needs in order to put the
    // background back.
    Library().memoryLimit = 0;
    auto items = Titles(5);
    // The codes of Esc are set beforehand and must survive, because a call that fails to save
    // leaves both fields as they were.
    ui.keyChar = 27;
    ui.keyScan = 1;
    host.type("\r");
    Choose(items);
    EXPECT_EQ(ui.keyChar, 27);
    EXPECT_EQ(ui.keyScan, 1);
    EXPECT_EQ(host.video, before);
    // Enter is still in the script: the list returned without taking any input.
    EXPECT_EQ(host.stepsLeft(), 1u);
}

TEST_F(PickListTest, SeveralColumnsWithAHorizontalBar) {
    // Window rows 5..10, columns 10..50, items of 5: A = 37, 7 columns of 5, R = 4, V = 28.
    std::vector<std::string> items{""};
    for (int i = 1; i <= 30; ++i) items.push_back("IT" + std::to_string(100 + i));
    ui.winTop = 5, ui.winLeft = 10, ui.winBottom = 10, ui.winRight = 50;
    ui.chosenItem = 1;
    ui.widgetMode = 0;
    ui.clickOutsideEnds = 0;
    const ExitKeys exitKeys{"", "\x1b"};
    host.ext(scan::Right);    // one column height: item 5
    try {
        PickList(ui, items, exitKeys);
        ADD_FAILURE();
    } catch (const ProgramEnd&) {
    }
    // Items run down each column first: the first column holds 1 to 4, and item 5 tops the next
    // one, five characters to the right. Seven columns of four show 28 of the 30 items, so a bar
    // is needed.
    EXPECT_EQ(host.text(6, 12, 5), "IT101");
    EXPECT_EQ(host.text(9, 12, 5), "IT104");
    EXPECT_EQ(host.text(6, 17, 5), "IT105");
    EXPECT_EQ(host.attrAt(6, 17), kHighlight);
    EXPECT_EQ(host.text(9, 42, 5), "IT128");
    EXPECT_EQ(host.charAt(10, 11), 27);   // the bar on the bottom row
    EXPECT_EQ(host.charAt(10, 49), 26);
    // 30 / 37 = 0.81 items per cell and 5 / 0.81 = 6.2, so the thumb is in track cell 6, column 11
    // + 6.
    EXPECT_EQ(host.charAt(10, 17), 178);   // position 5 of 30 on 37 cells
}

TEST_F(PickListTest, ListLeftOnAGraphicsScreenIsShownAgainWithoutLayout) {
    TempDir gtmp;
    TestPlatform graphics(gtmp.path(), DisplayInfo{4, 25, 80});
    // From here on the library works on graphics and not on the fixture's host, so the block has
    // to be set up again for mode 4.
    AttachLibrary(graphics);
    SetupDisplay(ui);
    graphics.idleBudget = 10;
    std::vector<std::string> items{"", "GRAPHICS ONE", "GRAPHICS TWO", "GRAPHICS THREE", ""};

    graphics.ext(scan::Down);
    graphics.ext(scan::Down);
    graphics.type("\x1b");
    Choose(items);
    EXPECT_EQ(ui.chosenItem, 3);
    EXPECT_NE(ui.listChecksum, 0);   // nothing restored: the list stays
    EXPECT_EQ(graphics.text(9, 21, 12), "GRAPHICS ONE");
    // In BIOS graphics modes bit 7 of the attribute XORs the character onto the screen, so a solid
    // block inverts the cell and a second one brings the text back. The simulated screen therefore
    // holds blocks in row 11, where item 3 is highlighted, while row 9 still reads as text.
    EXPECT_EQ(graphics.charAt(11, 21), 219);           // the highlight's blocks
    EXPECT_EQ(graphics.attrAt(11, 21), ui.highlightAttr | 0x80);

    // The same list again keeps its highlight, whatever chosenItem says.
    graphics.type("\r");
    Choose(items);
    // Enter alone chooses item 3: the matching checksum skips the layout, and the earlier
    // highlight is taken over.
    EXPECT_EQ(ui.chosenItem, 3);

    // Another list is laid out afresh.
    items[3] = "GRAPHICS 3";
    graphics.type("\r");
    Choose(items);
    // The changed item alters the checksum, so the highlight starts at item 1 again.
    EXPECT_EQ(ui.chosenItem, 1);
}

TEST_F(PickListTest, OddWindowsAndListsStayInBounds) {
    struct Win {
        int16_t top, left, bottom, right;
    };
    // Among these are a window of a single cell, one with its edges reversed, some reaching past
    // the screen, and one only five columns wide.
    const Win windows[] = {{1, 1, 25, 80}, {24, 70, 25, 80}, {5, 5, 5, 5},    {10, 40, 5, 20},
                           {20, 70, 30, 100}, {8, 19, 17, 23}, {8, 19, 11, 61}, {-3, -10, 4, 12}};
    std::vector<std::vector<std::string>> lists{{}, {"", "ONE"}, Titles(50), {""}};
    // This fills the list made from {""}, giving 50 items with no empty end.
    for (int i = 1; i <= 50; ++i) lists.back().push_back("A" + std::to_string(i));
    lists.push_back(Titles(50));
    // The first and last elements stay empty, and 300 characters are wider than the whole screen.
    for (size_t i = 1; i < lists.back().size() - 1; ++i) lists.back()[i] = std::string(300, static_cast<char>('a' + i % 26));
    for (const auto& w : windows) {
        for (const auto& list : lists) {
            for (int16_t mode : {0, 1}) {
                SCOPED_TRACE(testing::Message() << w.top << "," << w.left << "," << w.bottom << "," << w.right
                                                << " items " << list.size() << " mode " << mode);
                SetUp();
                auto items = list;
                ui.winTop = w.top, ui.winLeft = w.left, ui.winBottom = w.bottom, ui.winRight = w.right;
                // 99 lies beyond every list here, so the pick list has to bring it into range
                // itself.
                ui.chosenItem = 99;
                ui.widgetMode = mode;
                host.ext(scan::End);
                host.ext(scan::PgDn);
                host.ext(scan::Right);
                host.click(10, 20);
                Settle();
                host.click(w.bottom, w.right);
                Settle();
                host.ext(scan::Left);
                host.ext(scan::PgUp);
                host.type("\x1b");
                const ExitKeys exitKeys{"", "\x1b"};
                // Esc has to end the run; a list that read on would use up the script and throw
                // ProgramEnd here.
                ASSERT_NO_THROW(PickList(ui, items, exitKeys));
                const int count = std::max<int>(1, static_cast<int>(list.size()) - 2);
                if (host.stepsLeft() == 0) {   // the list ran
                    EXPECT_GE(ui.chosenItem, 1);
                    // count assumes an empty last element. The "A" list has none, with 50 items in
                    // 51 elements where count is 49, so the vector's size widens the bound.
                    EXPECT_LE(ui.chosenItem, std::max<int>(count, static_cast<int>(list.size())));
                }
                EXPECT_EQ(items, list);
            }
        }
    }
}

}  // namespace
