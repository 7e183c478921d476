// The terminal platform on a pseudo-terminal of the test's own: a crash by
// stack overflow, whose handler can only run on a stack of its own, still
// gives the terminal back.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal/terminal_platform.h"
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
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slaveName = ptsname(master);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);   // the controlling terminal now
        if (slave < 0) _exit(90);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("BOOTDECK_MOUSE");
        std::string error;
        auto platform = TerminalPlatform::open(drive.path(), drive.path(), error);
        if (!platform) _exit(91);
        platform->idle();   // the screen drawn, mouse reporting on; the test's key ends the wait
        _exit(Deep(0));
    }

    std::string out;
    int status = 0;
    bool ended = false;
    bool keySent = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
                if (!keySent && out.find("\x1b[?1000h") != std::string::npos) {
                    keySent = write(master, "x", 1) == 1;
                }
                continue;
            }
        }
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        else if (ended) break;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the program did not end";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    // After the drawing: mouse reporting off, wrapping on, cursor shown, main screen back.
    const size_t drawn = out.rfind("\x1b[?1000h");
    ASSERT_NE(drawn, std::string::npos) << "mouse reporting was never on";
    const std::string after = out.substr(drawn);
    for (const char* reset : {"\x1b[?1000l", "\x1b[?7h", "\x1b[?25h", "\x1b[?1049l"})
        EXPECT_NE(after.find(reset), std::string::npos) << "missing reset " << reset + 1;
    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_TRUE(t.c_lflag & ECHO);
    EXPECT_TRUE(t.c_lflag & ICANON);
    close(master);
}
