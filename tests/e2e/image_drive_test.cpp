// The program on a FAT disk image, in a real terminal and from the command
// line: mtools and fsck.fat read back what it wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using e2e::TmuxSession;

namespace {

const std::string kAutoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
const std::string kConfigSys = "FILES=30\r\n";

}  // namespace

// Add a configuration, select it, and the restart command (an emulator in
// real use) finds the new start-up files on the image.
TEST(ImageInTerminal, AddSelectAndTheRestartCommandReadsTheImage) {
    for (const FatKind& kind : FatKinds()) {
        SCOPED_TRACE(kind.label);
        TempDir tmp;
        FatImageFile image = MakeFatImage(tmp.path() / "dos.img", kind);
        image.put("AUTOEXEC.BAT", kAutoexec);
        image.put("CONFIG.SYS", kConfigSys);
        const std::string drive = image.path.string() + (kind.startSector ? "@1" : "");

        TmuxSession::Options o;
        o.drive = drive;
        o.cwd = tmp.path();
        o.env = {{"BOOTDECK_RESTART", "mtype -i " + image.at() + " ::AUTOEXEC.BAT > booted.txt"}};
        TmuxSession s(o);
        ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
        s.keys({"a", "Enter"});
        ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
        s.type("On the image");
        s.keys({"Enter"});
        ASSERT_TRUE(s.waitForText("FILE=B_AUTO2.bat")) << s.dump();
        s.type("REM added");
        s.keys({"F1"});
        ASSERT_TRUE(s.waitForText("FILE=B_conf2.sys")) << s.dump();
        s.keys({"F1"});
        ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
        s.keys({"s", "Enter"});
        ASSERT_TRUE(s.waitForText("On the image")) << s.dump();
        s.keys({"Down", "Enter"});
        EXPECT_EQ(s.waitForExit(10), 0) << s.dump();

        const std::string batch = image.type("B_AUTO2.BAT");
        EXPECT_NE(batch.find("REM added"), std::string::npos) << batch;
        EXPECT_EQ(image.type("AUTOEXEC.BAT"), batch);
        EXPECT_EQ(image.type("CONFIG.SYS"), image.type("B_CONF2.SYS"));
        EXPECT_EQ(image.type("B_AUTO1.BAT"), kAutoexec);
        EXPECT_EQ(tmp.read("booted.txt"), batch);
        EXPECT_EQ(image.fsck(), "");
    }
}

// An image with a root pair, and a new pair on the host for `add`, for the
// one-line commands run on partition 1.
struct CommandLineImage {
    TempDir tmp;
    FatImageFile image;
    std::string drive;

    explicit CommandLineImage(const FatKind& kind)
        : image(MakeFatImage(tmp.path() / "dos.img", kind)), drive(image.path.string() + "@1") {
        image.put("AUTOEXEC.BAT", kAutoexec);
        image.put("CONFIG.SYS", kConfigSys);
        tmp.write("new.bat", "REM new\r\n");
        tmp.write("new.sys", "FILES=40\r\n");
    }
    auto run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--drive", drive};
        all.insert(all.end(), args.begin(), args.end());
        return e2e::RunWithoutTerminal(all, {}, tmp.path());
    }
};

TEST(ImageCommandLine, ListSelectAndAddWorkOnAnImage) {
    CommandLineImage f(FatKinds()[2]);
    auto& [tmp, image, drive] = f;
    auto run = [&](const std::vector<std::string>& args) { return f.run(args); };
    auto added = run({"add", "--title", "From the host", "--autoexec", "new.bat", "--config", "new.sys"});
    EXPECT_EQ(added.status, 0) << added.err;
    auto selected = run({"select", "2"});
    EXPECT_EQ(selected.status, 0) << selected.err;
    auto list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("2 * From the host"), std::string::npos) << list.out;
    EXPECT_EQ(image.type("AUTOEXEC.BAT"), image.type("B_AUTO2.BAT"));
    EXPECT_NE(image.type("AUTOEXEC.BAT").find("REM new\r\n"), std::string::npos);
    EXPECT_EQ(image.fsck(), "");
}

