// BOOT-DECK beside nano and vim in pseudo-terminals of 80 x 25: idle
// processor time and wake-ups, start-up, memory, bytes sent and latency per
// key, a 1,000,000-character line, Quit. Every figure is the median of
// several runs; each run starts the programs afresh on fresh files. The
// editing rows come on a uniform text and on a varied one.
//
//   bench_terminal [--runs N] [--idle S] [--boot-deck PATH] [--log DIR] [--only NAME] [--part NAME]
//                  [--no-margins]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bench_timing.h"

namespace fs = std::filesystem;

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}


struct Options {
    int runs = 5;
    double idleSeconds = 10;
    std::string bootDeck = BOOTDECK_BINARY;
    std::string log;      // folder for the raw output of every session
    std::string only;     // one program only
    std::string part;     // one part only: editing, wide-line, long-line, widgets, idle
    bool margins = true;  // answer the request for left and right margins as xterm does
};
Options gOpt;

// What one key brought back.
struct Answer {
    size_t bytes = 0;
    double latency = 0;   // from the key to the last byte, seconds
    double cpu = 0;       // processor time the program used meanwhile, seconds
};

// A program in a pseudo-terminal of its own. Answers the cursor position
// request as a terminal does, the request for mode 69 (left and right
// margins) as xterm does unless --no-margins, and the device attributes
// request as xterm (or, with --no-margins, tmux) does; tracks the cursor-key mode so
// keys are sent as the program asked for them.
class Pty {
public:
    Pty(const std::string& name, const std::vector<std::string>& argv, const fs::path& cwd,
        const std::vector<std::pair<std::string, std::string>>& env)
        : name_(name) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        started_ = Now();
        pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            if (chdir(cwd.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            unsetenv("TMUX");
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (pid_ < 0) {
            std::perror("forkpty");
            std::exit(1);
        }
    }
    ~Pty() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!gOpt.log.empty()) {
            static int n = 0;
            std::ofstream(fs::path(gOpt.log) / (std::to_string(++n) + "-" + name_ + ".out"), std::ios::binary)
                << log_;
        }
        if (fd_ >= 0) close(fd_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    pid_t pid() const { return pid_; }

    // With --log: what the program has sent so far, to a file named for `label`.
    void snapshot(const std::string& label) const {
        if (gOpt.log.empty()) return;
        std::ofstream(fs::path(gOpt.log) / (name_ + "-" + label + ".out"), std::ios::binary) << log_;
    }
    double started() const { return started_; }
    const std::string& log() const { return log_; }

    // Reads what arrives within `seconds`; returns the byte count; `last`
    // gets the time of the last byte.
    size_t readFor(double seconds, double* last = nullptr) {
        size_t total = 0;
        const double until = Now() + seconds;
        for (;;) {
            double left = until - Now();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            int r = poll(&p, 1, static_cast<int>(std::ceil(left * 1000)));
            if (r <= 0) break;
            char buf[65536];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            if (last) *last = Now();
            total += static_cast<size_t>(n);
            note(std::string_view(buf, static_cast<size_t>(n)));
        }
        return total;
    }

    // Waits up to `first` for output to begin, then takes it until the line
    // is quiet for `quiet`.
    size_t settle(double quiet = 0.03, double first = 2.0, double* last = nullptr) {
        double at = 0;
        size_t total = readOnce(first, &at);
        if (total == 0) return 0;
        for (;;) {
            size_t n = readOnce(quiet, &at);
            if (n == 0) break;
            total += n;
        }
        if (last) *last = at;
        return total;
    }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = write(fd_, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // A key by name: Up Down Left Right Home End PgDn Ins F1 Enter Esc; else literal.
    std::string key(const std::string& name) const {
        const char* csi = appCursor_ ? "\x1bO" : "\x1b[";
        if (name == "Up") return std::string(csi) + "A";
        if (name == "Down") return std::string(csi) + "B";
        if (name == "Right") return std::string(csi) + "C";
        if (name == "Left") return std::string(csi) + "D";
        if (name == "Home") return std::string(csi) + "H";
        if (name == "End") return std::string(csi) + "F";
        if (name == "PgDn") return "\x1b[6~";
        if (name == "Ins") return "\x1b[2~";
        if (name == "F1") return "\x1bOP";
        if (name == "Enter") return "\r";
        if (name == "Esc") return "\x1b";
        return name;
    }

    // Sends a key and measures its answer.
    Answer press(const std::string& name, double quiet = 0.03) {
        const std::string bytes = key(name);
        const double cpu0 = cpuSeconds();
        const double t0 = Now();
        send(bytes);
        double last = t0;
        Answer a;
        a.bytes = settle(quiet, 2.0, &last);
        a.latency = last - t0;
        a.cpu = cpuSeconds() - cpu0;
        return a;
    }

    // Keys whose answers are not measured; each is let settle.
    void keys(std::initializer_list<std::string> names, double quiet = 0.03) {
        for (const auto& k : names) {
            send(key(k));
            settle(quiet, 0.5);
        }
    }
    void repeat(const std::string& name, int n, double quiet = 0.03) {
        for (int i = 0; i < n; ++i) {
            send(key(name));
            settle(quiet, 0.5);
        }
    }

    // On-processor time from the scheduler, seconds.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
        long long ns = 0;
        in >> ns;
        return static_cast<double>(ns) * 1e-9;
    }
    long statusField(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
        return -1;
    }
    long wakeups() const { return statusField("voluntary_ctxt_switches") + statusField("nonvoluntary_ctxt_switches"); }

    // Waits for the program to end; the time it ended, or nullopt.
    std::optional<double> waitExit(double timeout) {
        const double until = Now() + timeout;
        while (Now() < until) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                return Now();
            }
            readFor(0.0005);
        }
        return std::nullopt;
    }

