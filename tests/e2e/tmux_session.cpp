/*
 * Runs the program under test either as a plain child process with its output in files, or inside
 * a private tmux server that tests type into and read back. Each session has a work folder through
 * which a generated shell script reports the process id, the terminal's modes and the exit status.
 * Keys, mouse bytes and captures are separate runs of the tmux client, so nothing tells a test
 * that the screen has changed: the wait methods poll until it shows what they look for. The
 * destructor ends the server and then clears its files.
 */
#include "tests/e2e/tmux_session.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/seconds.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Inside single quotes the shell leaves everything as it is except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// A file that does not exist reads as empty; pid() and bells() count on this before their files
// are made.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// mkdtemp writes the chosen name over the X's, so it needs a writable buffer, which is then the
// result.
fs::path MakeTempDir(const char* prefix) {
    std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// A signal gives 128 plus its number, as in the shell's $?, so SIGTERM (15) is 143 for a direct
// child and for a program in the pane alike.
int DecodeStatus(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

// Waits for our child `pid` for at most `timeout` seconds; ends it when it
// does not end by itself.
int WaitChild(pid_t pid, double timeout) {
    double until = Now() + timeout;
    int st = 0;
    while (true) {
        pid_t r = waitpid(pid, &st, WNOHANG);
        if (r == pid) return DecodeStatus(st);
        if (r < 0 && errno != EINTR) return -1;
        if (Now() > until) {
            // The blocking wait after SIGKILL collects the child, so no zombie is left behind. The
            // result is -1 whatever the status was.
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs a program with its output into files; returns its status.
int Run(const std::vector<std::string>& argv, const fs::path& outFile, const fs::path& errFile,
        const Env& env, const fs::path& cwd, bool noTerminal, double timeout) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // A new session has no controlling terminal, so the program cannot reach the tester's
        // terminal through /dev/tty.
        if (noTerminal) setsid();
        int in = open("/dev/null", O_RDONLY);
        // Opened before the chdir below, so relative output paths still refer to the parent's
        // folder.
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit leaves the stream buffers and exit handlers copied from the parent alone; a plain
        // exit would run them twice. 126 and 127 follow the shell's use for "cannot run" and "not
        // found".
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Removed before the caller's variables are set, so a caller can still put TMUX back.
        unsetenv("TMUX");
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return WaitChild(pid, timeout);
}

// SGR state while reading capture-pane -e output.
void ApplySgr(const std::string& params, ScreenCell& st) {
    // Applies one sequence's codes from left to right to the running state: "1;31" sets bold and
    // foreground 1. An empty list or an empty part counts as 0, the reset.
    std::vector<int> p;
    std::stringstream ss(params);
    std::string part;
    while (std::getline(ss, part, ';')) p.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (p.empty()) p.push_back(0);
    for (size_t i = 0; i < p.size(); ++i) {
        int v = p[i];
        if (v == 0) {
            // Only colours and attributes are reset; the cell's text is left alone.
            ScreenCell blank;
            st.fg = blank.fg, st.bg = blank.bg;
            st.bold = st.blink = st.underline = st.reverse = false;
        } else if (v == 1) st.bold = true;
        else if (v == 4) st.underline = true;
        else if (v == 5) st.blink = true;
        else if (v == 7) st.reverse = true;
        else if (v == 22) st.bold = false;
        else if (v == 24) st.underline = false;
        else if (v == 25) st.blink = false;
        else if (v == 27) st.reverse = false;
        else if (v >= 30 && v <= 37) st.fg = v - 30;
        else if (v == 39) st.fg = -1;
        else if (v >= 40 && v <= 47) st.bg = v - 40;
        else if (v == 49) st.bg = -1;
        else if (v >= 90 && v <= 97) st.fg = v - 90 + 8;
        else if (v >= 100 && v <= 107) st.bg = v - 100 + 8;
        else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? st.fg : st.bg) = p[i + 2];
            // Steps over the operands, which would otherwise be read as codes of their own: the 5
            // in "38;5;208" would switch blinking on.
            i += 2;
        } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
            // A direct RGB colour has no index to store, so its operands are skipped and the
            // colour stays as it was.
            i += 4;
        }
    }
}

// Together with the process id it gives each session its own socket name, also when one test opens
// several.
std::atomic<int> gSessions{0};

}  // namespace

// Packs the cell into a PC text attribute: blink in bit 7, background in bits 4 to 6, foreground
// in bits 0 to 3. Bold foreground 1 on background 4 becomes 4 | 8 = 12 over 1, or 0x1C; default
// colours give 0x07. Bright backgrounds fold onto their dark ones, and a foreground from 16 up
// keeps just its low four bits.
int ScreenCell::attr() const {
    static constexpr int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};   // terminal order to PC order
    int f = fg < 0 ? 7 : fg < 8 ? kPc[fg] : fg < 16 ? kPc[fg - 8] | 8 : fg;
    if (bold && f < 8) f |= 8;
    int b = bg < 0 ? 0 : kPc[bg & 7];
    return (blink ? 0x80 : 0) | (b << 4) | (f & 0x0F);
}