// Select from the command line, killed with SIGKILL after a growing delay:
// the mtools process it left runs to its end, holding the drive lock, and
// the root files are then the old or the new ones on a clean image; the
// next run finishes or drops what the killed one left.
TEST(ImageKills, SelectKilledAtAnyMomentLeavesOldOrNewFiles) {
    CommandLineImage f(FatKinds()[1]);
    auto& [tmp, image, drive] = f;
    auto run = [&](const std::vector<std::string>& args) { return f.run(args); };
    ASSERT_EQ(run({"add", "--title", "New", "--autoexec", "new.bat", "--config", "new.sys"}).status, 0);
    const std::string oldBatch = image.type("AUTOEXEC.BAT"), oldDriver = image.type("CONFIG.SYS");
    const std::string newBatch = image.type("B_AUTO2.BAT"), newDriver = image.type("B_CONF2.SYS");
    ASSERT_NE(oldBatch, newBatch);
    auto waitForLock = [&] {
        for (int i = 0; i < 400; ++i) {
            int fd = ::open(image.path.c_str(), O_RDONLY | O_CLOEXEC);
            bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            if (free) return true;
            ::usleep(5000);
        }
        return false;
    };

    std::string binary = BOOTDECK_BINARY, driveArg = drive;
    char* argv[] = {binary.data(), const_cast<char*>("--drive"), driveArg.data(), const_cast<char*>("select"),
                    const_cast<char*>("2"), nullptr};
    int sawNew = 0, leftovers = 0, kills = 0;
    // Growing delays, on until some kills came after the copies (a slow machine needs longer).
    for (int delay = 0; delay <= 1000 && (delay <= 60 || sawNew < 2); delay += 4) {
        ++kills;
        SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ::usleep(static_cast<useconds_t>(delay) * 1000);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(waitForLock());
        const std::string batch = image.type("AUTOEXEC.BAT"), driver = image.type("CONFIG.SYS");
        EXPECT_TRUE(batch == oldBatch || batch == newBatch) << batch;
        EXPECT_TRUE(driver == oldDriver || driver == newDriver) << driver;
        sawNew += batch == newBatch;
        for (const auto& name : image.names()) leftovers += name.rfind("BD~", 0) == 0;
        EXPECT_EQ(image.fsck(), "");
        // The next run puts configuration 1 back; nothing of the killed one is left.
        EXPECT_EQ(run({"select", "1"}).status, 0);
        for (const auto& name : image.names()) EXPECT_EQ(name.rfind("BD~", 0), std::string::npos) << name;
        EXPECT_EQ(image.type("AUTOEXEC.BAT"), oldBatch);
    }
    EXPECT_GT(sawNew, 0);
    std::printf("[ kills    ] %d kills: %d after the new files, %d temporary files finished by the next run\n",
                kills, sawNew, leftovers);
}

// With standard input and output closed, the commands work on an image
// (add on an empty one used to wait for ever on an mtools child reading
// what it took for its input).
TEST(ImageCommandLine, ClosedStandardDescriptorsChangeNothing) {
    TempDir tmp;
    FatImageFile image = MakeFatImage(tmp.path() / "dos.img", FatKinds()[1]);
    tmp.write("new.bat", "REM new\r\n");
    tmp.write("new.sys", "FILES=40\r\n");
    // Each command in a group of its own, so that the shell's own stderr stays open.
    auto run = [&](const std::string& args, const std::string& closing) {
        int status = -1;
        std::string out = Sh("cd " + Quote(tmp.path().string()) + " && (timeout 30 " + BOOTDECK_BINARY + " --drive " +
                                 Quote(image.path.string() + "@1") + " " + args + " " + closing + ")",
                             &status);
        EXPECT_EQ(status, 0) << args << " " << closing << ": " << out;
        return out;
    };
    run("add --title One --autoexec new.bat --config new.sys", ">&-");
    run("add --title Two --autoexec new.bat --config new.sys", "<&- >&- 2>&-");
    run("select 3", "<&- >&-");
    std::string listed = run("list", "<&-");
    EXPECT_NE(listed.find("3 * Two"), std::string::npos) << listed;
    EXPECT_EQ(image.type("AUTOEXEC.BAT"), image.type("B_AUTO3.BAT"));
    EXPECT_NE(image.type("AUTOEXEC.BAT").find("REM new\r\n"), std::string::npos) << image.m("mdir", "::");
    EXPECT_EQ(image.fsck(), "");
}