private:
    std::string name_;
    pid_t pid_ = -1;
    int fd_ = -1;
    double started_ = 0;
    bool exited_ = false;
    bool appCursor_ = false;
    std::string log_;

    size_t readOnce(double seconds, double* last) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::ceil(seconds * 1000))) <= 0) return 0;
        char buf[65536];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return 0;
        *last = Now();
        note(std::string_view(buf, static_cast<size_t>(n)));
        return static_cast<size_t>(n);
    }

    void note(std::string_view s) {
        const size_t from = log_.size() > 8 ? log_.size() - 8 : 0;
        log_.append(s);
        std::string_view tail(log_.data() + from, log_.size() - from);
        for (size_t at = 0; (at = tail.find("\x1b[", at)) != std::string_view::npos; ++at) {
            std::string_view rest = tail.substr(at);
            if (rest.starts_with("\x1b[?1h")) appCursor_ = true;
            if (rest.starts_with("\x1b[?1l")) appCursor_ = false;
            if (rest.starts_with("\x1b[6n") && at + from + 4 > replied_) {
                replied_ = at + from + 4;
                send("\x1b[1;1R");
            }
            if (gOpt.margins && rest.starts_with("\x1b[?69$p") && at + from + 7 > replied_) {
                replied_ = at + from + 7;
                send("\x1b[?69;2$y");
            }
            // The device class: xterm's (VT420) with margins, tmux's without.
            if (rest.starts_with("\x1b[c") && at + from + 3 > replied_) {
                replied_ = at + from + 3;
                send(gOpt.margins ? "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c" : "\x1b[?1;2c");
            }
        }
    }
    size_t replied_ = 0;
};

// --- the files every program works on

// 140 lines of a start-up batch file; line 5 is 25 characters long.
std::string BatchText() {
    std::string s;
    const char* head[] = {"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS;C:\\WINDOWS;C:\\UTIL", "SET TEMP=C:\\TEMP",
                          "SET BLASTER=A220 I5 D1 T6"};
    for (const char* h : head) s += std::string(h) + "\r\n";
    for (int i = 6; i <= 140; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, "REM %03d LH C:\\DRIVERS\\TSR%03d.EXE /Q /S:%d", i, i, i * 7 % 100);
        s += std::string(line) + "\r\n";
    }
    return s;
}

