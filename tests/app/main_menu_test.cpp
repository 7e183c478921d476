// The main menu loop on the test platform.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/pc_keys.h"
#include "tests/support/test_machine.h"
#include "services/library_state.h"
#include "services/sound_timer.h"
#include "widgets/display_setup.h"

namespace {

// Counts the menus shown: each time the user is about to act on a screen
// whose row 1 holds the menu with "Quit" highlighted.
struct MenuPlatform : TestPlatform {
    using TestPlatform::TestPlatform;
    int menusOnQuit = 0;
    std::vector<std::string> descriptions;   // the description row each time it changed
    void idle() override {
        if (stepsLeft() && text(1, 1, 25) == " Add  Edit  Select  Quit " && attrAt(1, 21) == 0x4F) ++menusOnQuit;
        std::string row = rowText(25);
        row.erase(row.find_last_not_of(' ') + 1);
        if (descriptions.empty() || descriptions.back() != row) descriptions.push_back(row);
        TestPlatform::idle();
    }
};

struct MainLoop : TestMachine<MenuPlatform>, ::testing::Test {
    AppState app;

    MainLoop() {
        tmp.write("AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
        tmp.write("CONFIG.SYS", "FILES=30\r\n");
        SetupDisplay(app.ui);
        app.menu = BuildMainMenu();
        host.idleBudget = 30;
    }
    // Runs the loop until Quit; false when the script ran out first.
    bool run() {
        try {
            MainMenuLoop(app);
        } catch (const ProgramEnd& e) {
            EXPECT_FALSE(e.restarted);
            return false;
        }
        return true;
    }
    int errorSounds() const { return host.count(SoundKind::Effect, 11); }
    bool catalogueMade() const { return tmp.exists("B_CONFIG.DAT"); }
};

// Each item's hot letter moves the highlight onto it, and the description
// row tells what it does.
TEST_F(MainLoop, HotLettersAndDescriptions) {
    host.type("seaq\r");
    EXPECT_TRUE(run());
    EXPECT_EQ(host.descriptions, (std::vector<std::string>{" Quit program", " Select a configuration to reboot with",
                                                           " Edit previously created configuration",
                                                           " Add a configuration to your system", " Quit program"}));
    EXPECT_EQ(app.lastChosen, 4);
    EXPECT_FALSE(catalogueMade());
}

TEST_F(MainLoop, EscAtOnceQuits) {
    host.type("\x1b");
    EXPECT_TRUE(run());
    EXPECT_EQ(app.lastChosen, 4);
    EXPECT_EQ(host.menusOnQuit, 1);
    EXPECT_EQ(app.ui.winTop, 1);
    EXPECT_EQ(app.ui.winRight, 80);
    EXPECT_EQ(app.ui.errorSound, 1);
}

TEST_F(MainLoop, AHeldRefusedKeyQueuesNoMoreThanTheKeyboardBufferHolds) {
    SoundOn();
    host.burst(std::vector<KeyEvent>(40, KeyForChar('z')));   // auto-repeat while refusals sound
    host.type("\x1b");
    EXPECT_TRUE(run());
    EXPECT_EQ(errorSounds(), 16);
    EXPECT_EQ(host.bufferFullBells, 1);
}

TEST_F(MainLoop, QuitByKeysAndMouse) {
    struct Case {
        const char* what;
        std::function<void(TestPlatform&)> script;
    } cases[] = {
        {"Enter", [](TestPlatform& h) { h.type("\r"); }},
        {"hot letter then Enter", [](TestPlatform& h) { h.type("q\r"); }},
        {"Alt+Q then Enter", [](TestPlatform& h) { h.key(AltLetter('Q')); h.type("\r"); }},
        {"click on Quit", [](TestPlatform& h) { h.click(1, 22); }},
        {"right button", [](TestPlatform& h) { h.click(10, 10, 2); }},
    };
    for (const auto& c : cases) {
        c.script(host);
        EXPECT_TRUE(run()) << c.what;
        EXPECT_EQ(app.lastChosen, 4) << c.what;
        EXPECT_EQ(host.stepsLeft(), 0u) << c.what;
        EXPECT_FALSE(catalogueMade()) << c.what;
    }
}

TEST_F(MainLoop, EscAfterMovingToACommandRunsItAndTheMenuOpensOnQuitAgain) {
    for (int i = 0; i < 3; ++i) host.ext(scan::Left);   // Add
    host.type("\x1b");   // runs Add
    host.type("\x1b");   // leaves its title dialog
    host.type("\x1b");   // the menu, on Quit again
    EXPECT_TRUE(run());
    EXPECT_TRUE(catalogueMade());
    EXPECT_EQ(host.menusOnQuit, 2);
    EXPECT_EQ(app.lastChosen, 4);
}

TEST_F(MainLoop, AClickOffTheItemsEndsTheMenuOnlyAfterTheEditor) {
    host.click(12, 40);
    host.type("\x1b");
    EXPECT_TRUE(run());
    EXPECT_EQ(errorSounds(), 0);   // the sound switch is still off
    EXPECT_EQ(host.stepsLeft(), 0u);
    EXPECT_EQ(host.menusOnQuit, 2);

    app.ui.clickOutsideEnds = -1;   // as the editor leaves it
    host.menusOnQuit = 0;
    host.click(12, 40);
    EXPECT_TRUE(run());
    EXPECT_EQ(host.menusOnQuit, 1);
    EXPECT_EQ(app.lastChosen, 4);
}

TEST_F(MainLoop, AButtonThatEndedTheMenuNeverReachesTheCommand) {
    app.ui.clickOutsideEnds = -1;
    host.ext(scan::Left);      // Select
    host.press(9, 30);         // ends the menu; row 9 is the pick list's first title
    host.pause(0.5);
    host.release();
    host.type("\x1b");         // leaves the pick list
    host.type("\x1b");         // the menu
    EXPECT_TRUE(run());        // no restart
    EXPECT_TRUE(catalogueMade());
    EXPECT_EQ(host.stepsLeft(), 0u);
}

TEST_F(MainLoop, AMenuThatCouldNotStartRunsNoCommand) {
    for (int i = 0; i < kBlockSlots; ++i) ObtainBlock(1);
    app.ui.chosenItem = 3;
    EXPECT_FALSE(run());   // the menu cannot save the screen: it never opens
    EXPECT_FALSE(catalogueMade());
    EXPECT_EQ(app.lastChosen, 0);
}

}  // namespace
