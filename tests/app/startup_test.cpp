// Start-up, help screen and Quit of the whole program on the test platform.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/pc_keys.h"
#include "tests/support/test_platform.h"
#include "services/library_state.h"
#include "tests/support/expected_help_screen.h"

namespace {

// Keeps the screen and the current directory as they were each time the
// user is about to act.
struct RecordingPlatform : TestPlatform {
    using TestPlatform::TestPlatform;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::string> dirs;
    std::vector<int> cursorStarts;
    // The copies are taken before the base class handles the idle, so each shows what stood there
    // before the next scripted step. With no step left nothing is kept, which is why a script of
    // one Esc gives one frame.
    void idle() override {
        if (stepsLeft()) {
            frames.push_back(video);
            dirs.push_back(drive().currentDir());
            cursorStarts.push_back(cursorStartLine);
        }
        TestPlatform::idle();
    }
};

using expected::kHelp;

// Rows and columns count from 1 and a cell takes two bytes, the character first, so row 2, column
// 1 is byte 160 and row 25, column 80 is byte 3998.
std::string RowOf(const std::vector<uint8_t>& f, int row) {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(f[((row - 1) * 80 + c - 1) * 2]);
    return s;
}

// The attribute is the odd byte of a cell: that of row 1, column 2 is byte 3.
uint8_t AttrOf(const std::vector<uint8_t>& f, int row, int col) { return f[((row - 1) * 80 + col - 1) * 2 + 1]; }

// Takes at most 80 characters; with more, the unsigned difference would wrap to a huge count and
// the string constructor would throw.
std::string Padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

struct Program : ::testing::Test {
    TempDir tmp;
    std::unique_ptr<RecordingPlatform> host;
    ProgramEnd end;

    Program() { start(DisplayInfo{}); }
    // Replaces the host but keeps the temporary folder, so a test can call it again for another
    // display or another run. Keys must be scripted after it, as those of the old host are gone.
    void start(DisplayInfo info) {
        host = std::make_unique<RecordingPlatform>(tmp.path(), info);
        // The fill covers attributes as well as characters, so a cell matches later only if the
        // program really wrote it.
        host->video.assign(host->video.size(), 'x');   // whatever the terminal showed before
    }
    // The program is expected to leave by throwing ProgramEnd, which is kept in `end` for the
    // test; an ordinary return counts as a failure.
    void run() {
        try {
            RunProgram(*host);
        } catch (const ProgramEnd& e) {
            end = e;
            return;
        }
        ADD_FAILURE() << "RunProgram returned";
    }
};

TEST_F(Program, HelpScreenAndMainMenu) {
    host->type("\x1b");
    run();
    ASSERT_EQ(host->frames.size(), 1u);
    const auto& f = host->frames[0];
    EXPECT_TRUE(host->cursorStarts[0] & 0x20) << "the text cursor is hidden over the menu";
    EXPECT_EQ(RowOf(f, 1), Padded(" Add  Edit  Select  Quit "));
    EXPECT_EQ(RowOf(f, 2), Padded(""));
    for (int i = 0; i < 21; ++i) EXPECT_EQ(RowOf(f, i + 3), Padded(std::string(" ") + kHelp[i])) << "row " << i + 3;
    EXPECT_EQ(RowOf(f, 24), Padded(""));
    EXPECT_EQ(RowOf(f, 25), Padded(" Quit program"));
    for (int row = 2; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(AttrOf(f, row, col), 0x07) << row << "," << col;
    for (int col = 1; col <= 25; ++col) {
        // Columns 20 to 25 are the bar over " Quit " and come first, so its Q at column 21 gets no
        // colour of its own. Columns 2, 7 and 13 are the first letters of Add, Edit and Select.
        const uint8_t want = col >= 20 ? 0x4F : (col == 2 || col == 7 || col == 13) ? 0x34 : 0x30;
        EXPECT_EQ(AttrOf(f, 1, col), want) << col;
    }
    for (int col = 26; col <= 80; ++col) EXPECT_EQ(AttrOf(f, 1, col), 0x07) << col;
    for (int col = 1; col <= 80; ++col) EXPECT_EQ(AttrOf(f, 25, col), 0x30) << col;
}

TEST_F(Program, MonochromeMenuColours) {
    start(DisplayInfo{7, 25, 80});
    host->type("\x1b");
    run();
    ASSERT_EQ(host->frames.size(), 1u);
    const auto& f = host->frames[0];
    EXPECT_EQ(AttrOf(f, 1, 1), 0x07);
    EXPECT_EQ(AttrOf(f, 1, 2), 0x0F);
    EXPECT_EQ(AttrOf(f, 1, 21), 0x70);
    EXPECT_EQ(AttrOf(f, 25, 1), 0x07);
    EXPECT_EQ(AttrOf(f, 3, 2), 0x07);
}

TEST_F(Program, QuitClearsTheScreenAndReturnsToTheStartingDirectory) {
    tmp.write("Util/Sub/prog.exe", "");
    struct Case {
        const char* startIn;
        // The folder as spelled on disk, whatever the case used in startIn.
        const char* dirAfter;
    } cases[] = {{"\\", ""}, {"\\util", "Util"}, {"\\UTIL\\SUB", "Util\\Sub"}};
    for (const auto& c : cases) {
        start(DisplayInfo{});
        // Has to happen before run(), since this is the directory the program must come back to.
        ASSERT_EQ(host->drive().changeDir(c.startIn), 0);
        host->type("\x1b");
        run();
        EXPECT_FALSE(end.scriptExhausted) << c.startIn;
        EXPECT_FALSE(end.restarted);
        EXPECT_EQ(end.status, kExitQuit);
        EXPECT_EQ(end.message, "");
        ASSERT_EQ(host->dirs.size(), 1u);
        EXPECT_EQ(host->dirs[0], "") << "the root is current while the program runs";
        EXPECT_EQ(host->drive().currentDir(), c.dirAfter) << c.startIn;
        for (size_t i = 0; i < host->video.size(); i += 2) {
            ASSERT_EQ(host->video[i], ' ');
            ASSERT_EQ(host->video[i + 1], 0x07);
        }
        for (uint16_t slot : Library().blockSlots) EXPECT_EQ(slot, 0);
        EXPECT_FALSE(Library().mousePresent);
    }
}

}  // namespace