namespace {

// The whole image file, to see that nothing wrote to it.
std::string Bytes(const fs::path& p) { return ReadHostFile(p); }

// Points `link` at `target` in one step (a new link renamed over it).
void PointLink(const fs::path& link, const fs::path& target) {
    fs::path temp = link.string() + ".new";
    fs::remove(temp);
    fs::create_symlink(target, temp);
    fs::rename(temp, link);
}

}  // namespace

// "@@" in the image's file name or in a folder on the way: mtools is never
// given the path, so nothing lands in a file named by the part before it.
TEST(ImagePaths, AtSignsInThePathReachTheFileNamed) {
    for (const char* weird : {"x@@0.img", "d@@2/c.img"}) {
        SCOPED_TRACE(weird);
        TempDir tmp;
        FatImageFile image = MakeFatImage(tmp.path() / "plain.img", FatKinds()[0]);
        image.put("AUTOEXEC.BAT", kAutoexec);
        image.put("CONFIG.SYS", kConfigSys);
        tmp.write("new.bat", "REM new\r\n");
        tmp.write("new.sys", "FILES=40\r\n");
        const fs::path at = tmp.path() / weird;
        fs::create_directories(at.parent_path());
        fs::rename(image.path, at);
        auto added = e2e::RunWithoutTerminal(
            {"--drive", at.string(), "add", "--title", "At signs", "--autoexec", "new.bat", "--config", "new.sys"}, {},
            tmp.path());
        EXPECT_EQ(added.status, 0) << added.err;
        EXPECT_EQ(e2e::RunWithoutTerminal({"--drive", at.string(), "select", "2"}, {}, tmp.path()).status, 0);
        EXPECT_FALSE(fs::exists(tmp.path() / "x"));
        EXPECT_FALSE(fs::exists(tmp.path() / "d"));
        fs::rename(at, image.path);
        EXPECT_EQ(image.type("AUTOEXEC.BAT"), image.type("B_AUTO2.BAT"));
        EXPECT_NE(image.type("B_CONF2.SYS").find("FILES=40"), std::string::npos);
        EXPECT_EQ(image.fsck(), "");
    }
}

// A link to the image flipped between two images while `add` runs: the
// configuration lands whole in the image opened, or the add fails and
// says why; nothing is split between the two or reported added wrongly.
TEST(ImagePaths, ALinkRePointedDuringAddNeverSplitsTheConfiguration) {
    TempDir tmp;
    FatImageFile a = MakeFatImage(tmp.path() / "a.img", FatKinds()[0]);
    a.put("AUTOEXEC.BAT", kAutoexec);
    a.put("CONFIG.SYS", kConfigSys);
    FatImageFile b{tmp.path() / "b.img", a.kind, 0};
    fs::copy_file(a.path, b.path);
    tmp.write("new.bat", "REM new\r\n");
    tmp.write("new.sys", "FILES=40\r\n");
    const fs::path link = tmp.path() / "c.img";
    int added = 0, refused = 0;
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string beforeA = Bytes(a.path), beforeB = Bytes(b.path);
        PointLink(link, a.path);
        std::atomic<bool> stop{false};
        std::thread flipper([&] {
            // The first flip a few milliseconds in, then every half millisecond.
            ::usleep(static_cast<useconds_t>(1000 * (run % 20)));
            for (bool toB = true; !stop; toB = !toB) {
                PointLink(link, toB ? b.path : a.path);
                ::usleep(500);
            }
        });
        auto r = e2e::RunWithoutTerminal({"--drive", link.string(), "add", "--title", "Run " + std::to_string(run),
                                          "--autoexec", "new.bat", "--config", "new.sys"},
                                         {}, tmp.path(), 30);
        stop = true;
        flipper.join();
        const bool changedA = Bytes(a.path) != beforeA, changedB = Bytes(b.path) != beforeB;
        EXPECT_FALSE(changedA && changedB);
        if (r.status == 0) {
            ++added;
            EXPECT_TRUE(changedA || changedB);
            const FatImageFile& got = changedA ? a : b;
            auto list = e2e::RunWithoutTerminal({"--drive", got.path.string(), "list"}, {}, tmp.path());
            EXPECT_NE(list.out.find("Run " + std::to_string(run)), std::string::npos) << list.out;
        } else {
            ++refused;
            EXPECT_NE(r.err.find("no longer names the image"), std::string::npos) << r.err;
        }
        for (const FatImageFile* img : {&a, &b}) {
            EXPECT_EQ(img->fsck(), "") << img->path;
            for (const auto& name : img->names()) EXPECT_EQ(name.rfind("BD~", 0), std::string::npos) << name;
            // Every configuration listed has both of its files.
            auto list = e2e::RunWithoutTerminal({"--drive", img->path.string(), "list", "--json"}, {}, tmp.path());
            EXPECT_EQ(list.status, 0) << list.err;
        }
    }
    std::printf("[ links    ] 40 adds while the link flipped: %d added whole, %d refused\n", added, refused);
}

