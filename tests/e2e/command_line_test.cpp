// The command line on the real program: no terminal, the drive option, the
// output streams and statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/e2e/tmux_session.h"
#include "tests/support/seconds.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::RunWithoutTerminal;
using e2e::TmuxSession;

namespace {

const std::string kAutoexec = "PROMPT $P$G\r\n";
const std::string kConfigSys = "FILES=30\r\n";

// A drive folder with the root pair, inside a folder that holds nothing else.
struct Folders {
    TempDir tmp;
    fs::path drive = tmp.path() / "c";
    fs::path other = tmp.path() / "other";
    Folders() {
        tmp.write("c/AUTOEXEC.BAT", kAutoexec);
        tmp.write("c/CONFIG.SYS", kConfigSys);
        fs::create_directory(other);
    }
};

}  // namespace

TEST(CommandLineProgram, DriveOptionWinsAndTheCurrentDirectoryMayLieOutside) {
    Folders f;
    TempDir elsewhere;
    elsewhere.write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    elsewhere.write("CONFIG.SYS", "");
    elsewhere.write("B_CONFIG.DAT", "ELSEWHERE" + std::string(31, ' ') + "\x01" + std::string(1, '\0'));
    // --drive over BOOTDECK_DRIVE, run from a folder outside both.
    auto r = RunWithoutTerminal({"--drive", f.drive.string(), "list"}, {{"BOOTDECK_DRIVE", elsewhere.path().string()}},
                                f.other);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  1 * DEFAULT SYSTEM CONFIGURATION\n");
    EXPECT_EQ(r.err, "");
    r = RunWithoutTerminal({"list"}, {{"BOOTDECK_DRIVE", elsewhere.path().string()}}, f.other);
    EXPECT_EQ(r.out, "  1   ELSEWHERE\n");
    // A drive that is no folder is a bad start-up.
    r = RunWithoutTerminal({"--drive", (f.tmp.path() / "missing").string(), "list"}, {}, f.other);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--drive"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not an existing folder"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(f.drive / "B_CONFIG.DAT"));
}

TEST(CommandLineProgram, RefusalsGoToStandardErrorWithStatus1) {
    Folders f;
    auto r = RunWithoutTerminal({"--drive", f.drive.string(), "show", "2"}, {}, f.other);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "boot-deck: no configuration 2 (there are 1)\n");
    r = RunWithoutTerminal({"--drive", f.drive.string(), "show", "1", "--raw"}, {}, f.other);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "==> AUTOEXEC.BAT <==\n" + kAutoexec + "==> CONFIG.SYS <==\n" + kConfigSys);
}

TEST(CommandLineProgram, ReadersShareTheDriveAndGiveWayToAWriter) {
    Folders f;
    const int fd = ::open(f.drive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);   // another reader
    auto r = RunWithoutTerminal({"--drive", f.drive.string(), "list"}, {}, f.other);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);   // a write that goes on: waited for, a bounded time
    const double start = Now();
    r = RunWithoutTerminal({"--drive", f.drive.string(), "list"}, {}, f.other, 30);
    EXPECT_GE(Now() - start, 4.5);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("boot-deck: the drive is in use", 0), 0u) << r.err;
    ::close(fd);
}

TEST(CommandLineProgram, SelectRestartsAsTheFullScreenDoes) {
    Folders f;
    // Without a restart command: installed, the message, status 3.
    auto r = RunWithoutTerminal({"--drive", f.drive.string(), "select", "1", "--restart"}, {}, f.other);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out,
              "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 1: DEFAULT SYSTEM CONFIGURATION\n"
              "The chosen configuration is installed: restart the machine to start with it.\n");
    EXPECT_EQ(r.err, "");
    // With one: it runs in the folder the command was started from, after
    // what was replaced has been said; its status is the command's.
    r = RunWithoutTerminal({"--drive", f.drive.string(), "select", "1", "--restart"},
                           {{"BOOTDECK_RESTART", "pwd; exit 7"}}, f.other);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 1: DEFAULT SYSTEM CONFIGURATION\n" +
                         fs::canonical(f.other).string() + "\n");
    // The drive is free for the restart command (an emulator's start script
    // may read it).
    r = RunWithoutTerminal({"--drive", f.drive.string(), "select", "1", "--restart"},
                           {{"BOOTDECK_RESTART", std::string("'") + BOOTDECK_BINARY + "' --drive '" + f.drive.string() +
                                                     "' select 1"}},
                           f.other);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 1: DEFAULT SYSTEM CONFIGURATION\n"
                     "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 1: DEFAULT SYSTEM CONFIGURATION\n");
    // Without --restart the command is not run.
    r = RunWithoutTerminal({"--drive", f.drive.string(), "select", "1"}, {{"BOOTDECK_RESTART", "exit 7"}}, f.other);
    EXPECT_EQ(r.status, 0);
}

TEST(CommandLineProgram, SelectIsRefusedWhileTheFullScreenRunsOnTheDrive) {
    Folders f;
    f.tmp.write("c/B_CONFIG.DAT", "DEFAULT SYSTEM CONFIGURATION" + std::string(12, ' ') + "\x01" + std::string(1, '\0') +
                                      "Other" + std::string(35, ' ') + "\x02" + std::string(1, '\0'));
    f.tmp.write("c/B_AUTO2.BAT", "REM other\r\n");
    f.tmp.write("c/B_CONF2.SYS", "REM other\r\n");
    TmuxSession::Options o;
    o.drive = f.drive;
    TmuxSession s(o);
    ASSERT_TRUE(s.waitForRow(25, "Quit program")) << s.dump();
    auto r = RunWithoutTerminal({"--drive", f.drive.string(), "select", "2"}, {}, f.other);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("boot-deck: the drive is in use", 0), 0u) << r.err;
    EXPECT_EQ(f.tmp.read("c/AUTOEXEC.BAT"), kAutoexec);
    EXPECT_EQ(f.tmp.read("c/CONFIG.SYS"), kConfigSys);
    // Once the full screen has ended, the drive is free.
    s.keys({"Escape"});
    EXPECT_EQ(s.waitForExit(10), 0) << s.dump();
    r = RunWithoutTerminal({"--drive", f.drive.string(), "select", "2"}, {}, f.other);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.tmp.read("c/AUTOEXEC.BAT"), "REM other\r\n");
}

// add from process substitutions (pipes) works; a FIFO nobody writes to is
// given up after five silent seconds, with nothing written.
TEST(CommandLineProgram, AddReadsPipesAndGivesUpASilentFifo) {
    Folders f;
    const std::string add = "exec " + std::string(BOOTDECK_BINARY) + " --drive \"$0\" add --title PIPED";
    auto r = e2e::RunProcess({"bash", "-c", add + " --autoexec <(sleep 0.3; printf 'ECHO piped\\n') --config <(printf 'FILES=9\\n')",
                              f.drive.string()},
                             {}, f.other);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "added configuration 2: PIPED\n");
    EXPECT_NE(f.tmp.read("c/B_AUTO2.bat").find("\r\nECHO piped\r\n"), std::string::npos);

    const fs::path fifo = f.other / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = RunWithoutTerminal({"--drive", f.drive.string(), "add", "--title", "F", "--autoexec", fifo.string(), "--config",
                            fifo.string()},
                           {}, f.other, 15);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(fifo.string() + ": not a regular file, and nothing came from it for 5 s"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(f.drive / "B_AUTO3.bat"));
}
