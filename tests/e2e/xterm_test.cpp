// The program in a real xterm on a virtual X display: after an editing
// session (scrolls both ways, typing at the end of lines wider than the
// view, pages) and in the pick list, xterm shows the same cells as tmux
// after the same keys. xterm's screen is read back with its own
// print-immediate action (bound to a key no one else uses), which writes
// the screen's text to a file (this xterm leaves the colours out of it:
// those are the terminal-model test's and the tmux tests' to check).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::TmuxSession;

namespace {

// A batch file of varied lines, some wider than the view.
std::string VariedBatch() {
    std::string s;
    for (int i = 1; i <= 90; ++i) {
        switch (i % 5) {
        case 0: s += "REM " + std::to_string(i); break;
        case 1: s += "SET PATH=C:\\DOS;C:\\WINDOWS;C:\\UTIL;C:\\TOOLS\\BIN;C:\\GAMES\\LAUNCH;C:\\NET\\CLIENT;C:\\LANG\\BIN" +
                     std::to_string(i); break;
        case 2: s += "LH C:\\DRIVERS\\MOUSE.COM /Y"; break;
        case 3: break;
        default: s += "IF EXIST C:\\GAME" + std::to_string(i) + ".BAT CALL C:\\GAME" + std::to_string(i) + ".BAT"; break;
        }
        s += "\r\n";
    }
    return s;
}

// A child process in a session of its own, killed with its group at the end.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& display, const fs::path& log) {
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_ = -1;
};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool OnPath(const std::string& program) {
    return system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// xterm on a display of its own, running the program on `drive`.
class Xterm {
public:
    Xterm(const fs::path& work, const fs::path& drive) : work_(work) {
        // Xvfb picks a free display number and writes it to the descriptor given.
        const fs::path number = work / "display";
        xvfb_ = std::make_unique<Child>(
            std::vector<std::string>{"sh", "-c", "exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>'" +
                                                     number.string() + "'"},
            "", work / "xvfb.log");
        for (int i = 0; i < 250 && display_.empty(); ++i) {
            Sleep(20);
            std::ifstream in(number);
            std::string n;
            if (in >> n) display_ = ":" + n;
        }
        if (display_.empty()) return;
        std::ofstream(work / "run.sh") << "#!/bin/sh\ncd '" << drive.string() << "'\nBOOTDECK_DRIVE='" << drive.string()
                                       << "' exec '" << BOOTDECK_BINARY << "'\n";
        fs::permissions(work / "run.sh", fs::perms::owner_all);
        xterm_ = std::make_unique<Child>(
            std::vector<std::string>{"xterm", "-geometry", "80x25", "-xrm", "XTerm*allowSendEvents: true", "-xrm",
                                     "XTerm*printFileImmediate: " + (work / "shot").string(), "-xrm",
                                     "XTerm*VT100.translations: #override <Key>F20: print-immediate()", "-e",
                                     (work / "run.sh").string()},
            display_, work / "xterm.log");
        for (int i = 0; i < 250 && window_.empty(); ++i) {
            Sleep(20);
            window_ = Run("xdotool search --class xterm | head -n 1");
        }
    }

    bool ready() const { return !window_.empty(); }
    std::string log() const {
        std::ifstream in(work_ / "xterm.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Keys by X name, one after the other.
    void keys(const std::vector<std::string>& names) {
        for (const std::string& k : names) {
            Run("xdotool key --window " + window_ + " " + k);
            Sleep(k == "Escape" ? 150 : 40);   // a frame a key
        }
    }

    // The screen's rows, once two readings 100 ms apart agree.
    std::vector<std::string> screen() {
        std::vector<std::string> last;
        for (int i = 0; i < 50; ++i) {
            std::vector<std::string> now = print();
            if (!now.empty() && now == last) return now;
            last = std::move(now);
            Sleep(100);
        }
        return last;
    }

private:
    fs::path work_;
    std::string display_, window_;
    std::unique_ptr<Child> xvfb_, xterm_;

    std::string Run(const std::string& command) const {
        std::string out;
        FILE* p = popen(("DISPLAY=" + display_ + " " + command + " 2>/dev/null").c_str(), "r");
        if (!p) return out;
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    std::vector<std::string> print() {
        for (const auto& e : fs::directory_iterator(work_))
            if (e.path().filename().string().starts_with("shot")) fs::remove(e.path());
        Run("xdotool key --window " + window_ + " F20");
        for (int i = 0; i < 100; ++i) {
            Sleep(20);
            for (const auto& e : fs::directory_iterator(work_)) {
                if (!e.path().filename().string().starts_with("shot")) continue;
                std::ifstream in(e.path());
                std::vector<std::string> rows;
                for (std::string line; std::getline(in, line);) rows.push_back(line);
                if (rows.size() >= 25) {
                    rows.resize(25);
                    return rows;
                }
            }
        }
        return {};
    }
};

// Rows without the blanks at their ends (xterm prints those of cells
// never written as nothing).
std::vector<std::string> Trimmed(std::vector<std::string> rows) {
    for (std::string& r : rows)
        while (!r.empty() && r.back() == ' ') r.pop_back();
    return rows;
}

std::string Show(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
}

}  // namespace

TEST(RealXterm, ShowsTheCellsTmuxShows) {
    for (const char* p : {"Xvfb", "xterm", "xdotool"})
        if (!OnPath(p)) GTEST_SKIP() << p << " is not installed";
    TempDir work, tmuxDrive, xtermDrive;
    for (const TempDir* d : {&tmuxDrive, &xtermDrive}) {
        d->write("AUTOEXEC.BAT", VariedBatch());
        d->write("CONFIG.SYS", "FILES=30\r\n");
    }
    Xterm x(work.path(), xtermDrive.path());
    ASSERT_TRUE(x.ready()) << x.log();
    TmuxSession::Options o;
    o.drive = tmuxDrive.path();
    TmuxSession t(o);
    ASSERT_TRUE(t.waitForText("Quit")) << t.dump();
    ASSERT_TRUE(x.screen().size() == 25);

    // Each step: X key names, and the same keys by tmux's names.
    struct Step {
        std::vector<std::string> x, tmux;
    };
    auto many = [](int n, const std::string& k) { return std::vector<std::string>(static_cast<size_t>(n), k); };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> typed = {"X", "Y", "Z", "Q", "W", "E"};
    const std::vector<Step> editing = {
        {{"a", "Return"}, {"a", "Enter"}},
        {{"B", "e", "n", "c", "h", "Return"}, {"B", "e", "n", "c", "h", "Enter"}},
        {many(40, "Down"), many(40, "Down")},                          // scrolls down
        {join({"Up", "Up", "Up", "End"}, typed), join({"Up", "Up", "Up", "End"}, typed)},   // a wide line
        {many(30, "Up"), many(30, "Up")},                              // scrolls up
        {join({"End"}, typed), join({"End"}, typed)},   // another
        // The view jumps to wide lines' ends and back.
        {{"End", "Home", "Down", "End", "Down", "Down", "Home", "Up", "End"},
         {"End", "Home", "Down", "End", "Down", "Down", "Home", "Up", "End"}},
        {{"BackSpace", "BackSpace", "Home"}, {"BSpace", "BSpace", "Home"}},
        {{"Next", "Next", "Prior", "Down"}, {"NPage", "NPage", "PPage", "Down"}},
    };
    // The screens are compared after every step.
    auto run = [&](const std::vector<Step>& steps, const std::string& where, const std::string& mark) {
        std::vector<std::string> shown;
        for (size_t n = 0; n < steps.size(); ++n) {
            x.keys(steps[n].x);
            for (const std::string& k : steps[n].tmux) {
                t.keys({k});
                Sleep(40);
            }
            shown = Trimmed(x.screen());
            ASSERT_EQ(shown.size(), 25u) << where;
            const bool same = t.waitUntil([&] { return Trimmed(t.screen()) == shown; }, 5);
            EXPECT_TRUE(same) << where << ", step " << n << "\nxterm:\n" << Show(shown) << "tmux:\n" << t.dump();
        }
        EXPECT_NE(Show(shown).find(mark), std::string::npos) << where << "\n" << Show(shown);
    };
    run(editing, "the editor", "Row 32 Col");
    // Out of both editors unsaved, into the pick list and down it.
    run({{{"Escape"}, {"Escape"}}, {{"Escape"}, {"Escape"}}, {{"e", "Return"}, {"e", "Enter"}},
         {{"Down", "Down", "Up"}, {"Down", "Down", "Up"}}},
        "the pick list", "DEFAULT SYSTEM CONFIGURATION");
}
