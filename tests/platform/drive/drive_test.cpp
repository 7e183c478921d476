/*
 * Runs the drive layer against real temporary folders: name look-up, cached folder listings, file
 * writes, locks between instances, swapped links and signals. A test builds a tree with TempDir,
 * opens a Drive on it, calls it with DOS spellings and then checks both the returned error (0 is
 * success) and the state on disk, which it reads without going through the Drive. A write runs
 * create, write, then commit or abandon. The public faults member lets a test limit bytes, choose
 * an errno or run a hook inside the drive's own calls. Bodies that might block, die by a signal or
 * change process limits run in a forked child whose wait status carries the verdict.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/drive/drive.h"
#include "tests/support/test_platform.h"

namespace fs = std::filesystem;

TEST(Drive, MatchesNamesWithoutRegardToCaseAndStaysInsideTheRoot) {
    TempDir tmp;
    tmp.write("Util/Sub/Config.Sys", "x");
    tmp.write("AUTOEXEC.BAT", "y");
    // These spellings differ only in case, so the host file system has to be case-sensitive. In
    // byte order capitals come before small letters: SAME.TXT precedes Same.txt and same.TXT, and
    // Only.Mixed precedes oNLY.mixed.
    for (const char* spelling : {"same.TXT", "Same.txt", "SAME.TXT", "Only.Mixed", "oNLY.mixed"}) tmp.write(spelling, "z");
    fs::create_directories(tmp.path() / "out");
    fs::create_directory_symlink("/tmp", tmp.path() / "escape");
    fs::create_symlink("../no-such-file", tmp.path() / "gone-out");   // dangling, outside
    fs::create_symlink("no-such-file", tmp.path() / "gone-in");       // dangling, inside
    fs::create_symlink(fs::canonical(tmp.path()) / "Util", tmp.path() / "abs-in");
    // A relative target counts from the link's own folder: one ".." from Util reaches the root and
    // is still inside, while the same ".." in gone-out leaves it.
    fs::create_symlink("../AUTOEXEC.BAT", tmp.path() / "Util/up");
    // The link leads back to itself, so following it has no end; the table expects an error
    // instead of a hang.
    fs::create_symlink("../Util/loop", tmp.path() / "Util/loop");
    Drive d(tmp.path());

    // Error 0 with exists false means the name is free and host is where a file would be created.
    // For gone-in that is the link's target, no-such-file, not the link's own name.
    struct Case {
        const char* name;
        int error;
        bool exists;
        const char* host;   // relative to the root, on-disk spelling
    } cases[] = {
        {"autoexec.bat", 0, true, "AUTOEXEC.BAT"},
        {"C:\\UTIL\\SUB\\CONFIG.SYS", 0, true, "Util/Sub/Config.Sys"},
        {"c:/util/sub/config.sys", 0, true, "Util/Sub/Config.Sys"},
        {"same.txt", 0, true, "SAME.TXT"},       // the least of several spellings
        {"ONLY.MIXED", 0, true, "Only.Mixed"},
        {"only.mixed", 0, true, "Only.Mixed"},
        {"\\util\\new.txt", 0, false, "Util/new.txt"},
        {"\\nofolder\\x.txt", dos::kPathNotFound, false, ""},
        {"..\\x", dos::kPathNotFound, false, ""},
        {"D:\\x", dos::kInvalidDrive, false, ""},
        {"escape\\passwd", dos::kPathNotFound, false, ""},
        {"GONE-OUT", dos::kPathNotFound, false, ""},
        {"gone-in", 0, false, "no-such-file"},
        {"B_AUTO*.BAT", dos::kFileNotFound, false, ""},
        {"abs-in\\sub\\config.sys", 0, true, "Util/Sub/Config.Sys"},   // absolute, inside
        {"util\\UP", 0, true, "AUTOEXEC.BAT"},
        {"util\\loop", dos::kPathNotFound, false, ""},
    };
    for (const auto& c : cases) {
        ResolvedPath r = d.resolve(c.name);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.exists, c.exists) << c.name;
        // Failing rows carry an empty host as a filler, so the path is compared only where the
        // look-up succeeds.
        if (c.error == 0) {
            EXPECT_EQ(r.path, c.host) << c.name;
        }
    }
}

TEST(Drive, ChangesDirectoryAndReportsItAsSpelledOnDisk) {
    TempDir tmp;
    tmp.write("Util/Sub/f", "x");
    Drive d(tmp.path());
    // The root is the empty string, and deeper folders are given without a drive letter or leading
    // backslash.
    EXPECT_EQ(d.currentDir(), "");
    EXPECT_EQ(d.changeDir("util\\SUB"), 0);
    EXPECT_EQ(d.currentDir(), "Util\\Sub");
    // A name without a leading backslash is looked up from the current folder, so F finds
    // Util/Sub/f here.
    EXPECT_TRUE(d.resolve("F").exists);
    EXPECT_EQ(d.changeDir(".."), 0);
    EXPECT_EQ(d.currentDir(), "Util");
    EXPECT_EQ(d.changeDir("\\"), 0);
    EXPECT_EQ(d.currentDir(), "");
    EXPECT_EQ(d.changeDir("missing"), dos::kPathNotFound);
    // The last part is a file, which as a target for changeDir counts as a missing path; a host
    // folder outside the root gets the same error.
    EXPECT_EQ(d.changeDir("Util\\Sub\\f"), dos::kPathNotFound);
    EXPECT_EQ(d.setCurrentHostDir("/"), dos::kPathNotFound);
}

// Mixed-case spellings, so that neither the name as given nor its upper
// case finds them and every look-up goes through the folder's listing.
TEST(Drive, AFolderListingKeptForLookUpsFollowsTheProgramsOwnWrites) {
    TempDir tmp;
    tmp.write("Sub/Old.Txt", "x");
    Drive d(tmp.path());
    // The folder settles first, so that its listing is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int round = 0; round < 3; ++round) {
        // Both look-ups come before the create, so a listing without New.Txt is already in memory.
        // If the drive's own commit did not update or drop it, the look-up after the commit would
        // still miss the file.
        EXPECT_EQ(d.findFile("sub\\new.TXT"), dos::kFileNotFound);
        EXPECT_EQ(d.findFile("sub\\old.TXT"), 0);
        DriveWriter w;
        ASSERT_EQ(d.create("SUB\\New.Txt", w), 0);
        ASSERT_EQ(d.write(w, "n", 1), 0);
        ASSERT_EQ(d.commit(w), 0);
        EXPECT_EQ(d.findFile("sub\\new.TXT"), 0) << round;
        EXPECT_EQ(d.resolve("sub\\NEW.txt").path, "Sub/New.Txt") << round;
        ASSERT_EQ(d.remove("sub\\new.txt"), 0);
        EXPECT_EQ(d.findFile("sub\\NEW.txt"), dos::kFileNotFound) << round;
        EXPECT_FALSE(d.resolve("sub\\new.TXT").exists) << round;
        // The removal has just changed the folder, so it must settle again before the next round
        // can start from a kept listing.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

TEST(Drive, AFolderListingKeptForLookUpsSeesChangesByOthers) {
    TempDir tmp;
    tmp.write("Sub/Keep.Txt", "x");
    Drive d(tmp.path());
    // Changes right after a look-up, in the step of the file system's clock
    // in which the folder was read, and changes after a pause.
    for (const auto& [pause, rounds] : {std::pair{0, 40}, std::pair{30, 4}}) {
        // Forty rounds without a pause give many chances for a change to share a time stamp with
        // the listing; four rounds with 30 ms cover the settled case.
        for (int i = 0; i < rounds; ++i) {
            const std::string n = std::to_string(i), a = "Sub/A" + n + ".Txt", b = "Sub/B" + n + ".Txt";
            // TempDir and fs::remove change the folder behind the drive's back, so it has to
            // notice from the folder itself. The names are new in each round, so an answer left
            // from an earlier round cannot pass.
            tmp.write(a, "a");
            EXPECT_EQ(d.findFile("sub\\a" + n + ".TXT"), 0) << pause << " " << i;
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            tmp.write(b, "b");
            EXPECT_EQ(d.resolve("sub\\b" + n + ".TXT").path, b) << pause << " " << i;
            fs::remove(tmp.path() / a);
            EXPECT_EQ(d.findFile("sub\\a" + n + ".TXT"), dos::kFileNotFound) << pause << " " << i;
        }
    }
    EXPECT_EQ(d.findFile("SUB\\keep.txt"), 0);
}

TEST(DriveFiles, WritesGoThroughATemporaryFileThatOnlyCommitPutsInPlace) {
    TempDir tmp;
    tmp.write("Config.Sys", "old");
    Drive d(tmp.path());
    // Directory order is unspecified, so this unsorted list is compared only by size or when one
    // entry is expected.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp.path())) out.push_back(e.path().filename().string());
        return out;
    };
    {
        // This writer leaves its scope without a commit; its destructor has to delete the
        // temporary file, or the listing after the block would show two names.
        DriveWriter w;
        ASSERT_EQ(d.create("CONFIG.SYS", w), 0);
        ASSERT_EQ(d.write(w, "new", 3), 0);
        EXPECT_EQ(tmp.read("Config.Sys"), "old");
        EXPECT_EQ(names().size(), 2u);   // the target and the temporary file
    }
    EXPECT_EQ(tmp.read("Config.Sys"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"Config.Sys"});

    DriveWriter w;
    // The name is given in lower case, yet the replaced file must keep its spelling on disk,
    // Config.Sys.
    ASSERT_EQ(d.create("config.sys", w), 0);
    ASSERT_EQ(d.write(w, "new", 3), 0);
    ASSERT_EQ(d.commit(w), 0);
    EXPECT_EQ(tmp.read("Config.Sys"), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"Config.Sys"});
    // A commit uses the writer up, so a second one finds no open handle.
    EXPECT_EQ(d.commit(w), dos::kInvalidHandle);
}

TEST(DriveFiles, InjectedFaultsSpendTheirBudgetAcrossCalls) {
    TempDir tmp;
    tmp.write("IN.BIN", std::string(100, 'x'));
    Drive d(tmp.path());
    DriveReader r;
    ASSERT_EQ(d.openRead("in.bin", r), 0);
    EXPECT_EQ(r.size, 100);
    // The 30 bytes are shared by successive reads: 20 leave 10, the request for 64 then succeeds
    // short with 10, and the next one has nothing left and reports EIO as a general failure.
    d.faults.readBudget = 30;
    d.faults.readErrno = EIO;
    char buf[64];
    size_t got = 0;
    EXPECT_EQ(d.read(r, buf, 20, got), 0);
    EXPECT_EQ(got, 20u);
    EXPECT_EQ(d.read(r, buf, 64, got), 0);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(d.read(r, buf, 64, got), dos::kGeneralFailure);

    DriveWriter w;
    ASSERT_EQ(d.create("OUT.BIN", w), 0);
    // Of 5 bytes the first write takes 3. The second needs 4 with 2 left and fails, and after that
    // even a single byte is refused.
    d.faults.writeBudget = 5;
    d.faults.writeErrno = ENOSPC;
    EXPECT_EQ(d.write(w, "abc", 3), 0);
    EXPECT_EQ(d.write(w, "defg", 4), dos::kWriteFault);
    EXPECT_EQ(d.write(w, "h", 1), dos::kWriteFault);
}

namespace {

// Runs `body` in a child process that must end within five seconds; true when
// it ended by itself with status 0 (a blocked open is killed by the alarm).
bool EndsInTime(const std::function<int()>& body) {
    // The child works on a copy of memory, so failed expectations there would not reach the
    // parent: the body must report through its return value. Changes to files are real and remain
    // afterwards.
    pid_t pid = ::fork();
    // Leaving by _exit skips the destructors of objects copied from the parent; otherwise the
    // child's TempDir could delete the folder the parent still uses.
    if (pid == 0) {
        ::alarm(5);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by the alarm is no normal exit, so WIFEXITED is false and a hang counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sorted, so results compare directly with a literal list. Names starting with a dot are included,
// which makes a forgotten temporary file show up.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A missing link is fine, since fs::remove then does nothing, but a folder with contents must be
// moved away first because fs::remove refuses it.
void Repoint(const fs::path& link, const fs::path& target) {
    fs::remove(link);
    fs::create_symlink(target, link);
}

}  // namespace

// Another process swaps a link or a folder between the drive's check of a
// name and its use: nothing outside the root is read, replaced or deleted.
TEST(DriveFiles, AnEntrySwappedForALinkOutsideBetweenCheckAndUseIsNeverUsed) {
    enum Op { Read, Write, Remove };
    struct Case {
        const char* what;
        Op op;
        const char* name;
        const char* swapped;   // entry below the root that becomes a link outside
    } cases[] = {
        {"read through the link", Read, "AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {"read, the link's target swapped", Read, "AUTOEXEC.BAT", "INSIDE.TXT"},
        {"read, a folder on the way swapped", Read, "SUB\\F.TXT", "SUB"},
        {"write through the link", Write, "AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {"write, the link's target swapped", Write, "autoexec.bat", "INSIDE.TXT"},
        {"write, a folder on the way swapped", Write, "SUB\\F.TXT", "SUB"},
        {"write a plain file swapped", Write, "INSIDE.TXT", "INSIDE.TXT"},
        {"delete, a folder on the way swapped", Remove, "SUB\\F.TXT", "SUB"},
        {"delete a plain file swapped", Remove, "INSIDE.TXT", "INSIDE.TXT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        tmp.write("drive/INSIDE.TXT", "inside");
        tmp.write("drive/SUB/F.TXT", "inside");
        // The outside files bear the same names as those inside, so a swapped link does reach
        // something, and the contents tell which side was used.
        tmp.write("out/INSIDE.TXT", "outside");
        tmp.write("out/F.TXT", "outside");
        tmp.write("out/AUTOEXEC.BAT", "outside");
        const fs::path root = tmp.path() / "drive", out = tmp.path() / "out";
        fs::create_symlink("INSIDE.TXT", root / "AUTOEXEC.BAT");
        Drive d(root);
        int calls = 0;
        // The swap happens on the first drive call only, whichever that is; returning 0 lets the
        // real call go on.
        d.faults.hook = [&](DriveCall) {
            if (calls++ == 0) {
                fs::path entry = root / c.swapped;
                // A swapped SUB becomes a link to the whole outside folder, so SUB\F.TXT would
                // reach out/F.TXT; any other entry is linked to the outside file of its own name.
                fs::path target = std::string(c.swapped) == "SUB" ? out : out / c.swapped;
                // symlink_status looks at the entry itself without following links. The real SUB
                // is moved out of the root, leaving its name free for the link.
                if (fs::is_directory(fs::symlink_status(entry))) fs::rename(entry, tmp.path() / "old-sub");
                Repoint(entry, target);
            }
            return 0;
        };
        std::string got;
        if (c.op == Read) {
            DriveReader r;
            // A refused open is a good outcome too: got stays empty, and only the outside text
            // fails the case.
            if (d.openRead(c.name, r) == 0) {
                char buf[64];
                size_t n = 0;
                while (d.read(r, buf, sizeof buf, n) == 0 && n > 0) got.append(buf, n);
            }
            EXPECT_NE(got, "outside");
        } else if (c.op == Write) {
            DriveWriter w;
            // Errors are ignored on purpose, as the drive may refuse or write inside; the checks
            // of the outside folder decide.
            if (d.create(c.name, w) == 0 && d.write(w, "new", 3) == 0) d.commit(w);
        } else {
            d.remove(c.name);
        }
        // If the hook had not run, nothing would have been swapped and the case would prove
        // nothing.
        EXPECT_GT(calls, 0);
        // The list shows that nothing was deleted or left behind outside, the contents that
        // nothing was replaced.
        EXPECT_EQ(Names(out), (std::vector<std::string>{"AUTOEXEC.BAT", "F.TXT", "INSIDE.TXT"}));
        for (const char* f : {"AUTOEXEC.BAT", "F.TXT", "INSIDE.TXT"}) EXPECT_EQ(tmp.read(std::string("out/") + f), "outside") << f;
    }
}

TEST(DriveFiles, TheRootFolderSwappedForALinkStaysTheDrive) {
    TempDir tmp;
    tmp.write("drive/CONFIG.SYS", "old");
    fs::create_directory(tmp.path() / "other");
    Drive d(tmp.path() / "drive");
    // The folder is renamed after the drive opened it, and its old path then leads to another
    // folder. The write must follow the opened folder, not the path.
    fs::rename(tmp.path() / "drive", tmp.path() / "moved");
    fs::create_directory_symlink(tmp.path() / "other", tmp.path() / "drive");

    DriveWriter w;
    ASSERT_EQ(d.create("CONFIG.SYS", w), 0);
    ASSERT_EQ(d.write(w, "new", 3), 0);
    ASSERT_EQ(d.commit(w), 0);
    EXPECT_EQ(tmp.read("moved/CONFIG.SYS"), "new");
    EXPECT_TRUE(fs::is_empty(tmp.path() / "other"));
}

// Entries that exist but are no regular file: refused as access denied,
// never "not found", and never opened in a way that could block.
TEST(DriveFiles, FoldersFifosDevicesAndDanglingLinksAreRefusedWithoutBlocking) {
    TempDir tmp;
    fs::create_directory(tmp.path() / "FOLDER");
    ASSERT_EQ(::mkfifo((tmp.path() / "FIFO").c_str(), 0644), 0);
    fs::create_symlink("no-such-file", tmp.path() / "DANGLING");
    tmp.write("PLAIN", "x");
    Drive d(tmp.path());
    for (const char* name : {"folder", "fifo", "dangling"}) {
        SCOPED_TRACE(name);
        DriveReader r;
        DriveWriter w;
        EXPECT_EQ(d.openRead(name, r), dos::kAccessDenied);
        EXPECT_EQ(d.create(name, w), dos::kAccessDenied);
        EXPECT_EQ(d.remove(name), dos::kAccessDenied);
        // The search reports regular files, so these entries are not found here although opening,
        // creating and deleting report access denied. A name that is really missing gives file not
        // found on opening as well.
        EXPECT_EQ(d.findFile(name), dos::kFileNotFound);
    }
    DriveReader r;
    EXPECT_EQ(d.openRead("missing", r), dos::kFileNotFound);

    // A FIFO or a device swapped in for the file at the moment it is opened.
    EXPECT_TRUE(EndsInTime([&] {
        // The hook is set in the child's copy of the drive, so the parent's drive keeps none; the
        // FIFO it creates is real, which is why the parent removes PLAIN afterwards.
        d.faults.hook = [&](DriveCall) {
            fs::remove(tmp.path() / "PLAIN");
            ::mkfifo((tmp.path() / "PLAIN").c_str(), 0644);
            return 0;
        };
        DriveReader in;
        return d.openRead("PLAIN", in) == dos::kAccessDenied ? 0 : 1;
    }));
    fs::remove(tmp.path() / "PLAIN");
    // Creating a device node usually needs privileges. The FIFO check comes first so that it runs
    // even where this part is skipped.
    if (::mknod((tmp.path() / "DEV").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "no device nodes here";
    EXPECT_TRUE(EndsInTime([&] {
        d.faults.hook = [&](DriveCall) {
            fs::remove(tmp.path() / "DEV");
            ::mkfifo((tmp.path() / "DEV").c_str(), 0644);
            return 0;
        };
        DriveWriter out;
        // Any error will do, since the name may be refused as the device or as the FIFO that
        // replaced it.
        return d.create("DEV", out) != 0 ? 0 : 1;
    }));
}

TEST(Drive, ReadersRunBesideTheWriterWhichWritesOnlyWhenNoneReads) {
    TempDir tmp;
    // Names a clean-up must leave: a folder, a suffix of three characters instead of six, a link,
    // and a name where the prefix is not at the start. They are listed in the byte order that
    // Names returns.
    const std::vector<std::string> kept = {".bootdeck-Folder", ".bootdeck-abc", ".bootdeck-link12",
                                           "AUTOEXEC.BAT", "x.bootdeck-123456"};
    auto stale = [&] {
        tmp.write(".bootdeck-Ab12Cd", "left by a killed run");
        tmp.write(".bootdeck-000000", "");
    };
    stale();
    tmp.write("AUTOEXEC.BAT", "x");
    tmp.write(".bootdeck-abc", "not the program's naming");
    tmp.write("x.bootdeck-123456", "nor this");
    fs::create_directory(tmp.path() / ".bootdeck-Folder");
    fs::create_symlink("AUTOEXEC.BAT", tmp.path() / ".bootdeck-link12");
    const auto all = Names(tmp.path());
    // The create is the step that has to wait for readers. Abandoning removes the temporary file,
    // so the listings stay comparable, but the write period lasts until endWrite.
    auto write = [](Drive& d) {
        DriveWriter out;
        const int err = d.create("NEW.TXT", out);
        if (!err) d.abandon(out);
        return err;
    };
    {
        // Readers alone: a killed run's temporary files go.
        Drive a(tmp.path()), b(tmp.path());
        EXPECT_EQ(a.lock(DriveLock::Shared), 0);
        EXPECT_EQ(Names(tmp.path()), kept);
        EXPECT_EQ(b.lock(DriveLock::Shared), 0);
        // A writer beside them starts, but waits to write until they are done.
        stale();
        Drive w(tmp.path()), second(tmp.path());
        // A short wait, so that the expected refusal comes after 0.05 seconds.
        w.lockWaitSeconds = 0.05;
        // The exclusive lock is granted although two readers hold theirs: it shuts out other
        // writers at this point, and readers matter once something is created.
        EXPECT_EQ(w.lock(DriveLock::Exclusive), 0);
        EXPECT_EQ(Names(tmp.path()), all) << "not while readers look";
        EXPECT_EQ(write(w), dos::kSharingViolation);
        EXPECT_EQ(second.lock(DriveLock::Exclusive), dos::kSharingViolation) << "one writer at a time";
    }
    // The drives of the block above are gone and their locks with them, so this writer starts
    // alone and may clear the stale files.
    Drive w(tmp.path()), r(tmp.path());
    r.lockWaitSeconds = 0.05;
    EXPECT_EQ(w.lock(DriveLock::Exclusive), 0);
    EXPECT_EQ(Names(tmp.path()), kept);
    // A reader starts beside the writer, not while it writes.
    EXPECT_EQ(write(w), 0);
    // The write was abandoned, yet the reader is still kept out; only endWrite below lets it in.
    EXPECT_EQ(r.lock(DriveLock::Shared), dos::kSharingViolation);
    w.endWrite();
    stale();
    EXPECT_EQ(r.lock(DriveLock::Shared), 0);
    EXPECT_EQ(Names(tmp.path()), all) << "a writer runs: its temporary files are its own";
}

// A signal that ends the program mid-save takes the temporary file with it.
TEST(DriveFiles, TheSignalHandlersRemoveTheTemporaryFilesOfOpenWriters) {
    TempDir tmp;
    tmp.write("CONFIG.SYS", "old");
    tmp.write("SUB/X", "");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGTERM, [](int sig) {
            // After the clean-up the default action is restored and the signal raised again, so
            // the parent sees a death by SIGTERM and not an ordinary exit.
            RemovePendingTempFiles();
            ::signal(sig, SIG_DFL);
            ::raise(sig);
        });
        Drive d(tmp.path());
        // Two writers stay open in different folders and the third is committed: the clean-up must
        // find both temporary files and leave the finished DONE alone.
        DriveWriter one, two, done;
        if (d.create("CONFIG.SYS", one) || d.write(one, "new", 3) || d.create("SUB\\NEW", two)) ::_exit(1);
        if (d.create("DONE", done) || d.commit(done)) ::_exit(1);
        ::raise(SIGTERM);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with status 1 means a drive call in the child failed, and then the listings below
    // would say nothing about the handler.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"CONFIG.SYS", "DONE", "SUB"}));
    EXPECT_EQ(Names(tmp.path() / "SUB"), std::vector<std::string>{"X"});
    EXPECT_EQ(tmp.read("CONFIG.SYS"), "old");
}

// With a file-size limit (SIGXFSZ ignored, as the program does), a write
// past it fails as a write fault and leaves no temporary file.
TEST(DriveFiles, AFileSizeLimitIsAWriteFault) {
    TempDir tmp;
    tmp.write("BIG.BIN", std::string(100000, 'x'));
    tmp.write("CONFIG.SYS", "old");
    EXPECT_TRUE(EndsInTime([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A lowered hard limit cannot be raised again without privileges, so it is set in the
        // child alone. BIG.BIN, larger than the limit, was written before.
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        Drive d(tmp.path());
        DriveWriter w;
        // 10000 bytes cannot fit into 4096, so the write has to fail even if its first part is
        // stored.
        const std::string text(10000, 'y');
        if (d.create("CONFIG.SYS", w) || d.write(w, text.data(), text.size()) != dos::kWriteFault) return 2;
        d.abandon(w);
        DriveReader in;
        DriveWriter out;
        char buf[512];
        if (d.openRead("BIG.BIN", in) || d.create("COPY.BIN", out)) return 3;
        // Copying in pieces of 512 bytes, eight fill the 4096 and the ninth fails, so the fault
        // comes in the middle of the copy. The writer is not abandoned here; its destructor
        // removes the file when the body returns.
        if (d.copyData(in, out, buf, sizeof buf) != dos::kWriteFault) return 4;
        return 0;
    }));
    EXPECT_EQ(Names(tmp.path()), (std::vector<std::string>{"BIG.BIN", "CONFIG.SYS"}));
    EXPECT_EQ(tmp.read("CONFIG.SYS"), "old");
}

// The same with a real second thread that keeps re-pointing the link
// between a file inside the drive and one outside while the drive reads,
// replaces and copies through it.
TEST(DriveFiles, ALinkRepointedAllTheTimeNeverLeadsOutside) {
    TempDir tmp;
    tmp.write("drive/INSIDE.TXT", "inside");
    tmp.write("out/SECRET.TXT", "outside");
    const fs::path root = tmp.path() / "drive";
    fs::create_symlink("INSIDE.TXT", root / "AUTOEXEC.BAT");
    // Both links are prepared beforehand, so that a flip needs just a copy and a rename and
    // AUTOEXEC.BAT does not vanish in between.
    fs::create_symlink(tmp.path() / "out/SECRET.TXT", root / "to-out");
    fs::create_symlink("INSIDE.TXT", root / "to-in");
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        for (bool out = false; !stop; out = !out) {
            // Copy one of the two prepared links over AUTOEXEC.BAT: a rename is atomic.
            fs::path temp = root / "flip";
            // Errors go into ec because an exception leaving the thread would end the whole test
            // program; a failed flip is simply followed by the next.
            std::error_code ec;
            fs::copy_symlink(root / (out ? "to-out" : "to-in"), temp, ec);
            fs::rename(temp, root / "AUTOEXEC.BAT", ec);
        }
    });
    Drive d(root);
    int reads = 0, writes = 0;
    char buf[64];
    // The checks in this loop are EXPECTs: an ASSERT would return with the thread still joinable,
    // and its destructor would terminate the process.
    for (int i = 0; i < 3000; ++i) {
        DriveReader r;
        size_t n = 0;
        if (d.openRead("autoexec.bat", r) == 0 && d.read(r, buf, sizeof buf, n) == 0) {
            ++reads;
            EXPECT_NE(std::string(buf, n), "outside");
        }
        DriveWriter w;
        // The text written equals the original, so reads can go on telling inside from outside. A
        // refusal while the link points outside is normal and is not counted.
        if (d.create("AUTOEXEC.BAT", w) == 0 && d.write(w, "inside", 6) == 0 && d.commit(w) == 0) ++writes;
    }
    stop = true;
    flipper.join();
    // Without these counts a drive that refused every call would pass.
    EXPECT_GT(reads, 0);
    EXPECT_GT(writes, 0);
    EXPECT_EQ(tmp.read("out/SECRET.TXT"), "outside");
    EXPECT_EQ(Names(tmp.path() / "out"), std::vector<std::string>{"SECRET.TXT"});
    std::printf("3000 reads and replaces under a re-pointed link: %d read, %d replaced inside\n", reads, writes);
}
