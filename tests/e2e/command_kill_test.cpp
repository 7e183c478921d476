// Commands that change several files, killed (SIGKILL) at random moments of
// their run on a folder and on a FAT16 image: after the next start (a `list`,
// which finishes what it finds half done) every file of the drive, the
// catalogue with them, is as it was before the command or as the command
// leaves it, all of them the one or all the other; no temporary file stays
// once a start that holds the drive alone has run. A select killed the same
// way leaves the old root pair or the new one, never one of each.
//
// BOOTDECK_COMMAND_KILLS sets the kills per drive (default 24); for the
// long run: BOOTDECK_COMMAND_KILLS=300 build/e2e_tests --gtest_filter='CommandKilled.*'
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/catalog_record.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/seconds.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

// Configurations 1 to `count`, each file `lines` lines long, with the
// program's own header lines from 2 on.
Files Drive(int count, int lines) {
    auto body = [&](char c, int n) {
        std::string s;
        for (int i = 0; i < lines; ++i) s += "REM " + std::to_string(n) + " " + std::string(60, static_cast<char>(c + i % 20)) + "\r\n";
        return s;
    };
    Files f = {{"AUTOEXEC.BAT", body('a', 1)}, {"CONFIG.SYS", body('A', 1)}};
    std::string cat;
    for (int n = 1; n <= count; ++n) {
        const std::string t = n == 1 ? "DEFAULT SYSTEM CONFIGURATION" : "C" + std::to_string(n);
        cat += Record(t, n);
        const std::string num = std::to_string(n);
        if (n == 1) {
            f["B_AUTO1.BAT"] = f["AUTOEXEC.BAT"];
            f["B_CONF1.SYS"] = f["CONFIG.SYS"];
            continue;
        }
        f["B_AUTO" + num + ".BAT"] = "@ECHO OFF\r\nREM  Autoexec.bat :  " + num + " - " + Padded(t) + "\r\nREM " +
                                    std::string(72, '*') + "\r\n" + body('a', n) + "\r\n\x1A";
        f["B_CONF" + num + ".SYS"] = "\r\nREM   Config.sys :  " + num + " - " + Padded(t) + "\r\n" + body('A', n) + "\r\n\x1A";
    }
    f["B_CONFIG.DAT"] = cat;
    return f;
}

// A drive of either kind, made from files and read back whole.
struct Target {
    virtual ~Target() = default;
    virtual void make(const Files& files) = 0;
    virtual std::string drive() const = 0;
    virtual Files read() const = 0;
};

struct FolderTarget : Target {
    TempDir dir;
    void make(const Files& files) override {
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        for (const auto& [name, bytes] : files) dir.write(name, bytes);
    }
    std::string drive() const override { return dir.path().string(); }
    Files read() const override {
        Files out;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            std::string name = e.path().filename().string();
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out[name] = dir.read(e.path().filename().string());
        }
        return out;
    }
};

// A FAT16 image made once from the files and copied for each run.
struct ImageTarget : Target {
    TempDir dir;
    FatImageFile image{dir.path() / "c.img", FatKinds()[1], static_cast<uint64_t>(FatKinds()[1].startSector) * 512};
    fs::path master = dir.path() / "master.img";
    void make(const Files& files) override {
        if (!fs::exists(master)) {
            FatImageFile m = MakeFatImage(master, FatKinds()[1]);
            for (const auto& [name, bytes] : files) m.put(name, bytes);
        }
        fs::copy_file(master, image.path, fs::copy_options::overwrite_existing);
    }
    std::string drive() const override { return image.path.string(); }
    Files read() const override {
        Files out;
        for (const std::string& name : image.names()) out[name] = image.type(name);
        return out;
    }
};

