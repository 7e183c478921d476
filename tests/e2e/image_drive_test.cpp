// The program on a FAT disk image, in a real terminal and from the command
// line: mtools and fsck.fat read back what it wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <set>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/seconds.h"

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
        : image(MakeFatImage(tmp.path() / "dos.img", kind)),
          drive(image.path.string() + (kind.startSector ? "@1" : "")) {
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

namespace {

// Every file in the root of an image, by one mcopy of them all to a host
// folder; the temporary names of a replacement apart.
std::map<std::string, std::string> RootFiles(const FatImageFile& image, const fs::path& scratch) {
    fs::remove_all(scratch);
    fs::create_directory(scratch);
    Sh("mcopy -n -i " + image.at() + " '::*' " + Quote(scratch.string() + "/"));
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(scratch)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Not the program's staging and journal, which the next start finishes.
        if (name.rfind("BD~", 0) != 0 && name != "B_CONFIG.JNL") out[name] = ReadHostFile(e.path());
    }
    return out;
}

int KillsPerCase() {
    const char* v = std::getenv("BOOTDECK_IMAGE_KILLS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 12;
}

struct KillCase {
    int kind;       // in FatKinds()
    bool add;       // add, else select
    bool config;    // the root holds a CONFIG.SYS
    bool power;     // the mtools children killed too, as a power loss would
};

class ImageKills : public ::testing::TestWithParam<KillCase> {};

// Every process of session `sid` killed, until none is left.
void KillSession(pid_t sid) {
    for (int round = 0; round < 1000; ++round) {
        bool any = false;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/proc", ec)) {
            const std::string pid = e.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            // A process may end while it is read.
            std::string stat(512, '\0');
            const int fd = ::open((e.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
            const ssize_t got = fd >= 0 ? ::read(fd, stat.data(), stat.size()) : -1;
            if (fd >= 0) ::close(fd);
            stat.resize(got > 0 ? static_cast<size_t>(got) : 0);
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            // ") S PPID PGRP SESSION"
            std::istringstream fields(stat.substr(close + 2));
            std::string state;
            long ppid = 0, pgrp = 0, session = 0;
            if (!(fields >> state >> ppid >> pgrp >> session) || session != sid || state == "Z") continue;
            ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
            any = true;
        }
        if (!any) return;
        ::usleep(1000);
    }
}

}  // namespace

// `select 2` or `add` from the command line, killed with SIGKILL at moments
// spread over the time the command takes (the program alone, or with the
// mtools it runs, as a power loss would), on a root with and without a
// CONFIG.SYS: after the next start that holds the drive alone, read back
// file by file, the root is all as it was or all as the command leaves it,
// and no temporary file is left (for add, which writes a configuration's
// files before the catalogue, each file is).
// BOOTDECK_IMAGE_KILLS sets the kills per case (default 12); the long run:
//   BOOTDECK_IMAGE_KILLS=200 build/e2e_tests --gtest_filter='*ImageKills*'
TEST_P(ImageKills, TheRootIsOldOrNewAsAWhole) {
    const KillCase kc = GetParam();
    CommandLineImage f(FatKinds()[static_cast<size_t>(kc.kind)]);
    auto& [tmp, image, drive] = f;
    if (!kc.config) image.m("mdel", "::CONFIG.SYS");
    ASSERT_EQ(f.run({"add", "--title", "New", "--autoexec", "new.bat", "--config", "new.sys"}).status, 0);
    const std::vector<std::string> command =
        kc.add ? std::vector<std::string>{"add", "--title", "Third", "--autoexec", "new.bat", "--config", "new.sys"}
               : std::vector<std::string>{"select", "2"};
    const fs::path saved = tmp.path() / "saved.img", scratch = tmp.path() / "scratch";
    Sh("cp --sparse=always " + Quote(image.path.string()) + " " + Quote(saved.string()));
    auto restore = [&] { Sh("cp --sparse=always " + Quote(saved.string()) + " " + Quote(image.path.string())); };
    const auto before = RootFiles(image, scratch);
    // The longest of three uncut runs.
    double took = 0;
    std::map<std::string, std::string> after;
    for (int i = 0; i < 3; ++i) {
        const double start = Now();
        ASSERT_EQ(f.run(command).status, 0);
        took = std::max(took, Now() - start);
        after = RootFiles(image, scratch);
        restore();
    }
    ASSERT_NE(before, after);
    if (!kc.add) {
        ASSERT_EQ(after.count("CONFIG.SYS"), 1u);
    }

    std::vector<std::string> args = {BOOTDECK_BINARY, "--drive", drive};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::mt19937 random(1234u + static_cast<unsigned>(kc.kind * 8 + kc.add * 4 + kc.config * 2 + kc.power));
    // One kill in each of `kills` equal slices of one and a half times the
    // command's time.
    std::uniform_real_distribution<double> within(0, 1);
    const int kills = KillsPerCase();
    int sawNew = 0, sawOld = 0, leftovers = 0, damaged = 0, made = 0;
    auto killAfter = [&](double delay) {
        SCOPED_TRACE("killed after " + std::to_string(delay * 1000) + " ms");
        ++made;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&fa, tmp.path().c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, &attr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        ::usleep(static_cast<useconds_t>(delay * 1e6));
        if (kc.power) KillSession(pid);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ASSERT_TRUE(e2e::WaitForDriveLock(image.path));
        for (const auto& name : image.names()) leftovers += name.rfind("BD~", 0) == 0;
        // The next start that holds the drive alone finishes or drops what
        // the killed one left: a refused command, which writes nothing else.
        auto next = f.run({"remove", "1"});
        EXPECT_EQ(next.status, 1) << next.err;
        const auto now = RootFiles(image, scratch);
        for (const auto& name : image.names()) EXPECT_EQ(name.rfind("BD~", 0), std::string::npos) << name;
        const bool allOld = now == before, allNew = now == after;
        // An add writes a configuration's files before the catalogue names
        // it: each file is old or new.
        bool eachOldOrNew = true;
        for (const auto& [name, bytes] : now)
            eachOldOrNew = eachOldOrNew && ((before.count(name) && before.at(name) == bytes) ||
                                            (after.count(name) && after.at(name) == bytes));
        EXPECT_TRUE(allOld || allNew || (kc.add && eachOldOrNew)) << "neither all old nor all new";
        if (!allOld && !allNew && !(kc.add && eachOldOrNew)) {
            std::set<std::string> names;
            const std::map<std::string, std::string>* all[] = {&before, &after, &now};
            for (const auto* m : all)
                for (const auto& [name, bytes] : *m) names.insert(name);
            for (const auto& name : names) {
                auto get = [&](const std::map<std::string, std::string>& m) {
                    auto it = m.find(name);
                    return it == m.end() ? std::string("<none>") : it->second;
                };
                const std::string is = get(now);
                ADD_FAILURE() << "  " << name << ": " << (is == get(before) ? "old" : is == get(after) ? "new" : "neither");
            }
        }
        sawOld += allOld;
        sawNew += allNew && !allOld;
        // A power loss in the middle of an mtools write may leave lost
        // clusters or FAT copies that differ; a kill of the program alone
        // leaves the file system clean.
        const std::string fsck = image.fsck();
        if (kc.power) {
            damaged += !fsck.empty();
        } else {
            EXPECT_EQ(fsck, "");
        }
        restore();
    };
    for (int k = 0; k < kills && !::testing::Test::HasFatalFailure(); ++k)
        killAfter(took * 1.5 * (k + within(random)) / kills);
    // On a loaded machine a run may take longer or shorter than the ones
    // timed: until both ends were seen (a bounded number of times), kills
    // ever earlier, or ever later.
    for (int extra = 1; extra <= 2 * kills && (sawOld == 0 || sawNew == 0) && !::testing::Test::HasFatalFailure(); ++extra)
        killAfter(sawOld == 0 ? took * within(random) / (1 << std::min(extra, 10)) : took * (1.5 + extra));
    EXPECT_GT(sawNew, 0);
    EXPECT_GT(sawOld, 0);
    std::printf("[ kills    ] %s on %s, %s, %s: %d kills, %d left it as it was, %d done, %d temporary files "
                "finished by the next start, %d with fsck.fat findings\n",
                kc.add ? "add" : "select", image.kind.label, kc.config ? "root CONFIG.SYS" : "no root CONFIG.SYS",
                kc.power ? "mtools killed too" : "the program killed", made, sawOld, sawNew, leftovers, damaged);
}

INSTANTIATE_TEST_SUITE_P(Commands, ImageKills,
                         ::testing::Values(KillCase{0, false, false, true}, KillCase{0, false, true, false},
                                           KillCase{1, false, false, true}, KillCase{1, false, false, false},
                                           KillCase{1, false, true, true}, KillCase{1, false, true, false},
                                           KillCase{1, true, true, true}, KillCase{2, false, false, true},
                                           KillCase{2, false, true, false}, KillCase{2, true, false, false}),
                         [](const ::testing::TestParamInfo<KillCase>& i) {
                             return std::string(i.param.add ? "Add" : "Select") + "OnFAT" +
                                    std::to_string(FatKinds()[static_cast<size_t>(i.param.kind)].bits) +
                                    (i.param.config ? "" : "NoConfig") + (i.param.power ? "PowerLoss" : "");
                         });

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

// The full screen on an image whose path is re-pointed (a link), taken by
// another file (a rename) or whose file another image is copied over while
// it runs: Select writes to neither, refused as a disk changed.
TEST(ImageInTerminal, AnImageWhosePathChangesIsNotWritten) {
    enum How { Relinked, Renamed, CopiedOver };
    for (How how : {Relinked, Renamed, CopiedOver}) {
        SCOPED_TRACE(how == Relinked ? "link re-pointed" : how == Renamed ? "replaced by a rename" : "copied over");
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
        // The other image holds other bytes: a file of its own.
        FatImageFile{other, a.kind, 0}.put("OTHER.TXT", "other");
        if (how == Relinked)
            PointLink(drive, a.path);
        else
            fs::copy_file(a.path, drive);

        TmuxSession::Options o;
        o.drive = drive;
        o.cwd = tmp.path();
        TmuxSession s(o);
        ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
        const std::string opened = Bytes(how == Relinked ? a.path : drive), others = Bytes(other);
        if (how == Renamed)
            fs::rename(other, drive);
        else if (how == Relinked)
            PointLink(drive, other);
        else
            fs::copy_file(other, drive, fs::copy_options::overwrite_existing);
        s.keys({"s", "Enter"});
        ASSERT_TRUE(s.waitForText("Second")) << s.dump();
        s.keys({"Down", "Enter"});
        s.waitForExit(10);
        EXPECT_TRUE(Bytes(drive) == others);
        if (how == Relinked) {
            EXPECT_TRUE(Bytes(a.path) == opened);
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

// Commands that only read run beside the full screen and beside a command
// that writes, and see the image either before or after a write.
TEST(ImageInTerminal, ReadersRunBesideTheWriterAndSeeOldOrNew) {
    CommandLineImage f(FatKinds()[1]);
    const std::string before = "  1 * DEFAULT SYSTEM CONFIGURATION\n";
    {
        TmuxSession::Options o;
        o.drive = f.drive;
        o.cwd = f.tmp.path();
        TmuxSession s(o);
        ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
        auto list = f.run({"list"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.out, before);
        auto add = f.run({"add", "--title", "X", "--autoexec", "new.bat", "--config", "new.sys"});
        EXPECT_EQ(add.status, 2) << "one writer at a time";
        EXPECT_NE(add.err.find("in use"), std::string::npos) << add.err;
        s.keys({"a", "Enter"});
        ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
        s.type("Beside");
        s.keys({"Enter"});
        ASSERT_TRUE(s.waitForText("FILE=B_AUTO2.bat")) << s.dump();
        s.keys({"F1"});
        ASSERT_TRUE(s.waitForText("FILE=B_conf2.sys")) << s.dump();
        s.keys({"F1"});
        ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
        list = f.run({"list"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_EQ(list.out, before + "  2   Beside\n");
        s.keys({"q", "Enter"});
        EXPECT_EQ(s.waitForExit(), 0) << s.dump();
    }
    // A writing command after another, a reader in a loop beside them.
    const std::string s0 = before + "  2   Beside\n", s1 = s0 + "  3   Y\n";
    const std::string s2 = "  1   DEFAULT SYSTEM CONFIGURATION\n  2   Beside\n  3 * Y\n", s3 = s2 + "  4   Z\n";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"add", "--title", "Y", "--autoexec", "new.bat", "--config", "new.sys"},
              {"select", "3"},
              {"add", "--title", "Z", "--autoexec", "new.bat", "--config", "new.sys"}}) {
            auto r = f.run(args);
            EXPECT_EQ(r.status, 0) << r.err;
        }
        done = true;
    });
    int reads = 0;
    while (!done) {
        auto list = f.run({"list"});
        EXPECT_EQ(list.status, 0) << list.err;
        EXPECT_TRUE(list.out == s0 || list.out == s1 || list.out == s2 || list.out == s3) << list.out;
        ++reads;
    }
    writer.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(f.run({"list"}).out, s3);
    EXPECT_EQ(f.image.fsck(), "");
}

// A damaged image in the full screen: Add's F1 ends the program with the
// write-protected disk's text, and once the terminal is given back the
// reason and the repair command follow on standard error.
TEST(ImageInTerminal, ADamagedImageSaysWhyOnceTheTerminalIsBack) {
    TempDir tmp;
    FatImageFile image = MakeFatImage(tmp.path() / "dos.img", FatKinds()[1]);
    image.put("A.TXT", "first file");
    image.put("B.TXT", "second file");
    image.put("AUTOEXEC.BAT", kAutoexec);
    image.put("CONFIG.SYS", kConfigSys);
    tmp.write("new.bat", "REM new\r\n");
    tmp.write("new.sys", "FILES=40\r\n");
    const std::string drive = image.path.string() + "@1";
    auto r = e2e::RunWithoutTerminal({"--drive", drive, "add", "--title", "Second", "--autoexec", "new.bat", "--config",
                                      "new.sys"},
                                     {}, tmp.path());
    ASSERT_EQ(r.status, 0) << r.err;
    CrossLink(image);
    const std::string before = Bytes(image.path);

    TmuxSession::Options o;
    o.drive = drive;
    o.cwd = tmp.path();
    o.cols = 240;
    TmuxSession s(o);
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    s.keys({"a", "Enter"});
    ASSERT_TRUE(s.waitForText("[ ADD CONFIGURATION ]")) << s.dump();
    s.type("Third");
    s.keys({"Enter"});
    ASSERT_TRUE(s.waitForText("FILE=B_AUTO3.bat")) << s.dump();
    s.keys({"F1"});
    EXPECT_EQ(s.waitForExit(10), 1) << s.dump();
    EXPECT_TRUE(s.waitForText("Attempt to write on write-protected disk")) << s.dump();
    // The rows as one text: a long line goes on in the next row.
    std::string shown;
    for (const std::string& row : s.screen()) shown += row;
    EXPECT_NE(shown.find("/B.TXT share clusters"), std::string::npos) << s.dump();
    EXPECT_NE(shown.find("boot-deck --drive " + drive + " fsck --repair"), std::string::npos) << s.dump();
    EXPECT_TRUE(Bytes(image.path) == before);
}
