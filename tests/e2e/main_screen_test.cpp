// The program in a real terminal: the help screen and the main menu, the
// keyboard and the mouse on it, Quit, a terminal that is too small, and the
// terminal given back on every way out.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/expected_help_screen.h"
#include "tests/support/temp_dir.h"

using e2e::TmuxSession;

namespace {

// `stty -a` shows the mode switched on (not "-name").
bool ModeOn(const std::string& modes, const std::string& name) {
    for (size_t at = modes.find(name); at != std::string::npos; at = modes.find(name, at + 1)) {
        bool startOk = at == 0 || modes[at - 1] == ' ' || modes[at - 1] == '\n';
        size_t end = at + name.size();
        bool endOk = end == modes.size() || modes[end] == ' ' || modes[end] == '\n';
        if (startOk && endOk) return true;
    }
    return false;
}

using expected::kHelp;

std::string Padded(const std::string& s, size_t width = 80) {
    return s.size() >= width ? s.substr(0, width) : s + std::string(width - s.size(), ' ');
}

const std::string kMenuRow = Padded(" Add  Edit  Select  Quit ");

struct Item {
    const char* name;
    int col;   // first cell (the blank before the name)
    const char* description;
};
const Item kItems[] = {
    {"Add", 1, "Add a configuration to your system "},
    {"Edit", 6, "Edit previously created configuration"},
    {"Select", 12, "Select a configuration to reboot with"},
    {"Quit", 20, "Quit program"},
};

// The menu row's colours with item `highlighted` (0-3) in the highlight.
std::vector<int> MenuColours(int highlighted) {
    std::vector<int> attrs(80, 0x07);
    for (int i = 0; i < 4; ++i) {
        int len = static_cast<int>(std::string(kItems[i].name).size()) + 2;
        for (int c = 0; c < len; ++c) attrs[kItems[i].col - 1 + c] = i == highlighted ? 0x4F : 0x30;
        if (i != highlighted) attrs[kItems[i].col] = 0x34;   // the hot letter
    }
    return attrs;
}

std::vector<int> RowColours(TmuxSession& s, int row) {
    std::vector<int> out;
    const auto cells = s.cells();
    for (const auto& c : cells[row - 1]) out.push_back(c.attr());
    return out;
}

TmuxSession::Options OnDrive(const TempDir& drive) {
    TmuxSession::Options o;
    o.drive = drive.path();
    return o;
}

// Which item the menu row shows highlighted, or -1.
int Highlighted(TmuxSession& s) {
    auto row = s.cells()[0];
    for (int i = 0; i < 4; ++i)
        if (row[kItems[i].col].attr() == 0x4F) return i;
    return -1;
}

bool WaitForMenu(TmuxSession& s) { return s.waitForRow(25, "Quit program"); }

}  // namespace

TEST(MainScreen, HelpScreenAndMenuAsDrawn) {
    TempDir drive;
    drive.write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    drive.write("CONFIG.SYS", "FILES=30\r\n");
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    auto rows = s.screen();
    EXPECT_EQ(rows[0], kMenuRow);
    EXPECT_EQ(rows[1], Padded(""));
    for (int i = 0; i < 21; ++i) EXPECT_EQ(rows[2 + i], Padded(std::string(" ") + kHelp[i])) << "row " << i + 3;
    EXPECT_EQ(rows[23], Padded(""));
    EXPECT_EQ(rows[24], Padded(" Quit program"));

    EXPECT_EQ(RowColours(s, 1), MenuColours(3));
    EXPECT_EQ(RowColours(s, 25), std::vector<int>(80, 0x30));
    for (int r = 2; r <= 24; ++r) EXPECT_EQ(RowColours(s, r), std::vector<int>(80, 0x07)) << "row " << r;
    EXPECT_EQ(s.paneFormat("#{mouse_sgr_flag}#{mouse_button_flag}"), "11");   // drag reports on
    EXPECT_EQ(s.paneFormat("#{alternate_on}"), "1");
}

TEST(MainScreen, KeyboardMovesTheHighlight) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    struct Step {
        std::string key;
        int item;
    } steps[] = {
        {"Left", 2}, {"Left", 1}, {"Left", 0}, {"Left", 3},   // wraps to the last
        {"Right", 0},                                         // wraps to the first
        {"Right", 1}, {"q", 3}, {"E", 1}, {"M-s", 2}, {"a", 0},
        {"Up", 0}, {"F5", 0}, {"C-c", 0}, {"C-z", 0}, {"C-\\", 0},   // refused: nothing moves
    };
    for (const auto& step : steps) {
        s.keys({step.key});
        const Item& item = kItems[step.item];
        EXPECT_TRUE(s.waitForRow(25, Padded(std::string(" ") + item.description))) << step.key << "\n" << s.dump();
        EXPECT_TRUE(s.waitUntil([&] { return RowColours(s, 1) == MenuColours(step.item); })) << step.key;
    }
    EXPECT_FALSE(s.exitStatus()) << "Ctrl+C, Ctrl+Z and Ctrl+\\ are keys, not signals";
    EXPECT_EQ(s.row(1), kMenuRow);

    s.keys({"q", "Enter"});
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
}