// Tests the lock by taking it without blocking and closing the descriptor, which drops it again.
// True therefore means that the lock was free at that moment, not that the caller holds it. A
// thousand tries 5 ms apart make about five seconds.
bool WaitForDriveLock(const fs::path& drive) {
    for (int i = 0; i < 1000; ++i) {
        const int fd = ::open(drive.c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        if (free) return true;
        ::usleep(5000);
    }
    return false;
}

ProcessResult RunWithoutTerminal(const std::vector<std::string>& args, const Env& env,
                                 const fs::path& cwd, double timeout) {
    std::vector<std::string> argv{BOOTDECK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, env, cwd, timeout);
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const Env& env, const fs::path& cwd,
                         double timeout) {
    // Each run has its own folder, so the outputs of two runs cannot mix; both files are read
    // before it is removed.
    fs::path dir = MakeTempDir("bootdeck-run");
    ProcessResult r;
    r.status = Run(argv, dir / "out", dir / "err", env, cwd, true, timeout);
    r.out = ReadFile(dir / "out");
    r.err = ReadFile(dir / "err");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return r;
}

TmuxSession::TmuxSession(Options o) : rows_(o.rows), cols_(o.cols) {
    socket_ = "bootdeck-e2e-" + std::to_string(getpid()) + "-" + std::to_string(gSessions++);
    work_ = MakeTempDir("bootdeck-tmux");
    fs::path cwd = o.cwd.empty() ? o.drive : o.cwd;

    std::string script = "cd " + ShellQuote(cwd.string()) + " || exit 99\n";
    // Values inherited from the tester's own shell would change what the program does. The unset
    // comes before the exports, so those that a test asks for take effect.
    script += "unset NO_COLOR BOOTDECK_DRIVE BOOTDECK_RESTART BOOTDECK_MOUSE STY TMUX\n";
    script += "export LANG=C.UTF-8 LC_ALL=C.UTF-8\n";
    if (o.driveFromEnv) script += "export BOOTDECK_DRIVE=" + ShellQuote(o.drive.string()) + "\n";
    for (const auto& [k, v] : o.env) script += "export " + k + "=" + ShellQuote(v) + "\n";
    // The program in the foreground of the pane, its process id recorded;
    // then the terminal's modes and the exit status for the test to read.
    script += o.shellSetup + "\n";
    // A wrapping program's words come first, so it starts the small shell below as its own
    // command.
    for (const std::string& a : o.under) script += ShellQuote(a) + " ";
    // exec keeps the process id, so the id that the shell writes is the program's, even under a
    // wrapper. "$0" is the id file and "$@" the program with its arguments.
    script += "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " + ShellQuote((work_ / "pid").string()) + " " +
              ShellQuote(BOOTDECK_BINARY);
    for (const auto& a : o.args) script += " " + ShellQuote(a);
    // The status is written aside and renamed, so a reader finds either no file or a complete one.
    // The modes are saved before it, so they are ready once the status appears. The final sleep
    // keeps the pane alive, which lets tests read the screen after the program has ended.
    const std::string tmp = ShellQuote((work_ / "status.tmp").string());
    script += "\nst=$?\nstty -a > " + ShellQuote((work_ / "stty").string()) + " 2>&1\n";
    script += "echo $st > " + tmp + " && mv " + tmp + " " + ShellQuote((work_ / "status").string()) +
              "\nexec sleep 3600\n";
    WriteFile(work_ / "run.sh", script);
    // With no escape delay tmux passes a lone ESC on at once, and without a status line the
    // program gets every row. The hook adds one line to a file for each bell, which bells()
    // counts.
    WriteFile(work_ / "tmux.conf",
              "set -g status off\n"
              "set -s escape-time 0\n"
              "set -g default-terminal " + o.term + "\n"
              "set -g history-limit 0\n"
              "set -g remain-on-exit off\n"
              "set -g bell-action any\n"
              "set-hook -g alert-bell 'run-shell \"echo >> " + (work_ / "bells").string() + "\"'\n");
    int status = 0;
    tmux({"-f", (work_ / "tmux.conf").string(), "new-session", "-d", "-s", "e2e", "-x",
          std::to_string(o.cols), "-y", std::to_string(o.rows), "sh " + ShellQuote((work_ / "run.sh").string())},
         &status);
    if (status != 0) throw std::runtime_error("tmux could not start a session");
}

TmuxSession::~TmuxSession() {
    // The server goes first, because what runs in the pane still uses the work folder.
    tmux({"kill-server"});
    std::error_code ec;
    fs::remove_all(work_, ec);
    // The server leaves its socket behind.
    const char* tmpdir = std::getenv("TMUX_TMPDIR");
    // tmux keeps its sockets in a folder named after the user id, under TMUX_TMPDIR or else /tmp;
    // an empty variable counts as not set.
    fs::path sockets = fs::path(tmpdir && *tmpdir ? tmpdir : "/tmp") / ("tmux-" + std::to_string(getuid()));
    fs::remove(sockets / socket_, ec);
}

std::string TmuxSession::tmux(const std::vector<std::string>& args, int* status) {
    // -L names this session's own server, so the user's tmux is never touched; -u makes the client
    // treat the output as UTF-8.
    std::vector<std::string> argv{"tmux", "-u", "-L", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    int st = Run(argv, work_ / "tmux.out", work_ / "tmux.err", {{"LC_ALL", "C.UTF-8"}}, {}, false, 10);
    if (status) *status = st;
    return ReadFile(work_ / "tmux.out");
}

void TmuxSession::keys(std::initializer_list<std::string> names) {
    for (const auto& k : names) {
        tmux({"send-keys", "-t", "e2e", k});
        // A key right behind the ESC byte could be read with it as one sequence, such as Alt and
        // that key.
        if (k == "Escape") std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
}

// tmux sends the whole string at once, as a program that types would.
void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-t", "e2e", "-l", text}); }

// -H takes each byte as two hexadecimal digits, so control bytes arrive unchanged instead of being
// looked up as key names.
void TmuxSession::sendBytes(const std::string& bytes) {
    std::vector<std::string> args{"send-keys", "-t", "e2e", "-H"};
    char hex[3];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.push_back(hex);
    }
    tmux(args);
}

void TmuxSession::paste(const std::string& text) {
    // "--" lets the text begin with a dash. The paste then uses -p to add the bracketed-paste
    // marks if the program asked for them, and -d to drop the buffer.
    tmux({"set-buffer", "-b", "e2e", "--", text});
    tmux({"paste-buffer", "-p", "-d", "-b", "e2e", "-t", "e2e"});
}

namespace {
// An SGR mouse report names the column before the row, both from 1: button 0 at row 10, column 30
// is ESC[<0;30;10M. The final letter is M for a press and m for a release.
std::string Sgr(int code, int row, int col, char final) {
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col) + ";" + std::to_string(row) + final;
}
}  // namespace

void TmuxSession::press(int row, int col, int button) { sendBytes(Sgr(button, row, col, 'M')); }
// Adding 32 to the button marks the report as movement with the button held.
void TmuxSession::drag(int row, int col, int button) { sendBytes(Sgr(button + 32, row, col, 'M')); }
void TmuxSession::release(int row, int col, int button) { sendBytes(Sgr(button, row, col, 'm')); }
void TmuxSession::click(int row, int col, int button) {
    // Both reports go in one call, so no other input comes between press and release.
    sendBytes(Sgr(button, row, col, 'M') + Sgr(button, row, col, 'm'));
}

std::string TmuxSession::capture(bool escapes) {
    // -N keeps the blanks at the ends of rows, which carry background colours; -e adds the colour
    // sequences.
    std::vector<std::string> args{"capture-pane", "-p", "-N", "-t", "e2e"};
    if (escapes) args.push_back("-e");
    return tmux(args);
}

// Walks through the capture with one running state that is copied into each character's cell. The
// state is not reset at a line end, since a colour may carry over to the next row. Each character
// is taken as one cell wide.
std::vector<std::vector<ScreenCell>> TmuxSession::cells() {
    std::string raw = capture(true);
    std::vector<std::vector<ScreenCell>> out;
    ScreenCell state;
    std::vector<ScreenCell> line;
    for (size_t i = 0; i < raw.size();) {
        unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c == '\n') {
            out.push_back(line);
            line.clear();
            ++i;
        } else if (c == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
            size_t j = i + 2;
            while (j < raw.size() && !(raw[j] >= 0x40 && raw[j] <= 0x7E)) ++j;
            // The sequence ends at its first byte from 0x40 to 0x7E. Only those ending in m change
            // the state; the others are skipped whole.
            if (j < raw.size() && raw[j] == 'm') ApplySgr(raw.substr(i + 2, j - i - 2), state);
            i = j + 1;
        } else if (c == 0x1B) {
            i += 2;   // other escapes (charset selection)
        } else {
            // The lead byte tells the UTF-8 length: 0xE2, which begins the line-drawing
            // characters, means three bytes.
            size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            ScreenCell cell = state;
            cell.text = raw.substr(i, len);
            line.push_back(cell);
            i += len;
        }
    }
    if (!line.empty()) out.push_back(line);
    // Short captures are filled with default cells, so callers can index any row and column of the
    // pane.
    out.resize(static_cast<size_t>(rows_));
    for (auto& l : out) l.resize(static_cast<size_t>(cols_));
    return out;
}