// The command on the drive, killed after `delay` seconds (if it still runs):
// whether it was killed.
bool RunAndKill(const std::string& drive, const std::vector<std::string>& args, double delay) {
    std::vector<std::string> all = {BOOTDECK_BINARY, "--drive", drive};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const double until = Now() + delay;
    int status = 0;
    while (Now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) return false;   // ended first
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // The whole process group, the mtools it runs on an image too, as a
    // power loss would.
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    // Until the rest of the group is gone and has let go of the drive (an
    // mtools child, in a group of its own, runs to its end holding it).
    for (int i = 0; i < 5000 && kill(-pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(e2e::WaitForDriveLock(drive));
    return WIFSIGNALED(status);
}

struct Case {
    const char* what;
    std::vector<std::string> args;
};

void KillCommands(Target& target, int count, int lines, int kills) {
    const Files before = Drive(count, lines);
    const Case cases[] = {
        {"remove 2", {"remove", "2"}},
        {"move 1 to the end", {"move", "1", std::to_string(count)}},
        {"copy", {"copy", "3", "--title", "Variant"}},
        {"rename", {"rename", "2", "--title", "Renamed"}},
    };
    std::mt19937 rng(20261225);
    int killed = 0, oldStates = 0, newStates = 0, temps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state after, and how long a whole run takes.
        target.make(before);
        double t = Now();
        ASSERT_FALSE(RunAndKill(target.drive(), c.args, 30));
        const double length = Now() - t;
        const Files after = target.read();
        ASSERT_NE(after, before);
        for (int k = 0; k < kills / 4; ++k) {
            SCOPED_TRACE("kill " + std::to_string(k));
            target.make(before);
            killed += RunAndKill(target.drive(), c.args, std::uniform_real_distribution<double>(0, length)(rng));
            const auto next = e2e::RunWithoutTerminal({"--drive", target.drive(), "list"}, {}, fs::temp_directory_path());
            ASSERT_EQ(next.status, 0) << next.err;
            // On an image, staging that the kill cut short waits for a start
            // that holds the drive alone (list shares it): a refused command,
            // which writes nothing else. On a folder list removes it.
            for (const auto& [name, bytes] : target.read())
                temps += name.rfind(".BOOTDECK-", 0) == 0 || name.rfind("BD~", 0) == 0;
            const auto alone = e2e::RunWithoutTerminal({"--drive", target.drive(), "remove", "1"}, {},
                                                       fs::temp_directory_path());
            ASSERT_EQ(alone.status, 1) << alone.err;
            const Files now = target.read();
            for (const auto& [name, bytes] : now)
                EXPECT_TRUE(name.rfind(".BOOTDECK-", 0) != 0 && name.rfind("BD~", 0) != 0) << "left behind: " << name;
            if (now == before) {
                ++oldStates;
            } else {
                ++newStates;
                EXPECT_TRUE(now == after) << "neither the state before nor after";
                if (now != after)
                    for (const auto& [name, bytes] : now)
                        if (!after.count(name) || after.at(name) != bytes) ADD_FAILURE() << "  differs: " << name << " (" << bytes.size() << " bytes, "
                                      << (before.count(name) && before.at(name) == bytes ? "as before" : "neither") << ")";
            }
        }
        std::printf("  %s: a whole run %.0f ms\n", c.what, length * 1e3);
    }
    std::printf("killed commands: %d runs, %d of them killed; the next start found %d before, %d after "
                "(%d temporary files left for a start that writes)\n",
                kills / 4 * 4, killed, oldStates, newStates, temps);
}

// `select 2` killed at random moments on a root with or without CONFIG.SYS:
// after the next start (a `list`), read file by file, the root pair is the
// old one or configuration 2's, never one of each, and no journal or
// temporary file stays.
void KillSelect(Target& target, bool rootConfig, int kills) {
    Files before = Drive(3, 200);
    if (!rootConfig) {
        before.erase("CONFIG.SYS");
        before.erase("B_CONF1.SYS");
    }
    target.make(before);
    double t = Now();
    ASSERT_FALSE(RunAndKill(target.drive(), {"select", "2"}, 30));
    const double length = Now() - t;
    const Files after = target.read();
    ASSERT_EQ(after.at("AUTOEXEC.BAT"), before.at("B_AUTO2.BAT"));
    ASSERT_EQ(after.at("CONFIG.SYS"), before.at("B_CONF2.SYS"));
    auto pair = [](const Files& f) {
        return std::pair{f.count("AUTOEXEC.BAT") ? f.at("AUTOEXEC.BAT") : "<none>",
                         f.count("CONFIG.SYS") ? f.at("CONFIG.SYS") : "<none>"};
    };
    std::mt19937 rng(rootConfig ? 20270104 : 20270105);
    int killed = 0, oldPairs = 0, newPairs = 0;
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE("kill " + std::to_string(k));
        target.make(before);
        killed += RunAndKill(target.drive(), {"select", "2"}, std::uniform_real_distribution<double>(0, length)(rng));
        const auto next = e2e::RunWithoutTerminal({"--drive", target.drive(), "list"}, {}, fs::temp_directory_path());
        ASSERT_EQ(next.status, 0) << next.err;
        const Files now = target.read();
        for (const auto& [name, bytes] : now)
            EXPECT_TRUE(name.rfind(".BOOTDECK-", 0) != 0 && name != "B_CONFIG.JNL") << "left behind: " << name;
        if (pair(now) == pair(before)) ++oldPairs;
        else if (pair(now) == pair(after)) ++newPairs;
        else ADD_FAILURE() << "AUTOEXEC.BAT " << (now.count("AUTOEXEC.BAT") ? now.at("AUTOEXEC.BAT").size() : 0)
                           << " bytes and CONFIG.SYS " << (now.count("CONFIG.SYS") ? now.at("CONFIG.SYS").size() : 0)
                           << " bytes: one of each pair";
    }
    std::printf("select killed, %s root CONFIG.SYS: %d runs (a whole one %.0f ms), %d killed; the next start "
                "found %d old pairs, %d new ones\n",
                rootConfig ? "with a" : "without a", kills, length * 1e3, killed, oldPairs, newPairs);
}

int Kills() {
    const char* v = std::getenv("BOOTDECK_COMMAND_KILLS");
    return v && *v ? std::atoi(v) : 24;
}

}  // namespace

TEST(CommandKilled, OnAFolderTheDriveIsBeforeOrAfter) {
    FolderTarget target;
    KillCommands(target, 12, 400, Kills());
}

TEST(CommandKilled, OnAFat16ImageTheDriveIsBeforeOrAfter) {
    ImageTarget target;
    KillCommands(target, 6, 30, Kills());
}

TEST(CommandKilled, OnAFolderASelectLeavesTheOldPairOrTheNew) {
    for (bool rootConfig : {true, false}) {
        SCOPED_TRACE(rootConfig ? "with CONFIG.SYS" : "without CONFIG.SYS");
        FolderTarget target;
        KillSelect(target, rootConfig, Kills());
    }
}