// 150 lines as real start-up batch files have them: lengths from none to
// well past the view, some wider than 80 columns. Lines 1-5 are
// BatchText()'s (line 5: 25 characters); line 7 is 118 characters wide.
std::string VariedText() {
    const char* head[] = {"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS;C:\\WINDOWS;C:\\UTIL", "SET TEMP=C:\\TEMP",
                          "SET BLASTER=A220 I5 D1 T6", "",
                          "SET PATH=C:\\DOS;C:\\WINDOWS;C:\\WINDOWS\\COMMAND;C:\\UTIL;C:\\TOOLS\\BIN;C:\\GAMES\\"
                          "LAUNCH;C:\\NET\\CLIENT;C:\\LANG\\BC45\\BIN;C:\\NC"};
    const char* pool[] = {
        "LH C:\\DOS\\MOUSE.COM /Y",
        "REM ---------------------------------------------------------------",
        "",
        "IF EXIST C:\\CONFIGS\\GAME%03d.BAT CALL C:\\CONFIGS\\GAME%03d.BAT /NOSOUND /NOEMS /FAST /PORT=220 /IRQ=5 /DMA=1",
        "ECHO.",
        "C:\\WINDOWS\\SMARTDRV.EXE /X 2048 %d",
        "SET SOUND=C:\\SB16",
        "LOADHIGH /L:1,45456 C:\\DRIVERS\\CDROM%02d.SYS /D:MSCD001 /M:15 /E",
        "IF ERRORLEVEL %d GOTO MENU%d",
        ":MENU%d",
        "C:\\SB16\\DIAGNOSE /S /W=C:\\WINDOWS",
        "REM %d: the network client, loaded only when the card answers on its port; see NET.TXT for the settings",
        "GOTO END",
        "MODE CON CODEPAGE PREPARE=((850) C:\\DOS\\EGA.CPI)",
        "DOSKEY /INSERT /BUFSIZE=%d",
        "SET NU=C:\\NU",
        "C:\\NET\\NET START /LIST /YES /WORKGROUP:HOME%d /USERNAME:PLAYER /DOMAIN:NONE /SAVEPW:NO /LOG",
        "KEYB UK,,C:\\DOS\\KEYBOARD.SYS",
    };
    std::string s;
    for (const char* h : head) s += std::string(h) + "\r\n";
    constexpr size_t kPool = sizeof pool / sizeof pool[0];
    uint32_t pick = 2463534242u;   // no period: a page of it is never found again further down
    for (int i = 8; i <= 150; ++i) {
        pick ^= pick << 13;
        pick ^= pick >> 17;
        pick ^= pick << 5;
        char line[160];
        std::snprintf(line, sizeof line, pool[pick % kPool], i, i);
        s += std::string(line) + "\r\n";
    }
    return s;
}

