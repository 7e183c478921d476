// The terminal's answers to the margins and device class requests decide
// what the drawing may use: the first answer of each kind counts, the
// environment can turn the features off, and answers still on their way
// at the end never reach whatever reads the terminal next.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal/terminal_platform.h"
#include "tests/platform/terminal/pty_child.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kRows = 25, kCols = 80;

void Put(std::span<uint8_t> v, int r, int c, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size() && c + static_cast<int>(i) < kCols; ++i) {
        const size_t at = static_cast<size_t>((r * kCols + c + static_cast<int>(i)) * 2);
        v[at] = static_cast<uint8_t>(text[i]);
        v[at + 1] = attr;
    }
}

// A framed text of long lines, its first line `first`, shifted `offset`
// columns: a scroll within the frame, then a view shifted a column.
void Editor(std::span<uint8_t> v, int first, int offset) {
    for (int r = 0; r < kRows; ++r) Put(v, r, 0, std::string(kCols, ' '), r == 0 ? 0x70 : 0x1E);
    Put(v, 0, 2, "File  Edit", 0x70);
    for (int r = 1; r < kRows - 1; ++r) {
        Put(v, r, 0, "\xBA", 0x1B);
        Put(v, r, kCols - 1, r == 5 ? "\xDB" : "\xB0", 0x13);
        char line[160];
        std::snprintf(line, sizeof line, "REM %03d LH C:\\DRIVERS\\TSR%03d.EXE /Q /S:%d ------------------------------------------",
                      first + r, first + r, (first + r) * 7 % 100);
        Put(v, r, 1, std::string(line).substr(static_cast<size_t>(offset), kCols - 2), 0x1E);
    }
}

// Draws the frames after taking `settle` seconds of input; what it read
// afterwards from the terminal, once the platform let go, goes to `report`.
int DrawAndLetGo(const std::filesystem::path& drive, double settle, bool draw, std::string& report) {
    std::string error;
    auto platform = TerminalPlatform::open(drive, drive, error);
    if (!platform) return 1;
    platform->sleepUntil(platform->clockSeconds() + settle);
    if (draw) {
        for (auto [first, offset] : {std::pair{0, 0}, {1, 0}, {1, 1}, {1, 2}}) {
            Editor(platform->videoBuffer(), first, offset);
            platform->sleepUntil(platform->clockSeconds() + 0.02);
        }
    }
    platform.reset();
    // As a shell would: whatever is left in the terminal's input.
    termios saved{}, raw{};
    tcgetattr(STDIN_FILENO, &saved);
    raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    for (int quiet = 0; quiet < 5;) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            ++quiet;
            continue;
        }
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        report.append(buf, static_cast<size_t>(n));
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}

const std::string kXtermMargins = "\x1b[?69;2$y", kXtermClass = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
const std::string kNoMargins = "\x1b[?69;0$y", kLowClass = "\x1b[?1;2c";

struct Answers {
    const char* name;
    std::string input;      // the terminal's answers, as they come
    const char* terminal;   // BOOTDECK_TERMINAL, or null
    bool margins, columnEdits, tabStop;
};

void PrintTo(const Answers& a, std::ostream* os) { *os << a.name; }

class TheAnswers : public ::testing::TestWithParam<Answers> {};

TEST_P(TheAnswers, DecideWhatTheDrawingUses) {
    const Answers& a = GetParam();
    TempDir drive;
    if (a.terminal) setenv("BOOTDECK_TERMINAL", a.terminal, 1);
    else unsetenv("BOOTDECK_TERMINAL");
    const pty_child::Result r = pty_child::Run(
        [&](std::string& report) { return DrawAndLetGo(drive.path(), 0.3, true, report); }, a.input,
        "\x1b[?2004h");   // as the program starts: answers it did not ask for are no answers
    unsetenv("BOOTDECK_TERMINAL");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.drawn.find("\x1b[?69h") != std::string::npos, a.margins);
    EXPECT_EQ(r.drawn.find("\x1b['") != std::string::npos, a.columnEdits);
    EXPECT_EQ(r.drawn.find("\x1bH") != std::string::npos, a.tabStop);
    EXPECT_EQ(r.report, "");
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TheAnswers,
    ::testing::Values(Answers{"Xterm", kXtermMargins + kXtermClass, nullptr, true, true, true},
                      Answers{"AMultiplexer", kLowClass, nullptr, false, false, true},
                      Answers{"MarginsWithoutColumnEdits", kXtermMargins + kLowClass, nullptr, true, false, true},
                      // A multiplexer's own answers first, the outer terminal's after them.
                      Answers{"ASecondHigherClassIsIgnored", kXtermMargins + kLowClass + kXtermClass, nullptr, true,
                              false, true},
                      Answers{"ASecondMarginsAnswerIsIgnored", kNoMargins + kXtermClass + kXtermMargins, nullptr,
                              false, false, true},
                      Answers{"PlainTurnsEverythingOff", kXtermMargins + kXtermClass, "plain", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalAnswers, LateOnesNeverReachTheShell) {
    // The program ends before the answers come: it asks where the cursor
    // is and reads up to that answer, which comes after the others.
    TempDir drive;
    const pty_child::Result r = pty_child::Run(
        [&](std::string& report) { return DrawAndLetGo(drive.path(), 0, false, report); },
        kXtermMargins + kXtermClass + "\x1b[25;1R", "\x1b[c", 20, 0.15);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.drawn.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(r.report, "");
}

TEST(TerminalAnswers, NoQuestionWhenAllAnswered) {
    TempDir drive;
    const pty_child::Result r = pty_child::Run(
        [&](std::string& report) { return DrawAndLetGo(drive.path(), 0.3, false, report); },
        kXtermMargins + kXtermClass, "\x1b[c");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.drawn.find("\x1b[6n"), std::string::npos);
    EXPECT_EQ(r.report, "");
}

}  // namespace