TEST(MainScreen, MouseDragMovesTheHighlightAndReleaseChooses) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    s.press(1, 3);   // on "Add"
    EXPECT_TRUE(s.waitForRow(25, kItems[0].description)) << s.dump();
    s.drag(1, 14);   // over "Select"
    EXPECT_TRUE(s.waitForRow(25, kItems[2].description)) << s.dump();
    EXPECT_TRUE(s.waitUntil([&] { return Highlighted(s) == 2; }));
    s.drag(1, 23);   // over "Quit"
    EXPECT_TRUE(s.waitUntil([&] { return Highlighted(s) == 3; }));
    EXPECT_FALSE(s.exitStatus());
    s.release(1, 23);   // chooses Quit
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
}

TEST(MainScreen, ClicksOnAndOffTheItems) {
    TempDir drive;
    TmuxSession::Options o = OnDrive(drive);
    o.cols = 100;
    o.rows = 30;
    TmuxSession s(o);
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    s.keys({"Left"});
    ASSERT_TRUE(s.waitUntil([&] { return Highlighted(s) == 2; }));

    // Beyond the 80 x 25 screen: ignored. Off the items with clickOutsideEnds
    // 0: only the error sound (silent until the sound is switched on).
    const auto before = s.screen();
    s.click(28, 90);
    s.click(1, 85);
    s.click(12, 40);
    s.keys({"Right"});   // the menu still answers, on the same item
    EXPECT_TRUE(s.waitUntil([&] { return Highlighted(s) == 3; })) << s.dump();
    EXPECT_EQ(s.screen()[0], before[0]);
    EXPECT_FALSE(s.exitStatus());

    // A click on "Quit" chooses it.
    s.click(1, 22);
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
}

TEST(MainScreen, RightButtonEndsTheMenuAsEscDoes) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    s.click(10, 40, 2);   // Quit is highlighted: it quits
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
}

// The program's own tab stop is gone: a tab from the first column reaches the ninth.
bool TabsAsTheyWere(TmuxSession& s) {
    s.onTerminal("printf '\\033[5;1H\\tX' > \"$TTY\"");
    return s.waitForRow(5, Padded("        X"));
}

TEST(MainScreen, QuitRestoresAndClearsTheTerminal) {
    TempDir drive;
    drive.write("UTIL/x", "x");
    TmuxSession::Options o = OnDrive(drive);
    o.cwd = drive.path() / "UTIL";
    TmuxSession s(o);
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    s.keys({"Escape"});   // at once: Quit
    ASSERT_EQ(s.waitForExit(), 0) << s.dump();
    EXPECT_TRUE(s.waitUntil([&] { return s.screen() == std::vector<std::string>(25, Padded("")); })) << s.dump();
    for (const auto& row : s.cells())
        for (const auto& c : row) ASSERT_TRUE(c.fg == -1 && c.bg == -1) << "not in the default colours";
    EXPECT_EQ(s.paneFormat("#{mouse_any_flag}#{alternate_on}#{cursor_flag}"), "001");
    std::string modes = s.ttyModesAfterExit();
    for (const char* mode : {"icanon", "echo", "isig", "icrnl"}) EXPECT_TRUE(ModeOn(modes, mode)) << mode << "\n" << modes;
    EXPECT_TRUE(TabsAsTheyWere(s)) << s.dump();
    EXPECT_FALSE(drive.exists("B_CONFIG.DAT"));
}

// The terminal as a clean Quit leaves it: `stty -a` and the pane's flags.
struct Restored {
    std::string modes;
    std::string flags;
};
const char* const kFlags = "#{mouse_any_flag}#{alternate_on}#{cursor_flag}#{keypad_cursor_flag}#{keypad_flag}";

Restored AfterQuit() {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    EXPECT_TRUE(WaitForMenu(s)) << s.dump();
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0);
    return {s.ttyModesAfterExit(), s.paneFormat(kFlags)};
}