std::string LongLineText() {
    std::string line(1000000, 'x');
    for (size_t i = 0; i < line.size(); i += 7) line[i] = static_cast<char>('a' + (i / 7) % 26);
    return line + "\r\nsecond line\r\n";
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        char tmpl[] = "/tmp/bench-terminal-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// --- the programs

enum class Prog { BootDeck, Nano, Vim };
const char* ProgName(Prog p) { return p == Prog::BootDeck ? "boot-deck" : p == Prog::Nano ? "nano" : "vim"; }

// Starts a program on `text` (BOOT-DECK: the root AUTOEXEC.BAT) and waits
// for its first screen.
std::unique_ptr<Pty> Start(Prog p, const TempFolder& dir, const std::string& text) {
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> env = {{"HOME", dir.path.string()}};
    switch (p) {
    case Prog::BootDeck:
        dir.write("AUTOEXEC.BAT", text);
        dir.write("CONFIG.SYS", "FILES=30\r\nBUFFERS=20\r\n");
        argv = {gOpt.bootDeck};
        env.push_back({"BOOTDECK_DRIVE", dir.path.string()});
        break;
    case Prog::Nano:
        dir.write("bench.txt", text);
        argv = {"nano", "-c", "bench.txt"};
        break;
    case Prog::Vim:
        dir.write("bench.txt", text);
        argv = {"vim", "-u", "NONE", "-N", "-c", "set ruler", "bench.txt"};
        break;
    }
    return std::make_unique<Pty>(ProgName(p), argv, dir.path, env);
}

// BOOT-DECK: from the menu into the editor on the batch file of a new
// configuration (3 lines of its own, then the root AUTOEXEC.BAT's).
void BootDeckIntoEditor(Pty& t) {
    t.keys({"a", "Enter"});
    t.send("Bench");
    t.settle();
    t.keys({"Enter"}, 0.1);
}

// Puts the cursor at the start of the file's 25-character line.
void ToShortLine(Prog p, Pty& t) {
    t.repeat("Down", p == Prog::BootDeck ? 6 : 4);
}

void EnterInsertMode(Prog p, Pty& t) {
    if (p == Prog::BootDeck) t.keys({"Ins"});
    if (p == Prog::Vim) t.keys({"i"});
}

// --- figures

// Row -> program -> one figure per run; rows keep the order they came in.
struct Results {
    std::vector<std::string> order;
    std::map<std::string, std::map<std::string, std::vector<double>>> values;
    void add(const std::string& row, Prog p, double v) {
        if (!values.count(row)) order.push_back(row);
        values[row][ProgName(p)].push_back(v);
    }
};
Results gResults;

struct KeyFigures {
    std::vector<double> bytes, latency, cpu;
    void add(const Answer& a) {
        bytes.push_back(static_cast<double>(a.bytes));
        latency.push_back(a.latency);
        cpu.push_back(a.cpu);
    }
    double maxCpu() const { return cpu.empty() ? NAN : *std::max_element(cpu.begin(), cpu.end()); }
};

void Measure(Pty& t, const std::string& key, int n, KeyFigures& f) {
    for (int i = 0; i < n; ++i) f.add(t.press(key));
}

const char* const kTyped = "QWERTYUIOPASDFGHJKLZ";

// Row names that the serial budget applies to.
const char* const kRowType = "bytes per typed key, middle of a 25-character line";
const char* const kRowRight = "bytes per Right inside the view";
const char* const kRowDown = "bytes per Down while the view scrolls";
const char* const kRowMenu = "bytes per menu move";
const char* const kRowPick = "bytes per pick-list move";
const char* const kRowPgDn = "bytes per PgDn";
const char* const kRowWide = "bytes per typed key at the end of a line wider than the view";
constexpr size_t kFirstKeys = 4;
const char* const kRowFirstKeys = "bytes per key of the first 4 typed after End on that line, varied text (mean)";
const char* const kRowEnd = "bytes for End on the varied text's 118-character line (to column 119)";

// One run of the editing rows for one program, on the uniform text or the
// varied one (its rows are named so; start-up, memory and Quit come from the
// uniform run alone).
void EditingRun(Prog p, bool varied) {
    TempFolder dir;
    auto t = Start(p, dir, varied ? VariedText() : BatchText());
    const std::string tag = varied ? ", varied text" : "";
    const std::string label = varied ? "varied-" : "";
    double last = 0;
    t->settle(0.2, 3.0, &last);
    if (!varied) {
        gResults.add("start-up to the first complete screen, ms", p, (last - t->started()) * 1000);
        gResults.add("resident memory after start, KiB", p, static_cast<double>(t->statusField("VmRSS")));
    }
    if (p == Prog::BootDeck) BootDeckIntoEditor(*t);
    ToShortLine(p, *t);

    KeyFigures right, type, down, pgdn;
    t->snapshot(label + "editing-start");
    Measure(*t, "Right", 12, right);   // to the middle of the 25-character line
    EnterInsertMode(p, *t);
    for (const char* c = kTyped; *c; ++c) type.add(t->press(std::string(1, *c)));
    t->snapshot(label + "editing-typed");
    if (p == Prog::Vim) t->keys({"Esc"}, 1.2);
    t->repeat("Down", 30);              // the cursor is on the last row now
    t->snapshot(label + "editing-bottom");
    Measure(*t, "Down", 30, down);
    t->snapshot(label + "editing-scrolled");
    Measure(*t, "PgDn", 3, pgdn);
    t->snapshot(label + "editing-end");
    gResults.add(kRowType + tag, p, Median(type.bytes));
    gResults.add(kRowRight + tag, p, Median(right.bytes));
    gResults.add(kRowDown + tag, p, Median(down.bytes));
    gResults.add(kRowPgDn + tag, p, Median(pgdn.bytes));
    if (varied) return;
    gResults.add("latency, typed key to its last byte, ms", p, Median(type.latency) * 1000);
    gResults.add("latency, Down that scrolls, ms", p, Median(down.latency) * 1000);
    gResults.add("peak resident memory, KiB", p, static_cast<double>(t->statusField("VmHWM")));

    // Quit: from the key to the ended process.
    std::string quitKey;
    switch (p) {
    case Prog::BootDeck:
        // Leave both editors unsaved; the menu's choice is Quit.
        t->keys({"Esc"}, 0.1);
        t->keys({"Esc"}, 0.1);
        t->settle(0.1, 0.3);
        quitKey = "Enter";
        break;
    case Prog::Nano:
        t->keys({"\x18"}, 0.1);   // Ctrl+X asks whether to save the changes
        quitKey = "n";
        break;
    case Prog::Vim:
        t->send(":q!");
        t->settle();
        quitKey = "Enter";
        break;
    }
    const double t0 = Now();
    t->send(t->key(quitKey));
    if (auto end = t->waitExit(3.0)) gResults.add("Quit, key to the ended program, ms", p, (*end - t0) * 1000);
}

// Typing at the end of the varied text's line 7 (118 characters): the view
// shifts a column a key.
void WideLineRun(Prog p) {
    TempFolder dir;
    auto t = Start(p, dir, VariedText());
    t->settle(0.2, 3.0);
    if (p == Prog::BootDeck) BootDeckIntoEditor(*t);
    t->repeat("Down", p == Prog::BootDeck ? 8 : 6);
    KeyFigures type, end;
    if (p == Prog::Vim) {
        t->keys({"A"});
    } else {
        t->snapshot("wide-line-start");
        Measure(*t, "End", 1, end);
        EnterInsertMode(p, *t);
    }
    for (const char* c = kTyped; *c; ++c) type.add(t->press(std::string(1, *c)));
    t->snapshot("wide-line");
    gResults.add(kRowWide + std::string(", varied text"), p, Median(type.bytes));
    double first = 0;
    for (size_t i = 0; i < kFirstKeys; ++i) first += type.bytes[i] / kFirstKeys;
    gResults.add(kRowFirstKeys, p, first);
    if (!end.bytes.empty()) gResults.add(kRowEnd, p, end.bytes[0]);
}

void LongLineRun(Prog p) {
    TempFolder dir;
    auto t = Start(p, dir, LongLineText());
    t->settle(0.2, 5.0);
    if (p == Prog::BootDeck) {
        BootDeckIntoEditor(*t);
        t->repeat("Down", 2);
    }
    KeyFigures end, type;
    Measure(*t, "End", 1, end);
    EnterInsertMode(p, *t);
    for (const char* c = kTyped; *c; ++c) type.add(t->press(std::string(1, *c)));
    t->snapshot("long-line");
    gResults.add(kRowWide + std::string(", the 1,000,000-character line"), p, Median(type.bytes));
    gResults.add("1,000,000-character line: typed key, ms", p, Median(type.latency) * 1000);
    gResults.add("1,000,000-character line: typed key, worst processor ms", p, type.maxCpu() * 1000);
    gResults.add("1,000,000-character line: End, ms", p, Median(end.latency) * 1000);
}

// BOOT-DECK alone: menu moves and pick-list moves.
void WidgetRun() {
    TempFolder dir;
    auto t = Start(Prog::BootDeck, dir, BatchText());
    t->settle(0.2, 3.0);
    KeyFigures menu, pick;
    Measure(*t, "Left", 4, menu);
    Measure(*t, "Right", 4, menu);
    // Three more configurations for the pick list.
    for (int i = 0; i < 3; ++i) {
        t->keys({"a", "Enter"}, 0.1);
        t->send("Bench " + std::to_string(i));
        t->settle();
        t->keys({"Enter"}, 0.1);
        t->keys({"F1"}, 0.1);
        t->keys({"F1"}, 0.1);
    }
    t->keys({"e", "Enter"}, 0.1);
    for (int i = 0; i < 3; ++i) pick.add(t->press("Down"));
    for (int i = 0; i < 3; ++i) pick.add(t->press("Up"));
    t->snapshot("pick-list");
    gResults.add(kRowMenu, Prog::BootDeck, Median(menu.bytes));
    gResults.add(kRowPick, Prog::BootDeck, Median(pick.bytes));
}

// Idle: every program in every state at once, over the same seconds.
void IdleRun() {
    struct Idler {
        std::vector<std::string> rows;
        Prog prog;
        std::unique_ptr<TempFolder> dir;
        std::unique_ptr<Pty> t;
        double cpu0 = 0;
        long wake0 = 0;
    };
    const std::vector<std::string> states = {"menu", "editor", "pick list", "title dialog",
                                             "editor, a button held in the text"};
    std::vector<Idler> all;
    auto add = [&](std::vector<std::string> rows, Prog p, const std::function<void(Pty&)>& into) {
        Idler i;
        i.rows = std::move(rows);
        i.prog = p;
        i.dir = std::make_unique<TempFolder>();
        i.t = Start(p, *i.dir, BatchText());
        i.t->settle(0.2, 3.0);
        into(*i.t);
        all.push_back(std::move(i));
    };
    auto nothing = [](Pty&) {};
    add(states, Prog::Nano, nothing);
    add(states, Prog::Vim, nothing);
    add({states[0]}, Prog::BootDeck, nothing);
    add({states[1]}, Prog::BootDeck, BootDeckIntoEditor);
    add({states[2]}, Prog::BootDeck, [](Pty& t) { t.keys({"e", "Enter"}, 0.1); });
    add({states[3]}, Prog::BootDeck, [](Pty& t) { t.keys({"a", "Enter"}, 0.1); });
    add({states[4]}, Prog::BootDeck, [](Pty& t) {
        BootDeckIntoEditor(t);
        t.send("\x1b[<0;20;6M");   // a left press in the text, never released
        t.settle(0.1);
    });
    for (auto& i : all) {
        i.t->readFor(0.05);
        i.t->snapshot("idle-" + i.rows[0]);
        i.cpu0 = i.t->cpuSeconds();
        i.wake0 = i.t->wakeups();
    }
    const double t0 = Now();
    while (Now() - t0 < gOpt.idleSeconds)
        for (auto& i : all) i.t->readFor(0.005);
    const double span = Now() - t0;
    for (auto& i : all) {
        const double cpu = (i.t->cpuSeconds() - i.cpu0) * 1000 * 10 / span;
        const double wakes = static_cast<double>(i.t->wakeups() - i.wake0) / span;
        for (const auto& r : i.rows) {
            gResults.add("idle 10 s, " + r + ", processor ms", i.prog, cpu);
            gResults.add("idle, " + r + ", wake-ups a second", i.prog, wakes);
        }
    }
}

void PrintTable() {
    const char* progs[] = {"nano", "vim", "boot-deck"};
    std::printf("%-80s %9s %9s %9s %7s  %s\n", "measure (median of runs)", "nano", "vim", "boot-deck",
                "ratio", "serial budget");
    for (const auto& row : gResults.order) {
        const auto& byProg = gResults.values[row];
        double v[3];
        for (int i = 0; i < 3; ++i) {
            auto it = byProg.find(progs[i]);
            v[i] = it == byProg.end() ? NAN : Median(it->second);
        }
        std::printf("%-80s", row.c_str());
        for (double x : v) {
            if (std::isnan(x)) std::printf(" %9s", "-");
            else std::printf(" %9.*f", x >= 100 || x == std::floor(x) ? 0 : x >= 10 ? 1 : 2, x);
        }
        const double best = std::fmin(v[0], v[1]);
        if (!std::isnan(best) && !std::isnan(v[2]) && best > 0) std::printf(" %7.2f", v[2] / best);
        else std::printf(" %7s", "-");
        if (row.starts_with(kRowType) || row.starts_with(kRowRight) || row.starts_with(kRowDown) ||
            row.starts_with(kRowWide) || row == kRowFirstKeys || row == kRowMenu || row == kRowPick)
            std::printf("  %s (<= 96)", v[2] <= 96 ? "met" : "NOT MET");
        std::printf("\n");
    }
    std::printf("\nratio: BOOT-DECK / the better peer (lower is better for every row).\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--runs") gOpt.runs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--idle") gOpt.idleSeconds = std::atof(value().c_str());
        else if (a == "--boot-deck") gOpt.bootDeck = value();
        else if (a == "--log") gOpt.log = value();
        else if (a == "--only") gOpt.only = value();
        else if (a == "--part") gOpt.part = value();
        else if (a == "--no-margins") gOpt.margins = false;
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--idle S] [--boot-deck PATH] [--log DIR] [--only NAME] [--part NAME] "
                         "[--no-margins]\n",
                         argv[0]);
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    if (!gOpt.log.empty()) fs::create_directories(gOpt.log);
    std::vector<Prog> progs;
    for (Prog p : {Prog::Nano, Prog::Vim, Prog::BootDeck})
        if (gOpt.only.empty() || gOpt.only == ProgName(p)) progs.push_back(p);
    for (int run = 0; run < gOpt.runs; ++run) {
        std::fprintf(stderr, "run %d of %d\n", run + 1, gOpt.runs);
        auto part = [](const char* name) { return gOpt.part.empty() || gOpt.part == name; };
        if (part("editing"))
            for (bool varied : {false, true})
                for (Prog p : progs) EditingRun(p, varied);
        if (part("wide-line"))
            for (Prog p : progs) WideLineRun(p);
        if (part("long-line"))
            for (Prog p : progs) LongLineRun(p);
        if (part("widgets") && (gOpt.only.empty() || gOpt.only == "boot-deck")) WidgetRun();
        if (part("idle") && gOpt.idleSeconds > 0 && gOpt.only.empty()) IdleRun();
    }
    PrintTable();
    return 0;
}
