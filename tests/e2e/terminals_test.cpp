// The program in tmux on every terminal type it must serve, and signals in
// each of its screens: the terminal given back as Quit leaves it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/menu_steps.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::TmuxSession;

namespace {

const std::string kAutoexec = "PROMPT $P$G\r\n";
const std::string kConfigSys = "FILES=30\r\n";

void RootFiles(const TempDir& drive) {
    drive.write("AUTOEXEC.BAT", kAutoexec);
    drive.write("CONFIG.SYS", kConfigSys);
}

int TempFiles(const TempDir& drive) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(drive.path()))
        if (e.path().filename().string().rfind(".bootdeck-", 0) == 0) ++n;
    return n;
}

TmuxSession::Options On(const TempDir& drive, const std::string& term = "tmux-256color", e2e::Env env = {}) {
    TmuxSession::Options o;
    o.drive = drive.path();
    o.term = term;
    o.env = std::move(env);
    return o;
}

// The terminal as a clean Quit leaves it: `stty -a` and the pane's flags.
struct Restored {
    std::string modes, flags;
};
const char* const kFlags = "#{mouse_any_flag}#{alternate_on}#{cursor_flag}#{keypad_cursor_flag}#{keypad_flag}";

Restored AfterQuit() {
    TempDir drive;
    RootFiles(drive);
    TmuxSession s(On(drive));
    EXPECT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0);
    return {s.ttyModesAfterExit(), s.paneFormat(kFlags)};
}

// Where a signal finds the program: keys from the main menu, then the text
// that shows it arrived.
struct Place {
    const char* name;
    std::vector<std::string> keys;
    std::string shown;
};

void PrintTo(const Place& p, std::ostream* os) { *os << p.name; }

class SignalIn : public ::testing::TestWithParam<Place> {};

