// The program on a FAT disk image, in a real terminal and from the command
// line: mtools and fsck.fat read back what it wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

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
        std::ifstream booted(tmp.path() / "booted.txt", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(booted), {}), batch);
        EXPECT_EQ(image.fsck(), "");
    }
}

TEST(ImageCommandLine, ListSelectAndAddWorkOnAnImage) {
    TempDir tmp;
    FatImageFile image = MakeFatImage(tmp.path() / "dos.img", FatKinds()[2]);
    image.put("AUTOEXEC.BAT", kAutoexec);
    image.put("CONFIG.SYS", kConfigSys);
    tmp.write("new.bat", "REM new\r\n");
    tmp.write("new.sys", "FILES=40\r\n");
    const std::string drive = image.path.string() + "@1";
    auto run = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--drive", drive};
        all.insert(all.end(), args.begin(), args.end());
        return e2e::RunWithoutTerminal(all, {}, tmp.path());
    };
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