// The full screen on an image whose path is re-pointed (a link) or taken by
// another file (a rename) while it runs: Select writes to neither.
TEST(ImageInTerminal, AnImageWhosePathChangesIsNotWritten) {
    for (bool rename : {false, true}) {
        SCOPED_TRACE(rename ? "replaced by a rename" : "link re-pointed");
        TempDir tmp;
        FatImageFile a = MakeFatImage(tmp.path() / "a.img", FatKinds()[0]);
        a.put("AUTOEXEC.BAT", kAutoexec);
        a.put("CONFIG.SYS", kConfigSys);
        tmp.write("new.bat", "REM new\r\n");
        tmp.write("new.sys", "FILES=40\r\n");
        auto r = e2e::RunWithoutTerminal(
            {"--drive", a.path.string(), "add", "--title", "Second", "--autoexec", "new.bat", "--config", "new.sys"},
            {}, tmp.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const fs::path other = tmp.path() / "b.img", drive = tmp.path() / "c.img";
        fs::copy_file(a.path, other);
        if (rename)
            fs::copy_file(a.path, drive);
        else
            PointLink(drive, a.path);

        TmuxSession::Options o;
        o.drive = drive;
        o.cwd = tmp.path();
        TmuxSession s(o);
        ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
        const std::string opened = Bytes(rename ? drive : a.path), others = Bytes(other);
        if (rename)
            fs::rename(other, drive);
        else
            PointLink(drive, other);
        s.keys({"s", "Enter"});
        ASSERT_TRUE(s.waitForText("Second")) << s.dump();
        s.keys({"Down", "Enter"});
        s.waitForExit(10);
        EXPECT_EQ(Bytes(drive), others);
        if (!rename) {
            EXPECT_EQ(Bytes(a.path), opened);
        }
    }
}

// An emulator that opens the image without a lock (a `sleep` holding it
// open here): a command that writes is refused with its name, status 2;
// one that reads goes on, and so does a write with BOOTDECK_IGNORE_OPEN=1.
TEST(ImageCommandLine, AnImageAnotherProgramHasOpenIsRefusedForWriting) {
    CommandLineImage f(FatKinds()[0]);
    f.drive = f.image.path.string();
    ASSERT_EQ(f.run({"add", "--title", "New", "--autoexec", "new.bat", "--config", "new.sys"}).status, 0);
    FILE* holder = ::popen(("exec sleep 30 <>" + Quote(f.image.path.string()) + " & echo $!").c_str(), "r");
    ASSERT_TRUE(holder);
    int pid = 0;
    ASSERT_EQ(std::fscanf(holder, "%d", &pid), 1);
    ::pclose(holder);
    for (int i = 0; i < 500 && ReadHostFile("/proc/" + std::to_string(pid) + "/comm") != "sleep\n"; ++i) ::usleep(2000);
    const std::string before = ReadHostFile(f.image.path);
    auto refused = f.run({"select", "2"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("sleep (pid " + std::to_string(pid) + ")"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadHostFile(f.image.path), before);
    EXPECT_EQ(f.run({"list"}).status, 0);
    auto forced = e2e::RunWithoutTerminal({"--drive", f.drive, "select", "2"}, {{"BOOTDECK_IGNORE_OPEN", "1"}},
                                          f.tmp.path());
    EXPECT_EQ(forced.status, 0) << forced.err;
    ::kill(pid, SIGKILL);
    EXPECT_EQ(f.image.type("AUTOEXEC.BAT"), f.image.type("B_AUTO2.BAT"));
}
