// export-menu to host files: two files, written as a pair.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/cli/command_fixture.h"

using namespace cmdtest;

namespace {

TEST(ExportFiles, OneFileNamedTwiceIsRefusedBeforeWriting) {
    TestDrive d;
    TempDir host;
    host.write("menu.sys", "old\n");
    std::filesystem::create_symlink(host.path() / "menu.sys", host.path() / "link.sys");
    std::filesystem::create_symlink(host.path() / "new.sys", host.path() / "dangling.sys");
    std::filesystem::create_directory(host.path() / "sub");
    const std::string f = (host.path() / "menu.sys").string();
    struct Case {
        std::string config, autoexec;
    } cases[] = {
        {f, f},
        {f, (host.path() / "link.sys").string()},
        {f, (host.path() / "sub" / ".." / "menu.sys").string()},
        {(host.path() / "new.sys").string(), (host.path() / "dangling.sys").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoexec);
        const auto before = host.listing();
        CommandResult r = d.run({"export-menu", "--config", c.config, "--autoexec", c.autoexec});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("name one file"), std::string::npos) << r.err;
        EXPECT_EQ(host.listing(), before);
        EXPECT_EQ(host.read("menu.sys"), "old\n");
    }
}

TEST(ExportFiles, TheFirstIsPutBackWhenTheSecondCannotBeWritten) {
    TestDrive d;
    TempDir host;
    const std::string config = (host.path() / "menu.sys").string();
    const std::string autoexec = (host.path() / "none" / "menu.bat").string();   // no such folder
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "an old file" : "a new file");
        if (existed) {
            host.write("menu.sys", "old\n");
        } else {
            std::filesystem::remove(config);
        }
        CommandResult r = d.run({"export-menu", "--config", config, "--autoexec", autoexec});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(autoexec + ": cannot be written"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(config + (existed ? " was put back as it was" : " was removed again")), std::string::npos)
            << r.err;
        EXPECT_EQ(std::filesystem::exists(config), existed);
        if (existed) {
            EXPECT_EQ(host.read("menu.sys"), "old\n");
        }
    }
    CommandResult r = d.run({"export-menu", "--config", config, "--autoexec", (host.path() / "menu.bat").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(host.read("menu.sys"), "old\n");
}

}  // namespace
