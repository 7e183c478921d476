/*
 * Builds small host directory trees and checks how a Drive presents them under DOS names, with 0
 * or a DOS error code as the outcome. Lookups start from the current directory that changeDir
 * sets. File access keeps its state in a reader or writer that the caller owns and must first open
 * through openRead or create.
 */
#include <gtest/gtest.h>

#include "platform/drive.h"
#include "tests/support/test_platform.h"

namespace fs = std::filesystem;

TEST(Drive, MatchesNamesWithoutRegardToCaseAndStaysInsideTheRoot) {
    TempDir tmp;
    tmp.write("Util/Sub/Config.Sys", "x");
    tmp.write("AUTOEXEC.BAT", "y");
    fs::create_directories(tmp.path() / "out");
    // The target exists but lies outside the root, so escape\passwd has to fail like a missing
    // path.
    fs::create_directory_symlink("/tmp", tmp.path() / "escape");
    fs::create_symlink("../no-such-file", tmp.path() / "gone-out");   // dangling, outside
    fs::create_symlink("no-such-file", tmp.path() / "gone-in");       // dangling, inside
    Drive d(tmp.path());

    struct Case {
        const char* name;
        int error;
        bool exists;
        const char* host;   // relative to the root, on-disk spelling
    } cases[] = {
        {"autoexec.bat", 0, true, "AUTOEXEC.BAT"},
        {"C:\\UTIL\\SUB\\CONFIG.SYS", 0, true, "Util/Sub/Config.Sys"},
        {"c:/util/sub/config.sys", 0, true, "Util/Sub/Config.Sys"},
        {"\\util\\new.txt", 0, false, "Util/new.txt"},
        {"\\nofolder\\x.txt", dos::kPathNotFound, false, ""},
        {"..\\x", dos::kPathNotFound, false, ""},
        {"D:\\x", dos::kInvalidDrive, false, ""},
        {"escape\\passwd", dos::kPathNotFound, false, ""},
        {"GONE-OUT", dos::kPathNotFound, false, ""},
        {"gone-in", 0, true, "gone-in"},
        {"B_AUTO*.BAT", dos::kFileNotFound, false, ""},
    };
    for (const auto& c : cases) {
        ResolvedPath r = d.resolve(c.name);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.exists, c.exists) << c.name;
        if (c.error == 0) {
            EXPECT_EQ(r.host, d.root() / c.host) << c.name;
        }
    }
}

TEST(Drive, ChangesDirectoryAndReportsItAsSpelledOnDisk) {
    TempDir tmp;
    tmp.write("Util/Sub/f", "x");
    Drive d(tmp.path());
    EXPECT_EQ(d.currentDir(), "");
    EXPECT_EQ(d.changeDir("util\\SUB"), 0);
    EXPECT_EQ(d.currentDir(), "Util\\Sub");
    // A name without a leading backslash is looked up in the current directory, here Util\Sub.
    EXPECT_TRUE(d.resolve("F").exists);
    EXPECT_EQ(d.changeDir(".."), 0);
    EXPECT_EQ(d.currentDir(), "Util");
    EXPECT_EQ(d.changeDir("\\"), 0);
    EXPECT_EQ(d.currentDir(), "");
    EXPECT_EQ(d.changeDir("missing"), dos::kPathNotFound);
    EXPECT_EQ(d.changeDir("Util\\Sub\\f"), dos::kPathNotFound);
    EXPECT_EQ(d.setCurrentHostDir("/"), dos::kPathNotFound);
}

TEST(DriveFiles, WritesGoThroughATemporaryFileThatOnlyCommitPutsInPlace) {
    TempDir tmp;
    tmp.write("Config.Sys", "old");
    Drive d(tmp.path());
    // Directory iteration has no fixed order, so the full list is compared only where a single
    // entry is expected.
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp.path())) out.push_back(e.path().filename().string());
        return out;
    };
    {
        // The writer leaves this block without a commit; its destruction must remove the temporary
        // file and leave the target as it was.
        DriveWriter w;
        ASSERT_EQ(d.create("CONFIG.SYS", w), 0);
        ASSERT_EQ(d.write(w, "new", 3), 0);
        EXPECT_EQ(tmp.read("Config.Sys"), "old");
        EXPECT_EQ(names().size(), 2u);   // the target and the temporary file
    }
    EXPECT_EQ(tmp.read("Config.Sys"), "old");
    EXPECT_EQ(names(), std::vector<std::string>{"Config.Sys"});

    DriveWriter w;
    ASSERT_EQ(d.create("config.sys", w), 0);
    ASSERT_EQ(d.write(w, "new", 3), 0);
    ASSERT_EQ(d.commit(w), 0);
    EXPECT_EQ(tmp.read("Config.Sys"), "new");
    EXPECT_EQ(names(), std::vector<std::string>{"Config.Sys"});
    EXPECT_EQ(d.commit(w), dos::kInvalidHandle);
}

TEST(DriveFiles, InjectedFaultsSpendTheirBudgetAcrossCalls) {
    TempDir tmp;
    tmp.write("IN.BIN", std::string(100, 'x'));
    Drive d(tmp.path());
    DriveReader r;
    ASSERT_EQ(d.openRead("in.bin", r), 0);
    EXPECT_EQ(r.size, 100);
    // The budget counts bytes: 20 of 30 go to the first read, the second asks for 64 and succeeds
    // short with 10, and only the third, with nothing left, fails.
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
    // Three of five bytes pass. The next four exceed the remaining two, which is an error and not
    // a short write, and even a single byte fails afterwards.
    d.faults.writeBudget = 5;
    d.faults.writeErrno = ENOSPC;
    EXPECT_EQ(d.write(w, "abc", 3), 0);
    EXPECT_EQ(d.write(w, "defg", 4), dos::kWriteFault);
    EXPECT_EQ(d.write(w, "h", 1), dos::kWriteFault);
}