TEST(MainScreen, EverySignalThatEndsTheProgramRestoresTheTerminal) {
    const Restored quit = AfterQuit();
    ASSERT_EQ(quit.flags, "00100");
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGSEGV,
                    SIGRTMIN + 3}) {
        TempDir drive;
        TmuxSession s(OnDrive(drive));
        ASSERT_TRUE(WaitForMenu(s)) << s.dump();
        ASSERT_EQ(::kill(s.pid(), sig), 0);
        EXPECT_EQ(s.waitForExit(), 128 + sig) << sig;
        EXPECT_EQ(s.paneFormat(kFlags), quit.flags) << sig;
        EXPECT_EQ(s.ttyModesAfterExit(), quit.modes) << sig;
        EXPECT_TRUE(TabsAsTheyWere(s)) << sig << "\n" << s.dump();
    }
}

TEST(MainScreen, FileSizePipeAndStopSignalsDoNotEndIt) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    for (int sig : {SIGXFSZ, SIGPIPE, SIGTSTP}) ASSERT_EQ(::kill(s.pid(), sig), 0);
    s.keys({"Left"});
    ASSERT_TRUE(s.waitForRow(25, kItems[2].description)) << s.dump();
    EXPECT_FALSE(s.exitStatus());
}

TEST(MainScreen, AfterAStopTheModesAreSetAgainAndTheScreenRedrawn) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    ASSERT_EQ(::kill(s.pid(), SIGSTOP), 0);
    // What a shell may do with the terminal meanwhile: its own modes, the
    // main screen, mouse and keypad modes off, text of its own.
    s.onTerminal("stty sane; printf '\\033[?1049l\\033[?1000l\\033[?1l\\033>\\033[H\\033[2Jjunk' > \"$TTY\"");
    ASSERT_TRUE(s.waitForRow(1, "junk")) << s.dump();
    ASSERT_TRUE(ModeOn(s.onTerminal("stty -a"), "echo"));

    ASSERT_EQ(::kill(s.pid(), SIGCONT), 0);
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    EXPECT_EQ(s.row(1), kMenuRow);
    EXPECT_EQ(s.row(3), Padded(std::string(" ") + kHelp[0]));
    EXPECT_EQ(s.paneFormat("#{mouse_any_flag}#{alternate_on}#{keypad_cursor_flag}#{keypad_flag}"), "1111");
    const std::string modes = s.onTerminal("stty -a");
    for (const char* mode : {"icanon", "echo", "isig", "icrnl"}) EXPECT_FALSE(ModeOn(modes, mode)) << mode;
    s.keys({"Left"});
    EXPECT_TRUE(s.waitForRow(25, kItems[2].description)) << s.dump();
}

TEST(MainScreen, TooSmallTerminalAsksForMoreAndRedrawsWhenLarger) {
    TempDir drive;
    TmuxSession::Options o = OnDrive(drive);
    o.rows = 24;
    TmuxSession s(o);
    ASSERT_TRUE(s.waitForRow(1, "at least 80 x 25")) << s.dump();
    EXPECT_NE(s.row(1).find("enlarge the window"), std::string::npos) << s.row(1);
    EXPECT_NE(s.row(1).find("80 x 24"), std::string::npos) << "the whole line fits: " << s.row(1);
    auto rows = s.screen();
    for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r], Padded("")) << "row " << r + 1;

    s.resize(80, 25);
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    EXPECT_EQ(s.row(1), kMenuRow);
    EXPECT_EQ(s.row(3), Padded(std::string(" ") + kHelp[0]));

    s.resize(40, 30);   // too narrow this time: the request wraps, the size stays whole
    ASSERT_TRUE(s.waitForRow(2, "(now 40 x 30):")) << s.dump();
    EXPECT_EQ(s.row(1), Padded("BOOT-DECK needs at least 80 x 25", 40));
    EXPECT_EQ(s.row(3), Padded("window", 40));

    // Nothing acts unseen: keys are dropped with a bell, clicks dropped
    // (this one is where Quit would be).
    const int bells = s.bells();
    s.keys({"Left", "s", "Enter", "Enter"});
    s.click(1, 22);
    EXPECT_TRUE(s.waitUntil([&] { return s.bells() > bells; })) << "no bell for the dropped keys";

    s.resize(100, 30);   // larger: the screen at the top left, the rest blank
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    EXPECT_EQ(s.row(1), Padded(kMenuRow, 100));
    EXPECT_EQ(s.row(26), Padded("", 100));
    EXPECT_EQ(Highlighted(s), 3);
    EXPECT_FALSE(s.exitStatus());
    EXPECT_FALSE(drive.exists("B_CONFIG.DAT"));
    s.keys({"Left"});   // and keys act again
    EXPECT_TRUE(s.waitForRow(25, kItems[2].description)) << s.dump();
}

