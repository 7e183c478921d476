// SIGKILL at random moments of saves and installs of the real program, run
// on a pseudo-terminal: every file is as it was or as the command leaves it,
// byte for byte, and the next start leaves no temporary file behind. Half
// the kills fall close to the moments files are replaced.
//
// BOOTDECK_KILLS sets the kills per command (default 25); for the long run:
//   BOOTDECK_KILLS=300 build/e2e_tests --gtest_filter='Killed.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/catalog_record.h"
#include "tests/support/seconds.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// The program on a pseudo-terminal of 80 x 25; output is read and dropped.
class PtyProgram {
public:
    explicit PtyProgram(const fs::path& drive) {
        struct winsize ws {};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            setenv("BOOTDECK_DRIVE", drive.c_str(), 1);
            unsetenv("BOOTDECK_RESTART");
            unsetenv("NO_COLOR");
            if (chdir(drive.c_str()) != 0) _exit(126);
            execl(BOOTDECK_BINARY, BOOTDECK_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~PtyProgram() {
        if (status_ < 0 && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads output until none came for `quiet` seconds (the program waits
    // for input), at most `limit` seconds; false if it never went quiet.
    bool settle(double quiet = 0.05, double limit = 5) {
        const double until = Now() + limit;
        double last = Now();
        return drain(quiet, until, last);
    }
    // The same once the program has drawn its first screen.
    bool started(double limit = 5) {
        const double until = Now() + limit;
        char c;
        while (Now() < until) {
            struct pollfd p {master_, POLLIN, 0};
            if (poll(&p, 1, 5) > 0) {
                if (read(master_, &c, 1) == 1) break;
                return false;
            }
        }
        double last = Now();
        return drain(0.05, until, last);
    }

private:
    bool drain(double quiet, double until, double& last) {
        char buf[65536];
        while (Now() < until) {
            struct pollfd p {master_, POLLIN, 0};
            if (poll(&p, 1, 5) > 0) {
                if (read(master_, buf, sizeof buf) > 0) {
                    last = Now();
                    continue;
                }
                if (!(p.revents & POLLIN)) return true;   // hung up: the program ended
            }
            if (Now() - last >= quiet) return true;
        }
        return false;
    }

public:
    // Reads what output is there without waiting; whether there was any.
    bool pump() {
        char buf[65536];
        bool any = false;
        while (read(master_, buf, sizeof buf) > 0) any = true;
        return any;
    }
    // Bytes typed on the terminal (lost once the program has ended).
    void send(const std::string& bytes) { [[maybe_unused]] ssize_t n = write(master_, bytes.data(), bytes.size()); }
    void signal(int sig) { kill(pid_, sig); }
    // Exit status (128 + signal), draining the terminal; -1 if it did not end in time.
    int wait(double limit = 5) {
        const double until = Now() + limit;
        while (status_ < 0 && Now() < until) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            settle(0.002, 0.01);
        }
        return status_;
    }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
};

const std::string kDown = "\x1b[B", kF1 = "\x1bOP", kEsc = "\x1b";

std::string Text(char c, int lines, int width) {
    std::string s;
    for (int i = 0; i < lines; ++i) s += std::to_string(i) + " REM " + std::string(width, static_cast<char>(c + i % 7)) + "\r\n";
    return s;
}

// Configuration 1 is the machine's own pair, configuration 2 another.
Files Drive(int bigLines) {
    const std::string one = Text('a', bigLines, 70), two = Text('k', bigLines, 70);
    const std::string sys1 = Text('A', bigLines, 60), sys2 = Text('K', bigLines, 60);
    return {{"AUTOEXEC.BAT", one},
            {"CONFIG.SYS", sys1},
            {"B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("SECOND", 2)},
            {"b_auto1.bat", one},
            {"B_CONF1.SYS", sys1},
            {"B_AUTO2.bat", two},
            {"B_conf2.sys", sys2}};
}

Files Contents(const TempDir& dir) {
    Files out;
    for (const auto& e : fs::directory_iterator(dir.path())) out[e.path().filename().string()] = dir.read(e.path().filename().string());
    return out;
}

int TempFiles(const TempDir& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind(".bootdeck-", 0) == 0) ++n;
    return n;
}

// One command: the keys that lead to it, then the keys of its writes, sent
// in steps; the program is killed at a random moment after one of them.
struct Command {
    const char* name;
    int bigLines;
    std::vector<std::string> lead;     // each followed by a wait until the screen is still
    std::vector<std::string> writes;   // the steps that write files
};

// When each file of the drive was last replaced or changed (its inode, size
// or modification time), as seconds after `since`.
using Identity = std::tuple<ino_t, off_t, long, long>;

std::map<std::string, Identity> Identities(const TempDir& dir) {
    std::map<std::string, Identity> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        struct stat st {};
        if (name.rfind(".bootdeck-", 0) == 0 || ::stat(e.path().c_str(), &st) != 0) continue;
        out[name] = {st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    return out;
}

// A step of a whole run: how long it took until the program was still
// again, and the moments its files were replaced.
struct StepTiming {
    double length = 0;
    std::vector<double> replaced;
};

struct Tally {
    int kills = 0, tempsLeftByKill = 0, changedFiles = 0, unchangedFiles = 0, endedFirst = 0;
    std::map<std::string, std::pair<int, int>> newOld;   // of each file the command changes

    void print() const {
        if (endedFirst) std::printf("  %d of them came after the program had ended\n", endedFirst);
        for (const auto& [name, counts] : newOld)
            std::printf("  %s: %d new, %d old\n", name.c_str(), counts.first, counts.second);
    }
};

// Runs the command to its end without a kill: the files it leaves, and the
// timing of each write step.
Files RunWhole(const Command& c, std::vector<StepTiming>& steps) {
    TempDir dir;
    for (const auto& [name, bytes] : Drive(c.bigLines)) dir.write(name, bytes);
    PtyProgram p(dir.path());
    EXPECT_TRUE(p.started());
    for (const std::string& k : c.lead) {
        p.send(k);
        EXPECT_TRUE(p.settle());
    }
    for (const std::string& k : c.writes) {
        StepTiming step;
        auto seen = Identities(dir);
        const double t = Now();
        p.send(k);
        // Until the step wrote or drew something, and then the output and
        // the files were still for `quiet` seconds.
        const double quiet = 0.03, limit = t + 5;
        double last = t;
        bool acted = false;
        while ((!acted || Now() - last < quiet) && Now() < limit) {
            const bool output = p.pump();
            auto now = Identities(dir);
            for (const auto& [name, id] : now)
                if (!seen.count(name) || seen.at(name) != id) step.replaced.push_back(Now() - t);
            if (output || now != seen) {
                last = Now();
                acted = true;
            }
            seen = std::move(now);
            // Polled gently: a busy watch would slow the program it times.
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        EXPECT_LT(Now(), limit) << c.name << ": the program never went still";
        step.length = std::max(last - t, 0.002);
        steps.push_back(step);
    }
    p.send(kEsc);
    p.wait();
    return Contents(dir);
}

// SIGKILL leaves the temporary file of a write for the next start to remove;
// a signal the program handles removes it itself.
void KillRandomly(const Command& c, int kills, Tally& tally, std::vector<int> signals = {SIGKILL}) {
    // Timed in three whole runs: of each step the timing of median length.
    std::vector<std::vector<StepTiming>> runs(3);
    const Files before = Drive(c.bigLines);
    const Files after = RunWhole(c, runs[0]);
    ASSERT_TRUE(before != after) << c.name << ": the command wrote nothing";
    for (size_t r = 1; r < runs.size(); ++r) ASSERT_TRUE(RunWhole(c, runs[r]) == after);
    std::vector<StepTiming> steps;
    for (size_t i = 0; i < c.writes.size(); ++i) {
        std::vector<StepTiming> of;
        for (const auto& run : runs) of.push_back(run.at(i));
        std::sort(of.begin(), of.end(), [](const StepTiming& a, const StepTiming& b) { return a.length < b.length; });
        steps.push_back(of[of.size() / 2]);
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        std::printf("%s, step %zu: %.1f ms, files replaced at", c.name, i + 1, steps[i].length * 1e3);
        for (double t : steps[i].replaced) std::printf(" %.1f", t * 1e3);
        std::printf(" ms\n");
    }
    std::mt19937 rng(20261222);
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE(std::string(c.name) + ", kill " + std::to_string(k));
        TempDir dir;
        for (const auto& [name, bytes] : before) dir.write(name, bytes);
        {
            PtyProgram p(dir.path());
            ASSERT_TRUE(p.started());
            for (const std::string& key : c.lead) {
                p.send(key);
                ASSERT_TRUE(p.settle());
            }
            const size_t last = rng() % c.writes.size();
            for (size_t i = 0; i < last; ++i) {
                p.send(c.writes[i]);
                ASSERT_TRUE(p.settle(0.03));
            }
            // Every other kill anywhere between the key and the end of the
            // step's work, the others close to a moment a file was replaced,
            // which a spread over the whole step seldom hits.
            // What follows the last replacement is drawing and the program's
            // end, where a kill finds it gone: the step is cut short there.
            const StepTiming& step = steps[last];
            const double spread = std::max(0.1 * step.length, 0.001);
            const double end =
                step.replaced.empty() ? step.length : std::min(step.length, step.replaced.back() + spread);
            double delay = std::uniform_real_distribution<double>(0, end)(rng);
            if (k % 2 == 1 && !step.replaced.empty()) {
                const double moment = step.replaced[rng() % step.replaced.size()];
                delay = std::clamp(moment + std::uniform_real_distribution<double>(-spread, spread)(rng), 0.0, end);
            }
            p.send(c.writes[last]);
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            const int sig = signals[static_cast<size_t>(k) % signals.size()];
            p.signal(sig);
            const int status = p.wait();
            // A signal that came after the install's end finds the program
            // gone (a kill near the end may come just too late), the files new.
            if (status == 3) {
                ++tally.endedFirst;
                EXPECT_TRUE(Contents(dir) == after) << "the install ended, its files not all new";
            } else {
                ASSERT_EQ(status, 128 + sig);
            }
            if (sig != SIGKILL) {
                EXPECT_EQ(TempFiles(dir), 0) << "a temporary file after signal " << sig;
            }
        }
        ++tally.kills;
        tally.tempsLeftByKill += TempFiles(dir);
        Files now = Contents(dir);
        for (auto it = now.begin(); it != now.end();) {
            if (it->first.rfind(".bootdeck-", 0) == 0) it = now.erase(it);
            else ++it;
        }
        for (const auto& [name, bytes] : now) {
            const bool old = before.count(name) && before.at(name) == bytes;
            const bool fresh = after.count(name) && after.at(name) == bytes;
            EXPECT_TRUE(old || fresh) << name << " is neither the old nor the new file (" << bytes.size() << " bytes)";
            if (before.count(name) && after.count(name) && before.at(name) != after.at(name)) {
                ++(fresh ? tally.changedFiles : tally.unchangedFiles);
                ++(fresh ? tally.newOld[name].first : tally.newOld[name].second);
            }
        }
        for (const auto& [name, bytes] : before)
            if (!now.count(name)) {
                EXPECT_EQ(after.count(name), 0u) << name << " is gone";
            }

        // The next start clears what the killed one left, and quits normally.
        PtyProgram again(dir.path());
        ASSERT_TRUE(again.started());
        EXPECT_EQ(TempFiles(dir), 0) << "a temporary file after the next start";
        again.send(kEsc);
        EXPECT_EQ(again.wait(), 0);
    }
}

int Kills() {
    const char* v = std::getenv("BOOTDECK_KILLS");
    return v && *v ? std::atoi(v) : 25;
}

// Select, configuration 2 (a pair of 1 MB files), the install.
const Command kInstall{"install", 15000, {"s", "\r", kDown}, {"\r"}};

}  // namespace

TEST(Killed, MidInstallEveryRootFileIsOldOrNew) {
    Tally t;
    KillRandomly(kInstall, Kills(), t);
    std::printf("killed during installs: %d kills, %d temporary files left by them (removed at the next start), "
                "%d root files found new, %d old\n",
                t.kills, t.tempsLeftByKill, t.changedFiles, t.unchangedFiles);
    t.print();
}

TEST(Killed, SigtermOrSighupMidInstallLeavesNoTemporaryFile) {
    Tally t;
    KillRandomly(kInstall, Kills(), t, {SIGTERM, SIGHUP});
    std::printf("SIGTERM and SIGHUP during installs: %d signals, %d root files found new, %d old\n", t.kills,
                t.changedFiles, t.unchangedFiles);
    t.print();
}

TEST(Killed, MidSaveEveryConfigurationFileIsOldOrNew) {
    // Edit configuration 2: the title kept, then both files changed and saved.
    const Command edit{"save", 140, {"e", "\r", kDown, "\r", "\r"}, {"X" + kF1, "Y" + kF1}};
    Tally t;
    KillRandomly(edit, Kills(), t);
    std::printf("killed during saves: %d kills, %d temporary files left by them (removed at the next start), "
                "%d edited files found new, %d old\n",
                t.kills, t.tempsLeftByKill, t.changedFiles, t.unchangedFiles);
    t.print();
}