TEST_P(SignalIn, EndsWithTheTerminalRestoredAndNoTemporaryFile) {
    const Place& place = GetParam();
    const Restored quit = AfterQuit();
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGSEGV}) {
        SCOPED_TRACE(sig);
        TempDir drive;
        RootFiles(drive);
        TmuxSession s(On(drive));
        ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
        if (!place.keys.empty()) {
            // A first Add: configuration 2 for the pick list.
            ASSERT_NO_FATAL_FAILURE(e2e::AddByKeys(s, "SECOND", 2));
            for (const std::string& k : place.keys) {
                if (k.rfind("type:", 0) == 0) s.type(k.substr(5));
                else s.keys({k});
            }
            ASSERT_TRUE(s.waitForText(place.shown)) << s.dump();
        }
        ASSERT_EQ(::kill(s.pid(), sig), 0);
        EXPECT_EQ(s.waitForExit(), 128 + sig);
        EXPECT_EQ(s.paneFormat(kFlags), quit.flags);
        EXPECT_EQ(s.ttyModesAfterExit(), quit.modes);
        EXPECT_EQ(TempFiles(drive), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, SignalIn,
                         ::testing::Values(Place{"Menu", {}, ""},
                                           Place{"PickList", {"s", "Enter"}, "SECOND"},
                                           Place{"TitleDialog", {"a", "Enter", "type:half a title"}, "half a title"},
                                           Place{"Editor", {"a", "Enter", "type:THIRD", "Enter", "type:typed"},
                                                 "typed"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each terminal type with and without a UTF-8 locale (the line-drawing
// fallback) and with and without colour: the menu, a whole Add, and Quit.
class OnTerminal : public ::testing::TestWithParam<const char*> {};

TEST_P(OnTerminal, AddsAConfigurationAndQuits) {
    for (const char* locale : {"C.UTF-8", "C"}) {
        for (bool colour : {true, false}) {
            SCOPED_TRACE(std::string(locale) + (colour ? ", colour" : ", NO_COLOR"));
            TempDir drive;
            RootFiles(drive);
            e2e::Env env = {{"LC_ALL", locale}, {"LANG", locale}};
            if (!colour) env.push_back({"NO_COLOR", "1"});
            TmuxSession s(On(drive, GetParam(), env));
            ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
            EXPECT_NE(s.row(3).find("The purpose of BOOT-DECK"), std::string::npos) << s.dump();
            ASSERT_NO_FATAL_FAILURE(e2e::AddByKeys(s, "ON THIS TERMINAL", 2));
            s.keys({"Escape"});
            EXPECT_EQ(s.waitForExit(), 0) << s.dump();
            // Nothing of the terminal's strings shows as text (vt100's have padding marks).
            for (const std::string& row : s.screen()) EXPECT_EQ(row.find("$<"), std::string::npos) << s.dump();
            EXPECT_EQ(drive.read("B_CONFIG.DAT").size(), 84u);
            EXPECT_NE(drive.read("B_AUTO2.bat").find("2 - ON THIS TERMINAL"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, OnTerminal,
                         ::testing::Values("xterm-256color", "xterm", "tmux-256color", "screen", "linux", "vt100"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// Smaller than 80 x 25 and back: the paused program keeps every character.
TEST(ResizeAndBack, TheTitleDialogAndTheEditorLoseNoText) {
    TempDir drive;
    RootFiles(drive);
    TmuxSession s(On(drive));
    ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
    s.type("first half ");
    ASSERT_TRUE(s.waitForText("first half")) << s.dump();
    s.resize(60, 20);
    ASSERT_TRUE(s.waitForRow(1, "at least 80")) << s.dump();
    s.resize(80, 25);
    ASSERT_TRUE(s.waitForText("first half")) << s.dump();
    s.type("second");
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitForText("REM  Autoexec.bat :  2 - first half second")) << s.dump();

    s.keys({"C-End"});
    s.type("SET TYPED=before");
    ASSERT_TRUE(s.waitForText("SET TYPED=before")) << s.dump();
    s.resize(70, 24);
    ASSERT_TRUE(s.waitForRow(1, "at least 80")) << s.dump();
    s.resize(80, 25);
    ASSERT_TRUE(s.waitForText("SET TYPED=before")) << s.dump();
    s.type(" after");
    ASSERT_NO_FATAL_FAILURE(e2e::SaveBothByKeys(s, 2, "ADD CONFIGURATION"));
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0);
    EXPECT_NE(drive.read("B_AUTO2.bat").find("SET TYPED=before after"), std::string::npos) << drive.read("B_AUTO2.bat");
    EXPECT_NE(drive.read("B_CONFIG.DAT").find("first half second"), std::string::npos);
}

}  // namespace

// GNU screen holds a lone ESC while mouse reporting is on, until the next
// key comes: under it the program starts with the mouse off, so Esc acts
// at once (after screen's own wait for a key sequence, 300 ms by default).
TEST(UnderGnuScreen, ALoneEscActsAtOnce) {
    TempDir drive;
    RootFiles(drive);
    TmuxSession::Options o = On(drive);
    const fs::path rc = drive.path() / "screenrc";
    drive.write("screenrc", "startup_message off\n");
    o.under = {"screen", "-c", rc.string()};
    TmuxSession s(o);
    ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
    EXPECT_EQ(s.paneFormat("#{mouse_any_flag}"), "0") << "mouse reporting on under screen";
    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
    s.keys({"Escape"});
    ASSERT_TRUE(s.waitUntil([&] { return s.dump().find("[ ADD CONFIGURATION ]") == std::string::npos; }, 1.5))
        << "the Esc was held back\n" << s.dump();
    const int pid = s.pid();
    s.keys({"Escape"});
    // Ended: gone, or a zombie that screen has yet to reap.
    auto ended = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t paren = line.rfind(')');
        return paren != std::string::npos && line.compare(paren + 1, 2, " Z") == 0;
    };
    EXPECT_TRUE(s.waitUntil(ended, 1.5)) << "the Esc was held back\n" << s.dump();
}

// The request for a larger terminal sets the whole of the smaller terminal
// as the scroll region, never rows it does not have.
TEST(TooSmall, SendsNoScrollRegionBeyondTheTerminal) {
    for (auto [cols, rows] : {std::pair{60, 20}, std::pair{80, 24}, std::pair{120, 8}}) {
        SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
        TempDir drive;
        RootFiles(drive);
        TmuxSession s(On(drive));
        ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
        // An editor scrolled line by line: its text rows are the scroll region.
        s.keys({"a", "Enter"});
        ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
        s.type("SCROLLED");
        s.keys({"Enter"});
        ASSERT_TRUE(s.waitForText("FILE=B_AUTO2.bat")) << s.dump();
        std::string lines;
        for (int i = 1; i <= 40; ++i) lines += "LINE " + std::to_string(i) + "\r";
        s.type(lines);
        ASSERT_TRUE(s.waitForRow(25, "Row 41 ")) << s.dump();
        s.keys({"C-Home"});
        for (int row = 2; row <= 30; ++row) {
            s.keys({"Down"});
            ASSERT_TRUE(s.waitForRow(25, "Row " + std::to_string(row) + " ")) << s.dump();
        }
        s.recordOutput();
        s.resize(cols, rows);
        ASSERT_TRUE(s.waitForText("80 x 25")) << s.dump();
        const std::string out = s.recorded();
        int regions = 0;
        for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
            int top = 0, bottom = 0, used = 0;
            if (std::sscanf(out.c_str() + at, "\x1b[%d;%dr%n", &top, &bottom, &used) == 2 && used > 0) {
                ++regions;
                EXPECT_GE(top, 1);
                EXPECT_LE(bottom, rows) << "a scroll region of rows " << top << " to " << bottom;
            }
        }
        EXPECT_LE(regions, 1);
    }
}

// BOOTDECK_TERMINAL=plain, for a terminal that claims more than it has: no
// tab stop of the program's, and the same work done.
TEST(PlainTerminal, DrawsWithoutMarginsOrATabStop) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "as the terminal says");
        TempDir drive;
        RootFiles(drive);
        e2e::Env env;
        if (plain) env.push_back({"BOOTDECK_TERMINAL", "plain"});
        TmuxSession s(On(drive, "tmux-256color", env));
        ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
        s.recordOutput();
        s.resize(70, 24);   // smaller and back: everything drawn anew
        ASSERT_TRUE(s.waitForRow(1, "at least 80")) << s.dump();
        s.resize(80, 25);
        ASSERT_NO_FATAL_FAILURE(e2e::AddByKeys(s, "PLAIN", 2));
        const std::string out = s.recorded();
        EXPECT_EQ(out.find("\x1bH") != std::string::npos, !plain) << "the tab stop";
        s.keys({"Escape"});
        EXPECT_EQ(s.waitForExit(), 0) << s.dump();
        EXPECT_NE(drive.read("B_AUTO2.bat").find("2 - PLAIN"), std::string::npos);
    }
}