TEST(MainScreen, OnlyWhatChangedIsSent) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    s.recordOutput();
    s.keys({"Left"});
    ASSERT_TRUE(s.waitForRow(25, kItems[2].description)) << s.dump();
    // Two items and the description row, not the 2,000 cells of the screen.
    const std::string move = s.recorded();
    EXPECT_GT(move.size(), 0u);
    EXPECT_LT(move.size(), 300u);

    s.recordOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(s.recorded(), "") << "an idle program sends nothing";
}

TEST(MainScreen, CursorShapeIsSentAgainWhenTheCursorShowsAgain) {
    // Showing the cursor (terminfo cnorm) may reset its shape: the Linux
    // console's sets the default shape, xterm's stops the blinking.
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitForText("Enter a Title")) << s.dump();
    s.keys({"IC", "Escape"});   // insert state on (block cursor), back to the menu
    ASSERT_TRUE(s.waitUntil([&] { return s.paneFormat("#{cursor_flag}") == "0"; })) << s.dump();

    s.recordOutput();
    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitUntil([&] { return s.paneFormat("#{cursor_flag}") == "1"; })) << s.dump();
    const std::string out = s.recorded();
    const size_t shown = out.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos);
    EXPECT_NE(out.find("\x1b[1 q", shown), std::string::npos) << "no block cursor after showing it";
}

TEST(MainScreen, MonochromeWithNoColor) {
    TempDir drive;
    TmuxSession::Options o = OnDrive(drive);
    o.env = {{"NO_COLOR", "1"}};
    TmuxSession s(o);
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    EXPECT_EQ(s.row(1), kMenuRow);
    auto row = s.cells()[0];
    EXPECT_TRUE(row[20].reverse);    // "Quit" highlighted in reverse video
    EXPECT_TRUE(row[1].bold);        // hot letter "A" bright
    EXPECT_FALSE(row[1].reverse);
    EXPECT_FALSE(row[2].bold);
    for (const auto& c : row) EXPECT_TRUE(c.fg == -1 && c.bg == -1) << "no colours in monochrome";
}

TEST(MainScreen, KeypadInApplicationModeSoTheGreyEnterChooses) {
    TempDir drive;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    EXPECT_EQ(s.paneFormat("#{keypad_cursor_flag}#{keypad_flag}"), "11");
    s.keys({"KPEnter"});   // on the highlighted Quit
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
    EXPECT_EQ(s.paneFormat("#{keypad_cursor_flag}#{keypad_flag}"), "00");
}

TEST(MainScreen, ATerminalThatCannotPlaceTheCursorIsRefused) {
    TempDir drive;
    TmuxSession::Options o = OnDrive(drive);
    o.env = {{"TERM", "dumb"}};
    TmuxSession s(o);
    EXPECT_EQ(s.waitForExit(), 2) << s.dump();
    EXPECT_TRUE(s.waitForText("cannot place the cursor")) << s.dump();
    EXPECT_EQ(s.row(1).find("Add"), std::string::npos) << "nothing drawn: " << s.dump();
    EXPECT_TRUE(std::filesystem::is_empty(drive.path()));
}

TEST(MainScreen, NoMouseWhenSwitchedOff) {
    TempDir drive;
    TmuxSession::Options o = OnDrive(drive);
    o.env = {{"BOOTDECK_MOUSE", "off"}};
    TmuxSession s(o);
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    EXPECT_EQ(s.paneFormat("#{mouse_any_flag}"), "0");
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0);
}

TEST(MainScreen, TerminalsWithFewerColours) {
    // 8 colours and 64 colour pairs: bright shows as bold, pair 0 is light grey on black.
    for (const char* term : {"screen", "xterm"}) {
        TempDir drive;
        TmuxSession::Options o = OnDrive(drive);
        o.term = term;
        TmuxSession s(o);
        ASSERT_TRUE(WaitForMenu(s)) << term << "\n" << s.dump();
        EXPECT_EQ(RowColours(s, 1), MenuColours(3)) << term;
        EXPECT_TRUE(s.cell(1, 21).bold) << term;
        EXPECT_EQ(RowColours(s, 3), std::vector<int>(80, 0x07)) << term;
        // (xterm erases the rest of a row in its colour, which tmux does not report back.)
        auto description = RowColours(s, 25);
        EXPECT_EQ(std::vector<int>(description.begin(), description.begin() + 13), std::vector<int>(13, 0x30))
            << term;
    }
    // No colours and no mouse reporting in the description: monochrome, no mouse.
    TempDir drive;
    TmuxSession::Options o = OnDrive(drive);
    o.term = "vt100";
    TmuxSession s(o);
    ASSERT_TRUE(WaitForMenu(s)) << s.dump();
    EXPECT_TRUE(s.cell(1, 21).reverse);
    EXPECT_EQ(s.paneFormat("#{mouse_any_flag}"), "0");
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(), 0);
}