ScreenCell TmuxSession::cell(int row, int col) {
    auto c = cells();
    if (row < 1 || row > rows_ || col < 1 || col > cols_) return {};
    return c[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)];
}

std::vector<std::string> TmuxSession::screen() {
    std::string raw = capture(false);
    std::vector<std::string> out;
    std::stringstream ss(raw);
    std::string line;
    while (std::getline(ss, line)) out.push_back(line);
    out.resize(static_cast<size_t>(rows_));
    // Cleared cells come without their blanks: every row is as wide as the pane.
    for (auto& l : out) {
        size_t cells = 0;
        // Counts the bytes that are not UTF-8 continuations (10xxxxxx), so a three-byte line
        // character is one cell.
        for (unsigned char c : l) cells += (c & 0xC0) != 0x80;
        if (cells < static_cast<size_t>(cols_)) l.append(static_cast<size_t>(cols_) - cells, ' ');
    }
    return out;
}

// Rows count from 1; one outside the screen gives an empty string.
std::string TmuxSession::row(int r) {
    auto s = screen();
    if (r < 1 || r > static_cast<int>(s.size())) return {};
    return s[static_cast<size_t>(r - 1)];
}

std::string TmuxSession::dump() {
    std::string out = "screen:\n";
    int n = 1;
    for (const auto& l : screen()) {
        char num[16];
        std::snprintf(num, sizeof num, "%2d|", n++);
        out += num + l + "|\n";
    }
    return out;
}

