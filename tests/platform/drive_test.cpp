#include <gtest/gtest.h>

#include "platform/drive.h"
#include "platform/test_platform.h"

namespace fs = std::filesystem;

TEST(Drive, MatchesNamesWithoutRegardToCaseAndStaysInsideTheRoot) {
    TempDir tmp;
    tmp.write("Util/Sub/Config.Sys", "x");
    tmp.write("AUTOEXEC.BAT", "y");
    fs::create_directories(tmp.path() / "out");
    fs::create_directory_symlink("/tmp", tmp.path() / "escape");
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
    EXPECT_TRUE(d.resolve("F").exists);
    EXPECT_EQ(d.changeDir(".."), 0);
    EXPECT_EQ(d.currentDir(), "Util");
    EXPECT_EQ(d.changeDir("\\"), 0);
    EXPECT_EQ(d.currentDir(), "");
    EXPECT_EQ(d.changeDir("missing"), dos::kPathNotFound);
    EXPECT_EQ(d.changeDir("Util\\Sub\\f"), dos::kPathNotFound);
    EXPECT_EQ(d.setCurrentHostDir("/"), dos::kPathNotFound);
}
