// Start-up checks of the launcher: these need no terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::RunWithoutTerminal;

// Help and version must succeed without depending on the drive. The listing taken before the three
// runs is compared after the last, so a file that one of them made there would fail the test.
TEST(Launcher, HelpAndVersionPrintAndTouchNothing) {
    TempDir drive;
    drive.write("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    auto before = drive.listing();
    auto help = RunWithoutTerminal({"--help"}, {{"BOOTDECK_DRIVE", drive.path().string()}}, drive.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: boot-deck"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("BOOTDECK_DRIVE"), std::string::npos);
    for (const char* command : {"list [--json]", "show N", "select N", "select --title TITLE", "add --title TITLE", "save-current"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    EXPECT_NE(help.out.find("NO_COLOR          set and not empty: monochrome"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
    auto version = RunWithoutTerminal({"--version"}, {}, drive.path());
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // output begins with this text.
    EXPECT_EQ(version.out.rfind("boot-deck ", 0), 0u) << version.out;
    // Even a bad drive does not matter to them.
    auto badDrive = RunWithoutTerminal({"--help"}, {{"BOOTDECK_DRIVE", "/no/such/folder"}}, drive.path());
    EXPECT_EQ(badDrive.status, 0);
    EXPECT_EQ(drive.listing(), before);
}

// Status 2 is also what a bad drive and a missing terminal give, so the status alone would not
// show that the argument was refused; the start of the error text does.
TEST(Launcher, AnyOtherArgumentIsAUsageErrorOnOneLine) {
    TempDir drive;
    auto before = drive.listing();
    // A word with a dash is refused as an argument, a bare word as a command. With an extra word
    // behind it, --help itself is the one named. A complaint from within a command carries the
    // command's name first.
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--frobnicate"}, "unknown argument '--frobnicate'"},
        {{"C:\\"}, "unknown command 'C:\\'"},
        {{"--help", "extra"}, "unknown argument '--help'"},
        {{"-x"}, "unknown argument '-x'"},
        {{"list", "extra"}, "list: unknown argument 'extra'"},
    };
    for (const auto& c : cases) {
        auto r = RunWithoutTerminal(c.args, {{"BOOTDECK_DRIVE", drive.path().string()}}, drive.path());
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.err.rfind(std::string("boot-deck: ") + c.reason, 0), 0u) << r.err;
        // The first line break is the last character, so the message is exactly one line. For an
        // empty text both sides would be npos and compare equal; the prefix check before this one
        // catches that.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(drive.listing(), before);
}

TEST(Launcher, BadDriveStopsBeforeAnything) {
    TempDir tmp;
    tmp.write("drive/AUTOEXEC.BAT", "@ECHO OFF\r\n");
    tmp.write("afile", "x");
    tmp.write("elsewhere/x", "x");
    fs::path drive = tmp.path() / "drive";
    auto before = tmp.listing();
    // The first three cases run from inside the drive folder, so the refusal is about the value;
    // the last names a good drive and fails on the current directory alone.
    struct Case {
        const char* what;
        std::string env;
        fs::path cwd;
        const char* message;
    } cases[] = {
        {"missing folder", (tmp.path() / "missing").string(), drive, "not an existing folder"},
        {"a file", (tmp.path() / "afile").string(), drive, "not a FAT disk image: a file of 1 bytes"},
        {"empty", "", drive, "empty"},
        {"current directory outside", drive.string(), tmp.path() / "elsewhere", "not inside"},
    };
    for (const auto& c : cases) {
        auto r = RunWithoutTerminal({}, {{"BOOTDECK_DRIVE", c.env}}, c.cwd);
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
    }
    // The full screen needs the current directory inside the drive whichever
    // names it, and the message names the one that did.
    auto r = RunWithoutTerminal({"--drive", drive.string()}, {}, tmp.path() / "elsewhere");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is not inside " + drive.string() + " (given by --drive)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("name with --drive the drive folder"), std::string::npos) << r.err;
    EXPECT_EQ(tmp.listing(), before);
}

TEST(Launcher, NoTerminalToDrawOn) {
    TempDir drive;
    drive.write("sub/x", "x");
    auto before = drive.listing();
    // The current directory is a subfolder of the drive, which counts as inside it, so the missing
    // terminal is what is left to refuse.
    auto r = RunWithoutTerminal({}, {{"BOOTDECK_DRIVE", drive.path().string()}}, drive.path() / "sub");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no terminal"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(drive.listing(), before);
}

// A disk image that is not FAT, or that another program holds locked, stops
// the program before it draws, naming what it found, with the image's bytes
// untouched; so does a good image without a terminal.
TEST(Launcher, ImagesThatCannotBeDriveCStopBeforeAnything) {
    TempDir tmp;
    auto bytesOf = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const fs::path qcow = tmp.path() / "disk.qcow2";
    // The length of 8 is needed because the header holds zero bytes: built from the bare literal,
    // the string would stop after QFI and FBh.
    std::ofstream(qcow, std::ios::binary) << std::string("QFI\xFB\0\0\0\3", 8) << std::string(4096, '\0');
    const fs::path linux = tmp.path() / "linux.img";
    Sh("truncate -s 8M " + Quote(linux.string()) + " && printf 'start=2048, type=83\\n' | " + kSfdisk +
       Quote(linux.string()));
    const fs::path good = tmp.path() / "c.img";
    FatImageFile image = MakeFatImage(good, FatKinds()[0]);
    image.put("AUTOEXEC.BAT", "@ECHO OFF\r\n");
    const fs::path locked = tmp.path() / "locked.img";
    // Copied before the lock is taken: c.img itself stays unlocked, so it can get as far as the
    // missing terminal.
    fs::copy_file(good, locked);
    int holder = ::open(locked.c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl{};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 100;
    fl.l_len = 1;
    // This kind of lock belongs to the open file description and goes away when that is closed, so
    // holder stays open until after the loop. A shared lock on a single byte is enough for the
    // program to refuse the image.
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &fl), 0);

    struct Case {
        std::string env;
        const char* message;
    } cases[] = {
        {qcow.string(), "not a FAT disk image: a qcow2 image"},
        {linux.string(), "a partition table with no FAT partition (types 83h)"},
        {linux.string() + "@1", "partition 1 (type 83h) holds no FAT file system"},
        {good.string() + "@2", "no partition 2"},
        {locked.string(), "emulator"},
        {good.string(), "no terminal"},
    };
    for (const auto& c : cases) {
        // Cuts off a partition suffix to get the file to read: linux.img@1 becomes linux.img. The
        // qcow2 path has no .img, so npos + 4 wraps to 3 and leaves the first three characters of
        // the path; when these name no file, the exists test falls back to the whole value.
        const std::string file = c.env.substr(0, c.env.rfind(".img") + 4);
        const std::string before = bytesOf(fs::exists(file) ? file : c.env);
        auto r = RunWithoutTerminal({}, {{"BOOTDECK_DRIVE", c.env}}, tmp.path());
        EXPECT_EQ(r.status, 2) << c.env;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.env << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.env;
        EXPECT_TRUE(bytesOf(fs::exists(file) ? file : c.env) == before) << c.env;
    }
    ::close(holder);
}
