/*
 * Runs BarMenu on a scripted text screen and checks the results in the UiBlock, the video bytes,
 * the sounds and the block table. A test queues its steps first and then calls run(), which
 * returns when the menu ends. The recording host copies the screen before it delivers a step, so
 * frames[0] is the menu as first drawn and frames[1] is the menu after it handled the first step.
 * start() replaces the host and its script, so it has to come before the steps and before changes
 * to the fields it sets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/pc_keys.h"
#include "tests/support/test_platform.h"
#include "services/library_state.h"
#include "services/keyboard_mouse.h"
#include "services/sound_timer.h"
#include "widgets/bar_menu.h"
#include "widgets/display_setup.h"

namespace {

// Keeps the screen as it was each time the user is about to act.
struct RecordingPlatform : TestPlatform {
    using TestPlatform::TestPlatform;
    std::vector<std::vector<uint8_t>> frames;
    void idle() override {
        // Waits after the last step are not recorded, so the number of frames equals the number of
        // steps delivered.
        if (stepsLeft()) frames.push_back(video);
        TestPlatform::idle();
    }
};

struct Menu : ::testing::Test {
    TempDir tmp;
    std::unique_ptr<RecordingPlatform> host;
    UiBlock ui;
    // Entry 0 is a filler, which makes item numbers equal to indexes. The empty entry at the end
    // is no item either: Right from 4 is expected to reach 1.
    std::vector<std::string> names{"", "Add", "Edit", "Select", "Quit", ""};
    // The place of the hot letter within the name, counted from 1; 0 means the item has none.
    std::vector<int16_t> hot{0, 1, 1, 1, 1, 0};
    std::vector<std::string> desc{"", "Add a configuration to your system ", "Edit previously created configuration",
                                  "Select a configuration to reboot with", "Quit program", ""};
    ExitKeys exits{"", "\r", "", "", ""};
    std::vector<uint8_t> before;

    Menu() { start(DisplayInfo{}); }
    void start(DisplayInfo info) {
        host = std::make_unique<RecordingPlatform>(tmp.path(), info);
        // The assignment above destroyed the previous host, so the library must be attached to the
        // new one before the calls below use it.
        AttachLibrary(*host);
        SetupDisplay(ui);
        SoundOn();
        for (size_t i = 0; i < host->video.size(); i += 2) {
            // The letters repeat after 26 cells and a row has 80, so row 2 starts with 'c' where
            // row 1 starts with 'a'. Text restored one row off would therefore not match.
            host->video[i] = static_cast<uint8_t>('a' + (i / 2) % 26);
            host->video[i + 1] = 0x07;
        }
        // Taken after the pattern is drawn, as this is the screen the menu has to put back.
        before = host->video;
        ui.initialItem = 4;
        ui.errorSound = 1;
    }
    void run() { BarMenu(ui, names, hot, desc, exits); }
    uint8_t charIn(const std::vector<uint8_t>& f, int row, int col) const { return f[((row - 1) * 80 + col - 1) * 2]; }
    uint8_t attrIn(const std::vector<uint8_t>& f, int row, int col) const { return f[((row - 1) * 80 + col - 1) * 2 + 1]; }
    std::string textIn(const std::vector<uint8_t>& f, int row, int col, int len) const {
        std::string s;
        for (int i = 0; i < len; ++i) s += static_cast<char>(charIn(f, row, col + i));
        return s;
    }
    int errorSounds() const { return host->count(SoundKind::Effect, 11); }
    int blocksHeld() const {
        int n = 0;
        // A slot counts as held when its value is not zero.
        for (uint16_t s : Library().blockSlots) n += s != 0;
        return n;
    }
    // The menu ended with these results, used the whole script and left the
    // screen and the block table as they were.
    void expectEnded(const char* what, int chosen, int keyScan, int keyChar, int sounds) const {
        EXPECT_EQ(ui.chosenItem, chosen) << what;
        EXPECT_EQ(ui.keyScan, keyScan) << what;
        EXPECT_EQ(ui.keyChar, keyChar) << what;
        EXPECT_EQ(errorSounds(), sounds) << what;
        EXPECT_EQ(host->stepsLeft(), 0u) << what;
        EXPECT_EQ(host->video, before) << what;
        EXPECT_EQ(blocksHeld(), 0) << what;
    }
};

// An item takes its name plus a blank on both sides: Add has columns 1 to 5, Edit 6 to 11, Select
// 12 to 19 and Quit 20 to 25. The hot letters thus stand in columns 2, 7 and 13. Quit's would be
// in 21, but the highlight colours the whole item 0x4F and hides it.
TEST_F(Menu, LayoutHotLettersHighlightAndDescription) {
    host->type("\x1b");
    run();
    ASSERT_FALSE(host->frames.empty());
    const auto& f = host->frames[0];
    EXPECT_EQ(textIn(f, 1, 1, 25), " Add  Edit  Select  Quit ");
    EXPECT_EQ(textIn(f, 1, 26, 5), textIn(before, 1, 26, 5));   // right of the items: kept
    for (int col = 1; col <= 19; ++col) {
        const bool hotCell = col == 2 || col == 7 || col == 13;
        EXPECT_EQ(attrIn(f, 1, col), hotCell ? 0x34 : 0x30) << col;
    }
    for (int col = 20; col <= 25; ++col) EXPECT_EQ(attrIn(f, 1, col), 0x4F) << col;
    EXPECT_EQ(attrIn(f, 1, 26), 0x07);
    // The description starts after one blank and the row is filled to its end: 1 + 12 + 67 = 80.
    EXPECT_EQ(textIn(f, 25, 1, 80), " Quit program" + std::string(67, ' '));
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(attrIn(f, 25, col), 0x30);
    EXPECT_EQ(textIn(f, 2, 1, 80), textIn(before, 2, 1, 80));

    EXPECT_EQ(ui.chosenItem, 4);
    EXPECT_EQ(ui.keyChar, 27);
    EXPECT_EQ(ui.keyScan, 1);
    EXPECT_EQ(host->video, before);
    EXPECT_EQ(blocksHeld(), 0);
    EXPECT_EQ(errorSounds(), 0);
    EXPECT_EQ(ui.winTop, 1);
    EXPECT_EQ(ui.textAttr, 0x30);
}

// Cases start on item 4. Scan 28 with character 13 is Enter, and 1 with 27 is Esc. A letter only
// moves the highlight, so a second key has to end the menu. In the last case eight keys are
// refused with a sound each, and the ninth, Esc, ends it with the highlight still on 4.
TEST_F(Menu, Keys) {
    struct Case {
        const char* what;
        std::vector<KeyEvent> keys;
        int16_t chosen, keyScan, keyChar;
        int sounds;
    } cases[] = {
        {"Esc", {KeyForChar(27)}, 4, 1, 27, 0},
        {"Enter", {KeyForChar('\r')}, 4, 28, 13, 0},
        {"Right wraps", {ExtKey(scan::Right), KeyForChar('\r')}, 1, 28, 13, 0},
        {"Left", {ExtKey(scan::Left), KeyForChar('\r')}, 3, 28, 13, 0},
        {"Left wraps", {ExtKey(scan::Right), ExtKey(scan::Left), KeyForChar('\r')}, 4, 28, 13, 0},
        {"hot letter", {KeyForChar('e'), KeyForChar('\r')}, 2, 28, 13, 0},
        {"capital", {KeyForChar('E'), KeyForChar('\r')}, 2, 28, 13, 0},
        {"Alt+letter", {AltLetter('s'), KeyForChar('\r')}, 3, 28, 13, 0},
        {"Ctrl+letter", {CtrlLetter('a'), KeyForChar(27)}, 1, 1, 27, 0},
        {"hot letter then Esc", {KeyForChar('a'), KeyForChar(27)}, 1, 1, 27, 0},
        {"refused keys",
         {ExtKey(scan::Up), ExtKey(scan::Down), ExtKey(scan::Home), ExtKey(scan::End), KeyForChar('\t'),
          KeyForChar('1'), ExtKey(scan::F1), KeyForChar('z'), KeyForChar(27)},
         4, 1, 27, 8},
    };
    // A new host per case clears the sound log and the script, and sets the highlight back to item
    // 4.
    for (const auto& c : cases) {
        start(DisplayInfo{});
        for (KeyEvent k : c.keys) host->key(k);
        run();
        expectEnded(c.what, c.chosen, c.keyScan, c.keyChar, c.sounds);
    }
}

// The 'a' moves the highlight from Quit to Add. Quit must then get back its plain colour in column
// 20 and its hot letter colour in column 21, and the description row must follow the new item.
TEST_F(Menu, MovingTheHighlightRedrawsTheItems) {
    host->type("a");
    host->type("\x1b");
    run();
    ASSERT_EQ(host->frames.size(), 2u);
    const auto& f = host->frames[1];
    EXPECT_EQ(textIn(f, 1, 1, 25), " Add  Edit  Select  Quit ");
    for (int col = 1; col <= 5; ++col) EXPECT_EQ(attrIn(f, 1, col), 0x4F) << col;
    EXPECT_EQ(attrIn(f, 1, 20), 0x30);
    EXPECT_EQ(attrIn(f, 1, 21), 0x34);
    EXPECT_EQ(textIn(f, 25, 1, 36), " Add a configuration to your system ");
}

// The first part sends a refused key with the sound switched off. In the second, start() switches
// it on again, so a count of zero shows that the added exit keys were accepted and not refused.
// The exit key listed as 'x' is reported as 'X'.
TEST_F(Menu, ErrorSoundOffAndExitKeys) {
    ui.errorSound = 0;
    host->ext(scan::Up);
    host->type("\x1b");
    run();
    EXPECT_EQ(errorSounds(), 0);

    struct Case {
        KeyEvent key;
        int16_t keyScan, keyChar;
    } cases[] = {{ExtKey(scan::F2), scan::F2, 0}, {KeyForChar('x'), 0x2D, 'X'}, {KeyForChar('#'), 0x04, '#'}};
    for (const auto& c : cases) {
        start(DisplayInfo{});
        exits = {"", "\r", "", ExtendedKey(scan::F2), "x", "#"};
        // Moves from 4 to 3, so the result shows that an exit key returns the current item and not
        // the initial one.
        host->ext(scan::Left);
        host->key(c.key);
        run();
        EXPECT_EQ(ui.chosenItem, 3);
        EXPECT_EQ(ui.keyScan, c.keyScan);
        EXPECT_EQ(ui.keyChar, c.keyChar);
        EXPECT_EQ(errorSounds(), 0);
    }
}

// The blanks belong to their items: column 11 is the last cell of Edit and 12 the first of Select.
// A drag chooses the item last under the pointer; leaving the items sounds once but keeps that
// item. With clickOutsideEnds at -1, a click at row 12, column 40 comes back as character 12 and
// scan 40.
TEST_F(Menu, Mouse) {
    struct Case {
        const char* what;
        int16_t clickOutsideEnds;
        std::function<void(TestPlatform&)> script;
        int16_t chosen, keyScan, keyChar;
        int sounds;
    } cases[] = {
        {"click on Edit", 0, [](TestPlatform& h) { h.click(1, 8); }, 2, 28, 13, 0},
        {"click on the blank after Edit", 0, [](TestPlatform& h) { h.click(1, 11); }, 2, 28, 13, 0},
        {"click on the blank before Select", 0, [](TestPlatform& h) { h.click(1, 12); }, 3, 28, 13, 0},
        {"release elsewhere", 0, [](TestPlatform& h) { h.press(1, 2); h.pause(0.5); h.release(); }, 1, 28, 13, 0},
        {"drag across items", 0,
         [](TestPlatform& h) { h.press(1, 2); h.move(1, 8); h.move(1, 14); h.release(); }, 3, 28, 13, 0},
        {"click outside", 0, [](TestPlatform& h) { h.click(12, 40); h.type("\x1b"); }, 4, 1, 27, 1},
        {"click right of the items", 0, [](TestPlatform& h) { h.click(1, 40); h.type("\x1b"); }, 4, 1, 27, 1},
        {"drag off the items", 0,
         [](TestPlatform& h) { h.press(1, 8); h.move(5, 8); h.pause(0.5); h.release(); }, 2, 28, 13, 1},
        {"click outside ends", -1, [](TestPlatform& h) { h.click(12, 40); }, 4, 40, 12, 0},
        {"right button", 0, [](TestPlatform& h) { h.click(5, 5, 2); }, 4, 98, 99, 0},
        {"right button after a move", 0, [](TestPlatform& h) { h.ext(scan::Right); h.click(1, 8, 2); }, 1, 98, 99, 0},
    };
    for (const auto& c : cases) {
        start(DisplayInfo{});
        ui.clickOutsideEnds = c.clickOutsideEnds;
        // Two different values, so that a mix-up of character and scan code would show. The right
        // button returns them wherever it is clicked and leaves the highlight alone: after Right
        // from item 4, a right click over Edit still gives item 1.
        ui.rightButtonChar = 99, ui.rightButtonScan = 98;
        c.script(*host);
        run();
        expectEnded(c.what, c.chosen, c.keyScan, c.keyChar, c.sounds);
        EXPECT_FALSE(host->pointerShown) << c.what;
    }
}

// The button stays down for a simulated second, yet one sound is expected and not one per poll.
// The menu must also go on afterwards, since only the Esc ends it.
TEST_F(Menu, AClickOutsideWaitsForTheRelease) {
    host->press(12, 40);
    host->pause(1.0);
    host->release();
    host->type("\x1b");
    run();
    EXPECT_EQ(errorSounds(), 1);
    EXPECT_EQ(ui.chosenItem, 4);
    EXPECT_EQ(ui.keyChar, 27);
    EXPECT_GE(host->now, 1.0);
}

// In this mode the highlighted item appears as solid blocks, character 0xDB, in 0xCF, which is
// 0x4F with the top bit set. After Left, Select's eight cells are blocks and Quit's six show text
// again, which makes the 14 cells compared below.
TEST_F(Menu, GraphicsModeDrawsBlocksAndSavesNothing) {
    start(DisplayInfo{0x12, 25, 80});
    host->ext(scan::Left);
    host->type("\x1b");
    run();
    ASSERT_EQ(host->frames.size(), 2u);
    const auto& first = host->frames[0];
    EXPECT_EQ(textIn(first, 1, 1, 19), " Add  Edit  Select ");
    EXPECT_EQ(textIn(first, 1, 20, 6), std::string(6, '\xDB'));
    for (int col = 20; col <= 25; ++col) EXPECT_EQ(attrIn(first, 1, col), 0xCF) << col;
    EXPECT_EQ(textIn(first, 25, 1, 13), " Quit program");
    const auto& second = host->frames[1];
    EXPECT_EQ(textIn(second, 1, 12, 14), std::string(8, '\xDB') + " Quit ");
    EXPECT_EQ(attrIn(second, 1, 20), 0x30);
    EXPECT_EQ(attrIn(second, 1, 21), 0x34);
    // Nothing was saved, so nothing is restored.
    EXPECT_EQ(ui.chosenItem, 3);
    // The screen keeps the menu as last drawn, unlike the text mode tests, where it equals the
    // picture from before.
    EXPECT_EQ(host->video, second);
    EXPECT_EQ(blocksHeld(), 0);
}

// Columns 10 to 25 give 16 cells. Add and Edit need 5 + 6 = 11, and Select's 8 would make 19, so
// it starts a new line. A name can have 16 - 2 = 14 letters, and the longer one is cut in the
// caller's own vector.
TEST_F(Menu, NarrowSpanWrapsItemsOntoLinesAndCutsTexts) {
    ui.winLeft = 10, ui.winRight = 25;
    names = {"", "Add", "Edit", "Select", "ABCDEFGHIJKLMNOPQRST"};
    hot = {0, 1, 1, 1, 2};
    desc[4] = "A description far longer than the span";
    host->ext(scan::Right);
    host->type("\x1b");
    run();
    EXPECT_EQ(names[4], "ABCDEFGHIJKLMN");
    ASSERT_EQ(host->frames.size(), 2u);
    // Lines: Add, Edit | Select | ABCDEFGHIJKLMN. The last line shows first, without a blank line.
    const auto& f = host->frames[0];
    EXPECT_EQ(textIn(f, 1, 10, 16), " ABCDEFGHIJKLMN ");
    EXPECT_EQ(textIn(f, 1, 9, 1), textIn(before, 1, 9, 1));
    // Column 12 holds the 'B', the hot letter at position 2, which takes the highlight colour like
    // its neighbours.
    EXPECT_EQ(attrIn(f, 1, 12), 0x4F);
    EXPECT_EQ(textIn(f, 25, 10, 16), " A description f");
    EXPECT_EQ(textIn(f, 25, 26, 1), textIn(before, 25, 26, 1));
    // Right wraps to Add: its line replaces the row across the span.
    const auto& g = host->frames[1];
    EXPECT_EQ(textIn(g, 1, 10, 16), " Add  Edit      ");
    EXPECT_EQ(attrIn(g, 1, 25), 0x30);
    EXPECT_EQ(textIn(g, 1, 26, 1), textIn(before, 1, 26, 1));
    EXPECT_EQ(ui.chosenItem, 1);
    EXPECT_EQ(host->video, before);
}

// 'b' and 'c' are refused, which gives the two sounds. 'a' belongs to both Apple and Avocado and
// must stay on Apple, item 2: Right then leads to 3, whereas from Avocado it would have led to 4.
TEST_F(Menu, BadHotLettersCountAsNoneAndTheFirstOwnerWins) {
    names = {"", "1st", "Apple", "Avocado", "Be", "Cat"};
    hot = {0, 1, 1, 1, 3, 0};
    desc = {"", "one", "two"};
    ui.initialItem = 2;
    for (const char* k : {"b", "c", "a"}) host->type(k);
    host->ext(scan::Right);   // Avocado has no description: the last one stays
    host->type("\x1b");
    run();
    EXPECT_EQ(errorSounds(), 2);
    EXPECT_EQ(ui.chosenItem, 3);
    const auto& last = host->frames.back();
    EXPECT_EQ(textIn(last, 25, 1, 5), " two ");
    const auto& f = host->frames[0];
    EXPECT_EQ(attrIn(f, 1, 2), 0x30);    // "1st": position 1 is not a letter
    EXPECT_EQ(attrIn(f, 1, 22), 0x30);   // "Be": position 3 is outside the name
}

// Values below, above and at zero all fall back to item 1. They are set after start(), which would
// overwrite them with 4.
TEST_F(Menu, InitialItemOutOfRangeStartsOnTheFirst) {
    for (int16_t initial : {0, 9, -2}) {
        start(DisplayInfo{});
        ui.initialItem = initial;
        host->type("\x1b");
        run();
        EXPECT_EQ(ui.chosenItem, 1) << initial;
    }
}

// With no slot free, the first save fails. With one free, the first succeeds and the second fails,
// so the first has to be given back for the count to equal the blocks taken here. The 77 and the
// step still queued show that the menu returned without choosing or waiting.
TEST_F(Menu, ASaveThatFailsEndsAtOnceAndReleasesTheOtherSave) {
    for (int held : {kBlockSlots, kBlockSlots - 1}) {
        // The second pass relies on start() leaving the block table empty; otherwise the first
        // pass's blocks would count too.
        start(DisplayInfo{});
        for (int i = 0; i < held; ++i) ObtainBlock(1);
        ui.chosenItem = 77;
        host->ext(scan::Right);
        run();
        EXPECT_EQ(ui.chosenItem, 77) << held;
        EXPECT_EQ(host->stepsLeft(), 1u) << held;
        EXPECT_EQ(blocksHeld(), held);
        EXPECT_EQ(host->video, before);
    }
}

// The same host and UiBlock serve the 60 runs without a start() between them, so anything a run
// failed to give back would add up.
TEST_F(Menu, ManyMenusHoldNoBlocks) {
    for (int i = 0; i < 60; ++i) {
        host->click(1, 8);
        run();
        ASSERT_EQ(ui.chosenItem, 2) << i;
    }
    EXPECT_EQ(blocksHeld(), 0);
    EXPECT_EQ(FirstHitRect(ui), 1);
}

// The script is empty, so a menu that waited for input would end in a ProgramEnd exception and
// fail the test. It has to return at once with the old chosenItem untouched.
TEST_F(Menu, NoItemsChoosesNothing) {
    names = {"", ""};
    ui.chosenItem = 5;
    run();
    EXPECT_EQ(ui.chosenItem, 5);
    EXPECT_EQ(host->video, before);
    EXPECT_EQ(blocksHeld(), 0);
}

}  // namespace
