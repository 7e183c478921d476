// The terminal platform on a pseudo-terminal of the test's own: a crash by
// stack overflow, whose handler can only run on a stack of its own, still
// gives the terminal back.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <termios.h>

#include "platform/terminal/terminal_platform.h"
#include "tests/platform/terminal/pty_child.h"
#include "tests/support/temp_dir.h"

namespace {

volatile bool gForever = true;

[[gnu::noinline]] int Deep(int n) {
    volatile char frame[4096];
    frame[n % sizeof frame] = static_cast<char>(n);
    return gForever ? Deep(n + 1) + frame[0] : 0;
}

}  // namespace

TEST(TerminalCrash, AStackOverflowStillRestoresTheTerminal) {
    TempDir drive;
    const pty_child::Result r = pty_child::Run(
        [&](std::string&) {
            std::string error;
            auto platform = TerminalPlatform::open(drive.path(), drive.path(), error);
            if (!platform) return 91;
            platform->idle();   // the screen drawn, mouse reporting on; the test's key ends the wait
            return Deep(0);
        },
        "x");
    ASSERT_NE(r.status, -1) << "the program did not end";
    ASSERT_NE(r.signal, 0) << "exit status " << r.status;
    EXPECT_EQ(r.signal, SIGSEGV);

    // After the drawing: mouse reporting off, wrapping on, cursor shown, main screen back.
    const size_t drawn = r.drawn.rfind("\x1b[?1000h");
    ASSERT_NE(drawn, std::string::npos) << "mouse reporting was never on";
    const std::string after = r.drawn.substr(drawn);
    for (const char* reset : {"\x1b[?1000l", "\x1b[?7h", "\x1b[?25h", "\x1b[?1049l"})
        EXPECT_NE(after.find(reset), std::string::npos) << "missing reset " << reset + 1;
    EXPECT_TRUE(r.after.c_lflag & ECHO);
    EXPECT_TRUE(r.after.c_lflag & ICANON);
}
