// The commands and options of everyday use on the real program, each on a
// drive folder and on a FAT16 hard-disk image.
#include <gtest/gtest.h>

#include <strings.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::ProcessResult;

namespace {

const std::string kAutoexec = "PROMPT $P$G\r\n";
const std::string kConfigSys = "FILES=30\r\n";

// Drive C: as a folder or as an image, with the root pair, beside a folder
// for host files.
struct Drive {
    TempDir tmp;
    bool isImage;
    std::optional<FatImageFile> image;

    explicit Drive(bool onImage) : isImage(onImage) {
        if (isImage) image = MakeFatImage(tmp.path() / "dos.img", FatKinds()[1]);
        else fs::create_directory(tmp.path() / "c");
        put("AUTOEXEC.BAT", kAutoexec);
        put("CONFIG.SYS", kConfigSys);
    }
    std::string path() const { return isImage ? image->path.string() : (tmp.path() / "c").string(); }

    void put(const std::string& name, const std::string& bytes) {
        if (isImage) image->put(name, bytes);
        else tmp.write("c/" + name, bytes);
    }
    // A file's bytes; none when it is missing.
    std::optional<std::string> get(const std::string& name) const {
        if (!isImage) {
            // DOS names: any spelling on the disk.
            for (const auto& e : fs::directory_iterator(tmp.path() / "c"))
                if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0)
                    return tmp.read("c/" + e.path().filename().string());
            return std::nullopt;
        }
        const std::string bytes = image->type(name);
        if (bytes == "<missing>") return std::nullopt;
        return bytes;
    }
    // A host file beside the drive; its path.
    std::string host(const std::string& name, const std::string& bytes) const {
        tmp.write("host/" + name, bytes);
        return (tmp.path() / "host" / name).string();
    }

    ProcessResult run(std::vector<std::string> args, const e2e::Env& env = {}) const {
        args.insert(args.begin(), {"--drive", path()});
        return e2e::RunWithoutTerminal(args, env, tmp.path(), 20);
    }
    // A command that must work.
    void ok(const std::vector<std::string>& args) const {
        const ProcessResult r = run(args);
        ASSERT_EQ(r.status, 0) << ::testing::PrintToString(args) << "\n" << r.err;
    }
};

class Everyday : public ::testing::TestWithParam<bool> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Drives, Everyday, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Image" : "Folder"; });

// A file written on Windows comes in with --charset where code page 437
// holds its characters; one that does not is refused, naming the first.
TEST_P(Everyday, CharsetReadsAWindowsFile) {
    Drive d(GetParam());
    const std::string windows = d.host("win.bat", "ECHO Syst\xE8me pr\xEAt\r\n");
    const std::string config = d.host("win.sys", "FILES=40\r\n");
    ProcessResult r = d.run({"add", "--title", "Win", "--autoexec", windows, "--config", config});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not UTF-8 (give --charset NAME"), std::string::npos) << r.err;

    d.ok({"add", "--title", "Win", "--autoexec", windows, "--config", config, "--charset", "WINDOWS-1252"});
    r = d.run({"show", "2", "--autoexec"});
    EXPECT_NE(r.out.find("ECHO Syst\xC3\xA8me pr\xC3\xAAt\n"), std::string::npos) << r.out;
    EXPECT_NE(d.get("B_AUTO2.BAT").value_or("").find("ECHO Syst\x8Ame pr\x88t\r\n"), std::string::npos);

    const std::string euro = d.host("euro.bat", "ECHO ok\r\nECHO 5 \x80\r\n");
    r = d.run({"set", "2", "--autoexec", euro, "--charset", "windows-1252"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boot-deck: " + euro + ": line 2, column 8: '\xE2\x82\xAC' is a character that code page 437 lacks\n");
    r = d.run({"set", "2", "--autoexec", euro, "--charset", "NO-SUCH-SET"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("'NO-SUCH-SET' is no character set"), std::string::npos) << r.err;
    EXPECT_NE(d.run({"show", "2", "--autoexec"}).out.find("Syst\xC3\xA8me"), std::string::npos);

    // The menu import reads its files the same way.
    const std::string menu = d.host("menu.sys", "[MENU]\r\nMENUITEM=A, Syst\xE8me\r\n[A]\r\nFILES=10\r\n");
    const std::string batch = d.host("menu.bat", "ECHO %CONFIG%\r\n");
    d.ok({"import-menu", "--config", menu, "--autoexec", batch, "--charset", "WINDOWS-1252"});
    EXPECT_NE(d.run({"list"}).out.find("  3   Syst\xC3\xA8me\n"), std::string::npos) << d.run({"list"}).out;
}

// A host file that cannot be read says why.
TEST_P(Everyday, AnUnreadableHostFileSaysWhy) {
    Drive d(GetParam());
    const std::string ok = d.host("ok", "REM\n");
    const ProcessResult r = d.run({"add", "--title", "T", "--autoexec", ok + ".missing", "--config", ok});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boot-deck: " + ok + ".missing: cannot be read (no such file or directory)\n");
}

// select names what became of each root file.
TEST_P(Everyday, SelectSaysWhichRootFileWasCreated) {
    Drive d(GetParam());
    const std::string batch = d.host("g.bat", "ECHO games\n"), config = d.host("g.sys", "FILES=40\n");
    d.ok({"add", "--title", "Games", "--autoexec", batch, "--config", config});
    d.ok({"select", "1"});
    if (d.isImage) d.image->m("mdel", "::CONFIG.SYS");
    else fs::remove(d.tmp.path() / "c" / "CONFIG.SYS");
    const ProcessResult r = d.run({"select", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "kept the old root files as AUTOEXEC.BK1\n"
                     "replaced AUTOEXEC.BAT and created CONFIG.SYS with configuration 2: Games\n");
    EXPECT_EQ(d.get("CONFIG.SYS"), d.get("B_CONF2.SYS"));
}
