// --freedos and BOOTDECK_DOS on the real program: FreeDOS's root pair
// (FDCONFIG.SYS and the batch file its SHELL line names) imported, exported,
// installed and marked, on a folder and on a FAT image.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/dos_lines.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::RunWithoutTerminal;

namespace {

using Lines = std::vector<std::string>;

// A digit before "?" ties a line to that menu choice; a line with no digit, such as SHELL, belongs
// to both. Split up, choice 1 gets JEMMEX.EXE and choice 2 HIMEMX.EXE, and the /P= of SHELL leads
// to FDAUTO.BAT.
const Lines kFdconfig = {"MENU 1 - With JEMMEX", "MENU 2 - Plain", "MENUDEFAULT=1,5",
                         "1?DEVICE=C:\\FREEDOS\\JEMMEX.EXE", "2?DEVICE=C:\\FREEDOS\\HIMEMX.EXE", "!DOSDATA=UMB",
                         "SHELL=C:\\COMMAND.COM /E:1024 /P=C:\\FDAUTO.BAT"};
// %CONFIG% holds the number of the choice made at the menu, so CTMOUSE is loaded for choice 1
// only.
const Lines kFdauto = {"@ECHO OFF", "IF \"%CONFIG%\"==\"1\" LH C:\\FREEDOS\\CTMOUSE.EXE"};

// A scratch drive holding a DOS pair and a FreeDOS pair side by side, so a test can tell which of
// them a command touched. put, get and run hide whether it is a folder or an image.
struct Drive {
    TempDir tmp;
    std::optional<FatImageFile> image;
    // Declared after tmp, because its initializer calls tmp.path(). Commands run from here,
    // outside the drive, so they find it only through --drive.
    fs::path other = tmp.path() / "other";

    explicit Drive(bool onImage) {
        fs::create_directories(other);
        // run() passes the bare image path with no "@1" behind it, so this must be a kind without
        // a partition.
        if (onImage) image = MakeFatImage(tmp.path() / "c.img", FatKinds().front());
        put("CONFIG.SYS", {"FILES=20"});
        put("AUTOEXEC.BAT", {"ECHO dos"});
        put("FDCONFIG.SYS", kFdconfig);
        put("FDAUTO.BAT", kFdauto);
    }
    void put(const std::string& name, const Lines& lines) const {
        if (image) image->put(name, DosLines(lines));
        else tmp.write("c/" + name, DosLines(lines));
    }
    std::string get(const std::string& name) const { return image ? image->type(name) : tmp.read("c/" + name); }
    e2e::ProcessResult run(const Lines& args, const e2e::Env& env = {}) const {
        Lines all = {"--drive", image ? image->path.string() : (tmp.path() / "c").string()};
        all.insert(all.end(), args.begin(), args.end());
        return RunWithoutTerminal(all, env, other, 30);
    }
};

// A configuration's file without the head that names its number.
std::string Body(const std::string& file) {
    std::string out;
    for (size_t at = 0; at < file.size();) {
        size_t end = file.find('\n', at);
        // Keeps the line end with its line. "A\nB" gives "A\n" and then "B": the last find returns
        // npos and the rest of the file is taken.
        end = end == std::string::npos ? file.size() : end + 1;
        const std::string line = file.substr(at, end - at);
        if (line.find("Autoexec.bat : ") == std::string::npos && line.find("Config.sys : ") == std::string::npos)
            out += line;
        at = end;
    }
    return out;
}

const e2e::Env kFreedos = {{"BOOTDECK_DOS", "freedos"}};

}  // namespace

