// Waiting in a real terminal: a program with nothing to do sleeps in the
// kernel and wakes only for input; a scroll arrow held down still repeats.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"
#include "tests/e2e/tmux_session.h"

using e2e::TmuxSession;

namespace {

// Times the process has gone to sleep of its own accord so far.
long Sleeps(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    return -1;
}

// How often the program woke over half a second with no input (with a
// wait of 10 ms it would be about 50).
long WakeupsWhileIdle(TmuxSession& s) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // let the last answer go out
    const long before = Sleeps(s.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return Sleeps(s.pid()) - before;
}

std::string Lines(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "REM line " + std::to_string(i) + "\r\n";
    return text;
}

TmuxSession::Options OnDrive(const TempDir& drive) {
    drive.write("AUTOEXEC.BAT", Lines(140));
    drive.write("CONFIG.SYS", "FILES=30\r\n");
    TmuxSession::Options o;
    o.drive = drive.path();
    return o;
}

// The line number in the editor's indicator ("Row 12 Col 1").
int RowShown(TmuxSession& s) {
    const std::string r = s.row(25);
    const size_t at = r.find("Row ");
    return at == std::string::npos ? 0 : std::atoi(r.c_str() + at + 4);
}

void IntoEditor(TmuxSession& s) {
    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
    s.type("Idle");
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitForText("FILE=B_AUTO2.bat")) << s.dump();
    ASSERT_TRUE(s.waitForRow(25, "Row 1 Col 1")) << s.dump();
}

TEST(Waiting, AnIdleProgramDoesNotWake) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    EXPECT_LE(WakeupsWhileIdle(s), 2) << "in the menu";

    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
    EXPECT_LE(WakeupsWhileIdle(s), 2) << "in the title dialog";

    s.type("Idle");
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitForText("FILE=B_AUTO2.bat")) << s.dump();
    EXPECT_LE(WakeupsWhileIdle(s), 2) << "in the editor";

    // A button held in the text repeats nothing: no reason to wake.
    s.press(6, 10);
    ASSERT_TRUE(s.waitForRow(25, "Row 5 Col 9")) << s.dump();
    EXPECT_LE(WakeupsWhileIdle(s), 2) << "with a button held in the text";
    s.release(6, 10);
}

TEST(Waiting, AHeldScrollArrowRepeatsWithoutInput) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    IntoEditor(s);
    s.press(24, 80);   // the down arrow of the editor's scroll bar
    EXPECT_TRUE(s.waitUntil([&] { return RowShown(s) >= 20; })) << s.dump();
    s.release(24, 80);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string stopped = s.row(25);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(s.row(25), stopped) << "the repeat ends with the release";
    EXPECT_LT(RowShown(s), 140) << s.dump();
}

}  // namespace
