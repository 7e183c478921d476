// Runs a piece of the terminal platform in a child process whose controlling
// terminal is a pseudo-terminal of the test's own (80 x 25, xterm-256color,
// UTF-8), feeding it input and keeping what it drew and its modes after.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace pty_child {

struct Result {
    int status = -1;        // the child's exit status; -1 not ended in time
    int signal = 0;         // the signal that ended it, if one did
    std::string report;     // what the child wrote to `report`
    std::string drawn;      // every byte it wrote to the terminal
    termios before{}, after{};
};

inline bool SameModes(const termios& a, const termios& b) {
    for (size_t i = 0; i < NCCS; ++i)
        if (a.c_cc[i] != b.c_cc[i]) return false;
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// `child` runs with the terminal as its controlling terminal; its result is
// the exit status. `input` goes to the terminal in one write once the
// child's output holds `inputAfter` (empty: no input), `delay` seconds later.
inline Result Run(const std::function<int(std::string& report)>& child, const std::string& input = {},
                  const std::string& inputAfter = "\x1b[?1000h", double timeout = 20, double delay = 0) {
    Result r;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return r;
    }
    const std::string slaveName = ptsname(master);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);
    tcgetattr(master, &r.before);   // the modes the child finds
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        ADD_FAILURE() << "no pipe";
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR);   // the controlling terminal now
        if (slave < 0) _exit(90);
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("BOOTDECK_MOUSE");
        std::string report;
        const int status = child(report);
        if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(92);
        _exit(status);
    }
    close(pipeFds[1]);

    bool sent = input.empty();
    std::chrono::steady_clock::time_point sendAt{};
    bool ended = false;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p[2] = {{master, POLLIN, 0}, {pipeFds[0], POLLIN, 0}};
        if (poll(p, 2, 20) > 0) {
            char buf[4096];
            if (p[0].revents & POLLIN) {
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) r.drawn.append(buf, static_cast<size_t>(n));
            }
            if (p[1].revents & POLLIN) {
                const ssize_t n = read(pipeFds[0], buf, sizeof buf);
                if (n > 0) r.report.append(buf, static_cast<size_t>(n));
            }
            if (!sent && sendAt == std::chrono::steady_clock::time_point{} &&
                r.drawn.find(inputAfter) != std::string::npos)
                sendAt = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                std::chrono::duration<double>(delay));
        }
        if (!sent && sendAt != std::chrono::steady_clock::time_point{} && std::chrono::steady_clock::now() >= sendAt)
            sent = write(master, input.data(), input.size()) == static_cast<ssize_t>(input.size());
        if (p[0].revents & POLLIN || p[1].revents & POLLIN) continue;
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        else if (ended) break;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    }
    tcgetattr(master, &r.after);
    close(pipeFds[0]);
    close(master);
    return r;
}

}  // namespace pty_child