TEST(FreedosProgram, ImportInstallMarkAndExportTheFreedosRootPair) {
    // The commands build on each other, so their order fixes the numbers: the import adds 2 and 3,
    // save-current adds 4, and the second import adds 5 and 6.
    for (bool onImage : {false, true}) {
        SCOPED_TRACE(onImage ? "image" : "folder");
        const Drive d(onImage);
        auto r = d.run({"import-menu", "--freedos"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "added configuration 2: With JEMMEX\nadded configuration 3: Plain\n");
        // Configuration 3 comes from choice 2, so the "1?" line with JEMMEX must not have come
        // along.
        EXPECT_EQ(d.run({"show", "3", "--config"}).out.find("JEMMEX"), std::string::npos);

        // select --freedos installs FDCONFIG.SYS and FDAUTO.BAT, keeping the old pair.
        r = d.run({"select", "3", "--freedos"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "kept the old root files as AUTOEXEC.BK1 and FDCONFIG.BK1\n"
                         "replaced FDAUTO.BAT and FDCONFIG.SYS with configuration 3: Plain\n");
        EXPECT_EQ(d.get("CONFIG.SYS"), DosLines({"FILES=20"}));
        const std::string marked = d.run({"list"}, kFreedos).out;
        EXPECT_NE(marked.find("  3 * Plain"), std::string::npos) << marked;
        // Without the setting the root pair is CONFIG.SYS and AUTOEXEC.BAT, which the select left
        // alone, so 3 is not marked. The two diffs below differ for the same reason: status 0 for
        // equal, 1 for different.
        EXPECT_EQ(d.run({"list"}).out.find("3 *"), std::string::npos);
        EXPECT_EQ(d.run({"current"}, kFreedos).out, "3 Plain\n");
        EXPECT_EQ(d.run({"diff", "3"}, kFreedos).status, 0);
        EXPECT_EQ(d.run({"diff", "3"}).status, 1);
        // save-current --freedos reads the same pair back.
        ASSERT_EQ(d.run({"save-current", "--title", "Again", "--freedos"}).status, 0);
        for (const auto& [part, file] : {std::pair{"--autoexec", "FDAUTO.BAT"}, std::pair{"--config", "FDCONFIG.SYS"}}) {
            std::string root = d.get(file);
            // The installed file must hold the end-of-file byte: without it find gives npos, and
            // erase throws std::out_of_range.
            root.erase(root.find('\x1A'));
            EXPECT_NE(d.run({"show", "4", "--raw", part}).out.find(root), std::string::npos) << root;
        }

        // Without --freedos, once on standard error: FreeDOS reads FDCONFIG.SYS.
        r = d.run({"select", "2"});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string notice = "boot-deck: the root holds FDCONFIG.SYS: FreeDOS reads it and not the CONFIG.SYS "
                                   "being installed (--freedos works on FDCONFIG.SYS)\n";
        EXPECT_NE(r.err.find(notice), std::string::npos) << r.err;
        // First and last occurrence at the same place means the notice came once. Two npos would
        // be equal too, hence the check before it.
        EXPECT_EQ(r.err.find(notice), r.err.rfind(notice));

        // The export installed and imported again gives the files back.
        ASSERT_EQ(d.run({"export-menu", "2", "3", "--to-root"}, kFreedos).status, 0);
        const std::string menu = d.get("FDCONFIG.SYS");
        EXPECT_NE(menu.find("MENUDEFAULT=1,5"), std::string::npos) << menu;
        ASSERT_EQ(d.run({"import-menu"}, kFreedos).status, 0);
        for (const char* part : {"--autoexec", "--config"})
            for (const auto& [was, again] : {std::pair{"2", "5"}, std::pair{"3", "6"}}) {
                const std::string a = Body(d.run({"show", was, "--raw", part}).out);
                EXPECT_EQ(a, Body(d.run({"show", again, "--raw", part}).out));
                // Two commands that both printed nothing would compare equal.
                EXPECT_NE(a, "");
            }
    }
}

TEST(FreedosProgram, RefusalsAndUsageErrors) {
    Drive d(false);
    EXPECT_EQ(d.run({"list"}, {{"BOOTDECK_DOS", "msdos"}}).status, 2);
    // The drive does have an FDAUTO.BAT in its root, but the SHELL line names one in C:\FDOS; the
    // same file name elsewhere must not be accepted.
    d.put("FDCONFIG.SYS", {"1?FILES=1", "2?SHELL=C:\\COMMAND.COM /P=C:\\FDOS\\FDAUTO.BAT"});
    auto r = d.run({"import-menu", "--freedos"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("choice 2 runs C:\\FDOS\\FDAUTO.BAT, which is not in the root"), std::string::npos) << r.err;
    d.put("FDCONFIG.SYS", {"1?FILES=1", "[MENU]"});
    r = d.run({"import-menu", "--freedos"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("FDCONFIG.SYS:2: a DOS 6 [block] header"), std::string::npos) << r.err;
    // check --root --freedos: each choice's lines and the batch file its own SHELL line names.
    d.put("FDCONFIG.SYS", {"1?SHELL=COMMAND.COM /P=C:\\ONE.BAT", "2?SHELLHIGH=COMMAND.COM /P=C:\\TWO.BAT", "2?DOSDATA=UMB",
                           "1?DEVICE=C:\\NONE.SYS"});
    // Each batch file as its own choice runs it.
    d.put("ONE.BAT", {"IF \"%CONFIG%\"==\"1\" C:\\GONE1.EXE", "IF \"%CONFIG%\"==\"2\" C:\\NOT1.EXE"});
    // The NOT programs stand behind the other choice's number. A check that ran a batch file under
    // the wrong %CONFIG%, or ignored the IF, would report them and break the exact comparison
    // below.
    d.put("TWO.BAT", {"IF \"%CONFIG%\"==\"2\" C:\\GONE2.EXE", "IF \"%CONFIG%\"==\"1\" C:\\NOT2.EXE"});
    r = d.run({"check", "--root"}, kFreedos);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "FDCONFIG.SYS:1: COMMAND.COM: no such command interpreter on the drive\n"
                     "FDCONFIG.SYS:2: COMMAND.COM: no such command interpreter on the drive\n"
                     "FDCONFIG.SYS:4: C:\\NONE.SYS: no such driver on the drive\n"
                     "ONE.BAT:1: C:\\GONE1.EXE: no such program on the drive\n"
                     "TWO.BAT:1: C:\\GONE2.EXE: no such program on the drive\n")
        << r.err;
    // The same directive in CONFIG.SYS, checked as plain DOS, earns a remark but keeps status 0.
    // The faulty FDCONFIG.SYS is still in the root and must not count in this run.
    d.put("CONFIG.SYS", {"DOSDATA=UMB"});
    r = d.run({"check", "--root"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("DOSDATA is FreeDOS's own directive"), std::string::npos) << r.out;
}