bool TmuxSession::waitUntil(const std::function<bool()>& condition, double timeout) {
    double until = Now() + timeout;
    while (true) {
        // Tested before the clock, so the condition is tried at least once even with a timeout of
        // 0.
        if (condition()) return true;
        if (Now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TmuxSession::waitForText(const std::string& text, double timeout) {
    // Looks at one row at a time: text that wraps onto the next row is not found.
    return waitUntil([&] {
        for (const auto& l : screen())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }, timeout);
}

bool TmuxSession::waitForRow(int r, const std::string& text, double timeout) {
    return waitUntil([&] { return row(r).find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::waitForScreenChange(const std::vector<std::string>& before, double timeout) {
    return waitUntil([&] { return screen() != before; }, timeout);
}

// The file's existence is the signal that the program has ended; until then the result is empty,
// which differs from status 0.
std::optional<int> TmuxSession::exitStatus() {
    std::error_code ec;
    if (!fs::exists(work_ / "status", ec)) return std::nullopt;
    return std::atoi(ReadFile(work_ / "status").c_str());
}

std::optional<int> TmuxSession::waitForExit(double timeout) {
    std::optional<int> st;
    waitUntil([&] { return (st = exitStatus()).has_value(); }, timeout);
    return st;
}

int TmuxSession::pid() {
    int p = 0;
    // The shell creates the file before it writes the number; an empty file reads as 0, so the
    // wait goes on. After five seconds without an id the result is 0.
    waitUntil([&] { return (p = std::atoi(ReadFile(work_ / "pid").c_str())) > 0; }, 5);
    return p;
}

std::string TmuxSession::ttyModesAfterExit() { return ReadFile(work_ / "stty"); }

std::string TmuxSession::onTerminal(const std::string& command) {
    // Makes the pane's terminal the command's standard input, so a tool such as stty acts on it
    // from outside the pane.
    Run({"sh", "-c", "exec < \"$TTY\"; " + command}, work_ / "onterminal.out", work_ / "onterminal.err",
        {{"TTY", paneFormat("#{pane_tty}")}}, {}, false, 10);
    return ReadFile(work_ / "onterminal.out");
}

std::string TmuxSession::paneFormat(const std::string& format) {
    std::string out = tmux({"display-message", "-p", "-t", "e2e", format});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

int TmuxSession::bells() {
    std::string s = ReadFile(work_ / "bells");
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

void TmuxSession::resize(int cols, int rows) {
    tmux({"resize-window", "-t", "e2e", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    // Later captures are padded and cut to these sizes, so they have to follow the window.
    cols_ = cols;
    rows_ = rows;
}

void TmuxSession::recordOutput() {
    // -O passes on what the pane prints from now on; what is already on the screen is not
    // included.
    tmux({"pipe-pane", "-O", "-t", "e2e", "cat > " + ShellQuote((work_ / "output").string())});
}

std::string TmuxSession::recorded() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // bytes still on their way
    // Without a command, pipe-pane closes the pipe, so cat sees the end of its input and finishes.
    // This also ends the recording.
    tmux({"pipe-pane", "-t", "e2e"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // cat writes what it has
    return ReadFile(work_ / "output");
}

}  // namespace e2e
