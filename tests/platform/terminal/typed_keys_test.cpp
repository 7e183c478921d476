// Keys that arrive faster than the program takes them stay in the
// terminal's own buffer until the keyboard buffer has room: none is lost,
// whatever their number. Only a held key's repeats (a key without a
// character, the same as the last one waiting, while the buffer is full)
// are dropped, so that a held key stops soon after its release.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/drive/fat_image.h"
#include "platform/terminal/terminal_platform.h"
#include "tests/platform/terminal/pty_child.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::string kUp = "\x1b[A", kDown = "\x1b[B";

// Characters as themselves, other keys as <scan code>.
std::string Shown(const KeyEvent& k) {
    if (k.ch != 0) return std::string(1, static_cast<char>(k.ch));
    char name[8];
    std::snprintf(name, sizeof name, "<%02X>", k.scan);
    return name;
}

struct Burst {
    const char* name;
    std::string input;       // in one write, before the program reads
    std::string expected;    // the keys the program takes
    int busyMs;              // the program's work for each key
};

void PrintTo(const Burst& b, std::ostream* os) { *os << b.name; }

std::string Text(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,-"[i % 66];
    return s;
}

class KeysInABurst : public ::testing::TestWithParam<Burst> {};

TEST_P(KeysInABurst, ReachTheProgram) {
    const Burst& b = GetParam();
    TempDir drive;
    const pty_child::Result r = pty_child::Run(
        [&](std::string& report) {
            std::string error;
            auto platform = TerminalPlatform::open(drive.path(), drive.path(), error, nullptr);
            if (!platform) return 1;
            usleep(300000);   // the whole burst waits in the terminal
            double last = platform->clockSeconds();
            while (platform->clockSeconds() - last < 0.6) {
                KeyEvent k;
                if (!platform->peekKey(k)) {
                    platform->waitTickChange();
                    continue;
                }
                report += Shown(platform->readKey());
                usleep(static_cast<useconds_t>(b.busyMs) * 1000);
                last = platform->clockSeconds();
            }
            return 0;
        },
        b.input);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.report, b.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, KeysInABurst,
    ::testing::Values(Burst{"TwoHundredCharacters", Text(200), Text(200), 0},
                      Burst{"ARunOfOneCharacter", std::string(100, '=') + "x", std::string(100, '=') + "x", 0},
                      Burst{"CursorKeysWithRoom", Repeat(kUp + kDown, 30) + "ab", Repeat("<48><50>", 30) + "ab", 2},
                      Burst{"SequencesLeftWaitingLongerThanTheEscDelay", Repeat("xy" + kUp, 12),
                            Repeat("xy<48>", 12), 30},
                      Burst{"AHeldKeysRepeatsBeyondAFullBuffer", Repeat(kDown, 100) + "x", Repeat("<50>", 16) + "x", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
