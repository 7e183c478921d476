// End-to-end harness: runs the real program (BOOTDECK_BINARY) in a tmux pane
// of its own (own server socket, escape-time 0, 80 x 25, no status line)
// and reads back its screen, colours and exit status; or runs it with no
// terminal at all.
//
//   TempDir drive;                           // becomes BOOTDECK_DRIVE
//   TmuxSession s({.drive = drive.path()});
//   ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
//   s.keys({"Left", "Enter"});
//   s.click(1, 8);
//   EXPECT_EQ(s.cell(1, 21).attr(), 0x4F);
//   EXPECT_EQ(s.waitForExit(), 0);
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Env = std::vector<std::pair<std::string, std::string>>;

// The program run without a terminal (no controlling terminal, standard
// input from /dev/null): its exit status and what it printed.
struct ProcessResult {
    int status = -1;       // exit status; 128 + n after signal n; -1 not ended in time
    std::string out, err;
};
ProcessResult RunWithoutTerminal(const std::vector<std::string>& args, const Env& env,
                                 const std::filesystem::path& cwd, double timeout = 10);
// Waits until no process holds the lock of the drive (a folder or an image
// file): a killed run's mtools child runs to its end holding it. False when
// it is still held after 5 s.
bool WaitForDriveLock(const std::filesystem::path& drive);
// Any program (argv[0] looked up on PATH) run the same way, in a session of
// its own; killed when it has not ended after `timeout` seconds.
ProcessResult RunProcess(const std::vector<std::string>& argv, const Env& env,
                         const std::filesystem::path& cwd, double timeout = 10);

// One screen cell as tmux shows it. (Cells that a terminal with back-colour
// erase, such as TERM=xterm, cleared in a colour read as default: tmux does
// not report them. The default tmux-256color has no such erase.)
struct ScreenCell {
    std::string text = " ";   // the glyph, UTF-8
    int fg = -1, bg = -1;     // terminal colour numbers; -1 the default colour
    bool bold = false, blink = false, underline = false, reverse = false;
    // The PC attribute byte these colours stand for (default colours read as
    // light grey on black; bold lifts a dark foreground).
    int attr() const;
};

class TmuxSession {
public:
    struct Options {
        std::filesystem::path drive;      // BOOTDECK_DRIVE
        std::filesystem::path cwd;        // where it starts; empty: the drive
        Env env;                          // more environment (NO_COLOR, BOOTDECK_MOUSE ...)
        std::vector<std::string> args;
        int cols = 80, rows = 25;
        std::string term = "tmux-256color";
        bool driveFromEnv = true;         // false: leave BOOTDECK_DRIVE unset
        std::string shellSetup;           // shell lines run just before the program (ulimit ...)
        // A program that runs it in a terminal of its own (GNU screen ...),
        // with its arguments; the exit status is then that program's.
        std::vector<std::string> under;
    };

    explicit TmuxSession(Options options);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux name ("Left", "Enter", "Escape", "F1", "C-n", "M-a", "a"),
    // one after the other. After "Escape" the harness waits a little, so the
    // program reads it as the Esc key and not as Alt with the next key.
    void keys(std::initializer_list<std::string> names);
    void type(const std::string& text);            // literal text (UTF-8), in one write
    void sendBytes(const std::string& bytes);      // raw bytes (send-keys -H)
    // A paste, as tmux pastes a buffer: in bracketed-paste marks when the
    // program asked for them, each LF turned into CR.
    void paste(const std::string& text);

    // Mouse reports (SGR). button: 0 left, 1 middle, 2 right. 1-based cells.
    void press(int row, int col, int button = 0);
    void drag(int row, int col, int button = 0);
    void release(int row, int col, int button = 0);
    void click(int row, int col, int button = 0);  // press and release in one write

    // The screen now: rows as text (UTF-8, each padded with blanks to the
    // pane's width), cells.
    std::vector<std::string> screen();
    std::string row(int r);                        // 1-based
    std::vector<std::vector<ScreenCell>> cells();
    ScreenCell cell(int row, int col);
    std::string dump();                            // the screen, for failure messages

    // Waiting, polling the screen every 20 ms.
    bool waitUntil(const std::function<bool()>& condition, double timeout = 5);
    bool waitForText(const std::string& text, double timeout = 5);        // anywhere
    bool waitForRow(int row, const std::string& text, double timeout = 5); // row contains it
    bool waitForScreenChange(const std::vector<std::string>& before, double timeout = 5);

    // The exit status once the program has ended (nullopt: still running).
    std::optional<int> exitStatus();
    std::optional<int> waitForExit(double timeout = 5);

    void resize(int cols, int rows);

    // The bytes the program writes to the terminal, from recordOutput() until
    // recorded() (which stops the recording).
    void recordOutput();
    std::string recorded();

    int pid();                                     // the program's process id
    std::string ttyModesAfterExit();               // `stty -a` once the program ended
    // Runs a shell command as another program on the pane's terminal would
    // (standard input the terminal, $TTY its name); what it printed.
    std::string onTerminal(const std::string& command);
    std::string paneFormat(const std::string& format);   // tmux format, e.g. "#{mouse_any_flag}"
    int bells();   // terminal bells rung so far (tmux counts bells close together as one)
    const std::filesystem::path& workDir() const { return work_; }

private:
    std::string socket_;
    std::filesystem::path work_;
    int rows_, cols_;

    std::string tmux(const std::vector<std::string>& args, int* status = nullptr);
    std::string capture(bool escapes);
};

}  // namespace e2e
