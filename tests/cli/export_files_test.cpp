// export-menu to host files: two files, written as a pair; and over the
// root pair, from memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/drive/disk_image.h"
#include "platform/drive/fat_image.h"
#include "store/config_files.h"
#include "tests/cli/command_fixture.h"
#include "tests/support/fat_fixture.h"

using namespace cmdtest;

namespace {

// Four spellings lead to one file: the same path, a symbolic link, a detour through "..", and a
// link to a file that does not exist yet. Comparing the texts of the paths would catch only the
// first.
TEST(ExportFiles, OneFileNamedTwiceIsRefusedBeforeWriting) {
    TestDrive d;
    TempDir host;
    host.write("menu.sys", "old\n");
    std::filesystem::create_symlink(host.path() / "menu.sys", host.path() / "link.sys");
    // The target is missing on purpose. Writing through this link would create new.sys, the very
    // file the other option names.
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
        // Status 2 marks a command line that cannot be carried out as given; a write that fails
        // gives status 1, as in the next test.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("name one file"), std::string::npos) << r.err;
        EXPECT_EQ(host.listing(), before);
        // The old bytes must still be there, which shows that the refusal came before the file was
        // opened for writing.
        EXPECT_EQ(host.read("menu.sys"), "old\n");
    }
}

TEST(ExportFiles, TheFirstIsPutBackWhenTheSecondCannotBeWritten) {
    TestDrive d;
    TempDir host;
    const std::string config = (host.path() / "menu.sys").string();
    const std::string autoexec = (host.path() / "none" / "menu.bat").string();   // no such folder
    // Undoing the first write means two different things: an old file gets its bytes back, while a
    // file the command created is deleted. The message must say which of the two was done.
    for (bool existed : {true, false}) {
        SCOPED_TRACE(existed ? "an old file" : "a new file");
        if (existed) {
            host.write("menu.sys", "old\n");
        } else {
            // The round before put the old file back, so it has to go before the case of a new
            // file can be tried.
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
    // With a folder that exists the same command succeeds, so the failures above came from the
    // second path alone.
    CommandResult r = d.run({"export-menu", "--config", config, "--autoexec", (host.path() / "menu.bat").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(host.read("menu.sys"), "old\n");
}

// A drive, a folder or a FAT image, with two configurations and the root pair.
struct MenuDrive {
    // A set img means the drive is a FAT image; null means it is the folder "c" under tmp. The
    // other methods choose by that pointer.
    explicit MenuDrive(bool image) {
        if (image) img = std::make_unique<FatImageFile>(MakeFatImage(tmp.path() / "disk.img", FatKinds()[1]));
        else std::filesystem::create_directory(tmp.path() / "c");
        put("AUTOEXEC.BAT", kAutoexec);
        put("CONFIG.SYS", kConfigSys);
        put("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("Games", 2));
        // Configuration 1 repeats the root pair, so the root files are already held by a
        // configuration.
        put("B_AUTO1.BAT", kAutoexec);
        put("B_CONF1.SYS", kConfigSys);
        put("B_AUTO2.BAT", "ECHO 2\r\n");
        put("B_CONF2.SYS", "FILES=2\r\n");
    }
    void put(const std::string& name, const std::string& bytes) const {
        if (img) img->put(name, bytes);
        else std::ofstream(tmp.path() / "c" / name, std::ios::binary) << bytes;
    }
    // Whether a B_MENU file is in the root folder (any letter case).
    bool menuFileThere() const {
        // Only for a folder drive: an image drive has no folder "c", and the iterator would throw.
        for (const auto& e : std::filesystem::directory_iterator(tmp.path() / "c")) {
            std::string name = e.path().filename().string();
            // toupper takes an int in the range of unsigned char, so a negative char has to be
            // cast first.
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (name.rfind("B_MENU.", 0) == 0) return true;
        }
        return false;
    }
    // Opens the drive anew for each command, so every call acts as a separate start of the program
    // and sees only what the last one left on the drive.
    CommandResult run(const std::vector<std::string>& args, const std::function<int(DriveCall)>& hook = {}) {
        std::unique_ptr<TestPlatform> host;
        if (img) {
            std::string error;
            auto fat = FatImage::open(img->path.string(), ProbeDiskImage(img->path.string(), 0), error);
            // ASSERT macros work only in functions returning void, so the checks in this helper
            // are EXPECT.
            EXPECT_TRUE(fat) << error;
            host = std::make_unique<TestPlatform>(img->path, std::move(fat));
        } else {
            host = std::make_unique<TestPlatform>(tmp.path() / "c");
        }
        host->drive().faults.hook = hook;
        EXPECT_EQ(host->drive().lock(DriveLock::Exclusive), 0);
        Invocation command;
        std::string error;
        EXPECT_TRUE(ParseCommandLine(args, command, error)) << error;
        AttachLibrary(*host);
        CommandResult r = RunCommand(command);
        // The library was attached to host, which is destroyed on return, so the cleanup has to
        // come first.
        LibraryCleanup();
        return r;
    }
    // Declared before img so that it is destroyed after it; the image file lies in this folder.
    TempDir tmp;
    std::unique_ptr<FatImageFile> img;
};

TEST(ExportToRoot, NoStagedMenuFileAtAnyMoment) {
    // A folder: looked at before every host call, the install stopped after
    // its journal was written.
    {
        MenuDrive d(false);
        bool seen = false;
        int renames = 0;
        const CommandResult r = d.run({"export-menu", "--to-root"}, [&](DriveCall call) {
            // Once true, seen stays true. A file made and deleted within the run would be missed
            // by a look at the end only.
            seen = seen || d.menuFileThere();
            // The first rename puts the journal in place and the second, for a root file, fails,
            // so the run ends with status 5 and a journal to finish.
            return call == DriveCall::Rename && ++renames == 2 ? EIO : 0;
        });
        EXPECT_EQ(r.status, 5) << r.out << r.err;
        EXPECT_FALSE(seen);
        EXPECT_FALSE(d.menuFileThere());
        // Without a hook nothing fails, so this run gets past the journal left behind and the menu
        // reaches the root.
        const CommandResult done = d.run({"export-menu", "--to-root"});
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_NE(d.tmp.read("c/CONFIG.SYS").find("[MENU]"), std::string::npos);
    }
    // An image: a B_MENU file ever made leaves its directory entry, deleted
    // or not.
    {
        MenuDrive d(true);
        const CommandResult r = d.run({"export-menu", "--to-root"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(d.img->type("CONFIG.SYS").find("[MENU]"), std::string::npos);
        std::ifstream in(d.img->path, std::ios::binary);
        const std::string raw(std::istreambuf_iterator<char>(in), {});
        // Deleting a file on FAT overwrites the first byte of its directory entry and leaves the
        // rest, so the search omits the "B". Names are padded to eight characters without a dot:
        // B_MENU.BAT is stored as "B_MENU  BAT".
        EXPECT_EQ(raw.find("_MENU  BAT"), std::string::npos);
        EXPECT_EQ(raw.find("_MENU  SYS"), std::string::npos);
    }
}

TEST(ExportToRoot, AnOlderRunsMenuPairIsRemovedNotUsed) {
    MenuDrive d(false);
    d.put("B_MENU.BAT", "ECHO stale\r\n");
    d.put("B_MENU.SYS", "FILES=1\r\n");
    const CommandResult r = d.run({"export-menu", "--to-root"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(d.menuFileThere());
    // Being removed is not enough; the text of the old pair must not have reached the root files
    // either.
    EXPECT_EQ(d.tmp.read("c/AUTOEXEC.BAT").find("stale"), std::string::npos);
    EXPECT_NE(d.tmp.read("c/CONFIG.SYS").find("[MENU]"), std::string::npos);
}

}  // namespace
