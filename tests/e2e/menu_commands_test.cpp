// check, import-menu and export-menu on the real program, on folders and
// FAT images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/clean_pair.h"
#include "tests/support/dos_lines.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::RunWithoutTerminal;

namespace {

using Lines = std::vector<std::string>;

// The constructor puts the same files on a folder drive or into an image, and run() carries out
// one command on it with --drive in front. Members are initialised in the order they stand, so tmp
// must stay before root and other, which take their paths from it. The folder other lies outside
// the drive and is the current directory of each run, so a test can name host files there by their
// bare names.
struct Drive {
    TempDir tmp;
    fs::path root = tmp.path() / "c";
    std::optional<FatImageFile> image;
    fs::path other = tmp.path() / "other";

    // A folder drive, or a FAT12 floppy image, with these files (spelled in
    // lower case on a folder, as DOS does not care).
    Drive(bool onImage, const Lines& files, const Lines& config, const Lines& autoexec) {
        fs::create_directories(other);
        if (onImage) {
            image = MakeFatImage(tmp.path() / "c.img", FatKinds().front());
            for (const std::string& f : files) {
                // Several files can share a folder, and -D s lets mmd skip one that is there
                // already instead of asking. The name is cut at the first slash, so DOS/ANSI.SYS
                // makes DOS; a deeper folder would not be made.
                if (f.find('/') != std::string::npos) image->m("mmd", "-D s ::" + f.substr(0, f.find('/')));
                image->put(f, "x");
            }
            image->put("CONFIG.SYS", DosLines(config));
            image->put("AUTOEXEC.BAT", DosLines(autoexec));
        } else {
            for (std::string f : files) {
                for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                tmp.write("c/" + f, "x");
            }
            tmp.write("c/CONFIG.SYS", DosLines(config));
            tmp.write("c/AUTOEXEC.BAT", DosLines(autoexec));
        }
    }
    std::string path() const { return image ? image->path.string() : root.string(); }
    e2e::ProcessResult run(const Lines& args) const {
        Lines all = {"--drive", path()};
        all.insert(all.end(), args.begin(), args.end());
        return RunWithoutTerminal(all, {}, other, 30);
    }
};

}  // namespace

// The rules themselves are the dos library's tests; here the drive answers
// the check's questions: files and folders in another letter case, a program
// found under one of its extensions, the report and the status.
TEST(CheckProgram, TheDriveAnswersOnAFolderAndAnImage) {
    struct Case {
        const char* what;
        std::function<void(Lines& config, Lines& autoexec, Lines& files)> change;
        std::string found;   // what check --root prints beside the clean set-up's note
        int status;          // 1 for a fault, 0 for notes alone
    } cases[] = {
        {"clean", [](Lines&, Lines&, Lines&) {}, "", 0},
        {"a DEVICEHIGH driver missing behind its switches", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 2); },
         "CONFIG.SYS:4: C:\\DOS\\ANSI.SYS: no such driver on the drive\n", 1},
        {"a program without extension missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 4); },
         "AUTOEXEC.BAT:3: C:\\DOS\\MOUSE: no such program on the drive (tried .COM, .EXE and .BAT)\n", 1},
        {"a PATH folder missing", [](Lines&, Lines& a, Lines&) { a[1] = "PATH=C:\\DOS;C:\\NOWHERE\\;Z:\\"; },
         "AUTOEXEC.BAT:2: PATH folder C:\\NOWHERE\\ does not exist\n", 0},
    };
    const std::string note = "AUTOEXEC.BAT:2: Z:\\: on drive Z:, not checked\n";
    for (bool onImage : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (onImage ? " (image)" : " (folder)"));
            Lines config = kCleanConfig, autoexec = kCleanAutoexec, files = kDriveFiles;
            c.change(config, autoexec, files);
            const Drive d(onImage, files, config, autoexec);
            const auto r = d.run({"check", "--root"});
            // The driver file's findings first, each file's in line order.
            const bool afterNote = c.found.rfind("AUTOEXEC.BAT:", 0) == 0 && c.found.rfind("AUTOEXEC.BAT:2:", 0) != 0;
            EXPECT_EQ(r.out, afterNote ? note + c.found : c.found + note);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(CheckProgram, KindsInJsonTextAfterTheEndMarkAndAMissingConfiguration) {
    Drive d(false, kDriveFiles, kCleanConfig, kCleanAutoexec);
    // An installer that appended with >> after the end mark.
    d.tmp.write("c/CONFIG.SYS", DosLines(kCleanConfig) + "\x1A" + "DEVICE=C:\\CD\\CD.SYS\r\n");
    // The text behind the mark yields one note, with nothing about the driver its DEVICE line
    // names. Neither finding is a fault, so the status stays 0.
    auto r = d.run({"check", "--root", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[\n  {\"file\": \"CONFIG.SYS\", \"line\": 12, \"message\": \"text after the end mark (1Ah), which DOS "
              "never reads\", \"fault\": false},\n"
              "  {\"file\": \"AUTOEXEC.BAT\", \"line\": 2, \"message\": \"Z:\\\\: on drive Z:, not checked\", "
              "\"fault\": false}\n]\n");
    r = d.run({"check", "9"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "boot-deck: no configuration 9 (there are 1)\n");
}

namespace {

// Every file of a folder with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    // Keyed by the path relative to dir, so two snapshots are equal when the same files hold the
    // same bytes. Folders have no entry: an empty one that appears goes unnoticed.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadHostFile(e.path());
    return files;
}

}  // namespace

TEST(MenuProgram, ImportOfAnExportGivesBackTheConfigurationsFilesByteForByte) {
    // With a fixed seed, and % instead of a standard distribution, whose results may differ
    // between libraries, the same files are drawn on each run. The generator runs on through the
    // four set-ups, so an added draw changes those that follow.
    std::mt19937 rng(1993);
    // Holds labels and jumps that could clash once several batch files share one AUTOEXEC.BAT, a
    // jump and label in different letter case, an empty line, a tab and letters beyond ASCII. The
    // order counts: batch files draw from the whole list, driver files from index 5 to 14.
    const Lines pieces = {"@ECHO OFF", "GOTO END", ":END", "goto Loop", ":loop", "PATH C:\\DOS", "SET BLASTER=A220 I5",
                          "REM \xC3\xA9t\xC3\xA9", "", "IF ERRORLEVEL 1 GOTO MENUEND", ":CONFIG3", "DEVICE=C:\\X.SYS",
                          "FILES=30", "; comment", "\tBUFFERS=9"};
    for (bool onImage : {false, true})
        for (bool viaHost : {false, true}) {
            SCOPED_TRACE(std::string(onImage ? "image" : "folder") + (viaHost ? ", host files" : ", root pair"));
            Drive from(onImage, {}, {"FILES=30"}, {"@ECHO OFF"});
            std::ofstream(from.other / "empty.txt");
            // Gives 2 to 7 added configurations, numbered from 2 since the drive's own pair is
            // configuration 1. A menu of them stays within the 9 items that DOS offers.
            const int count = 2 + static_cast<int>(rng() % 6);
            for (int n = 0; n < count; ++n) {
                std::string batch, driver;
                for (int k = static_cast<int>(rng() % 9); k > 0; --k) batch += pieces[rng() % pieces.size()] + "\n";
                for (int k = static_cast<int>(rng() % 9); k > 0; --k) driver += pieces[5 + rng() % 10] + "\n";
                // The temporary stream closes at the end of the statement, so the bytes are in the
                // file before add reads it.
                std::ofstream(from.other / "b.txt", std::ios::binary) << batch;
                std::ofstream(from.other / "d.txt", std::ios::binary) << driver;
                // The comma in the title matters: in a menu line it separates the block from the
                // text, as in MENUITEM=A, First, and the title must still come back whole.
                const auto r = from.run({"add", "--title", "Set-up, number " + std::to_string(n + 2), "--autoexec", "b.txt",
                                         "--config", "d.txt"});
                ASSERT_EQ(r.status, 0) << r.err;
            }
            Lines exported = {"export-menu"};
            for (int n = 2; n < count + 2; ++n) exported.push_back(std::to_string(n));
            Drive to(onImage, {}, {"FILES=30"}, {"@ECHO OFF"});
            if (viaHost) {
                exported.insert(exported.end(), {"--config", (from.other / "M.SYS").string(), "--autoexec",
                                                 (from.other / "M.BAT").string()});
                ASSERT_EQ(from.run(exported).status, 0);
                const auto r = to.run({"import-menu", "--config", (from.other / "M.SYS").string(), "--autoexec",
                                       (from.other / "M.BAT").string()});
                ASSERT_EQ(r.status, 0) << r.err;
            } else {
                // The menu replaces the source's own root pair. Its bytes are then carried
                // unchanged to the second drive's root before that drive's first run, and
                // import-menu without paths reads them there.
                exported.push_back("--to-root");
                ASSERT_EQ(from.run(exported).status, 0);
                for (const char* name : {"CONFIG.SYS", "AUTOEXEC.BAT"}) {
                    const std::string bytes = onImage ? from.image->type(name) : from.tmp.read(std::string("c/") + name);
                    if (onImage)
                        to.image->put(name, bytes);
                    else
                        to.tmp.write(std::string("c/") + name, bytes);
                }
                const auto r = to.run({"import-menu"});
                ASSERT_EQ(r.status, 0) << r.err;
            }
            for (int n = 2; n < count + 2; ++n)
                for (const char* part : {"--autoexec", "--config"}) {
                    const auto a = from.run({"show", std::to_string(n), "--raw", part});
                    const auto b = to.run({"show", std::to_string(n), "--raw", part});
                    EXPECT_EQ(a.out, b.out) << n << " " << part;
                    // Two empty outputs would also be equal, so the raw form must have content,
                    // even for a file drawn with no lines.
                    EXPECT_NE(a.out, "");
                }
            // The same titles after the first configuration (the root pair that each first run kept).
            const std::string titles = from.run({"list"}).out, again = to.run({"list"}).out;
            EXPECT_EQ(titles.substr(titles.find('\n')), again.substr(again.find('\n')));
        }
}

TEST(MenuProgram, RefusalsNameTheLineAndWriteNothing) {
    // err is the whole error text, so the numbers in it must fit the lists. In the cycle,
    // INCLUDE=A is the sixth line and closes the loop. In the last case the import puts one line
    // in front of the 150 of AUTOEXEC.BAT, which makes 151.
    struct Case {
        const char* what;
        Lines config, autoexec;
        std::string err;
    } cases[] = {
        {"no menu", {"FILES=30"}, {}, "boot-deck: CONFIG.SYS: no [MENU] block: not a menu CONFIG.SYS; nothing imported\n"},
        {"a menu whose only item names a missing block", {"[MENU]", "MENUITEM=B, Bee", "[A]"}, {},
         "boot-deck: CONFIG.SYS: the menu offers no MENUITEM; nothing imported\n"},
        {"an INCLUDE cycle", {"[MENU]", "MENUITEM=A", "[A]", "INCLUDE=B", "[B]", "INCLUDE=A"}, {},
         "boot-deck: CONFIG.SYS:6: INCLUDE of [A] includes it again (a cycle); nothing imported\n"},
        {"a choice's batch file over 150 lines", {"[MENU]", "MENUITEM=A", "[A]"}, Lines(150, "ECHO x"),
         "boot-deck: the batch file of 'A': 151 lines; a configuration's file holds 150 lines\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drive d(false, {}, c.config, c.autoexec);
        const auto before = Snapshot(d.root);
        for (const char* dry : {"--dry-run", ""}) {
            Lines args = {"import-menu"};
            // The second pass has no option: the empty string must not be added, or the program
            // would get it as an argument.
            if (*dry) args.push_back(dry);
            const auto r = d.run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Snapshot(d.root), before);
        }
    }
    // Beyond 50 configurations: none of them; 10,000 are not even built.
    struct Many {
        int items;
        std::string err;
    } many[] = {
        {50, "boot-deck: CONFIG.SYS:11: a menu of more than 9 items: DOS offers the first 9\n"
             "boot-deck: 50 new configurations do not fit: there are 1, and there can be 50\n"},
        {10000, "boot-deck: CONFIG.SYS: the menu offers more than 50 choices, and there can be 50 configurations; "
                "nothing imported\n"},
    };
    for (const Many& m : many) {
        Lines config = {"[MENU]"};
        for (int n = 1; n <= m.items; ++n) config.push_back("MENUITEM=B" + std::to_string(n % 60));
        for (int n = 0; n < 60; ++n) config.push_back("[B" + std::to_string(n) + "]");
        const Drive d(false, {}, config, {});
        const auto r = d.run({"import-menu"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, m.err);
        EXPECT_EQ(d.run({"list"}).out, "  1 * DEFAULT SYSTEM CONFIGURATION\n");
    }
}

TEST(MenuProgram, LinesDosSkipsAreNamedAndTheRestImported) {
    const Drive d(false, {}, {"[MENU]", "MENUITEM=A, First", "MENUITEM=GONE", "[A]", "INCLUDE=NOWHERE", "FILES=9"}, {});
    const auto r = d.run({"import-menu"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "boot-deck: CONFIG.SYS:3: MENUITEM names block [GONE], which the file lacks; DOS skips it\n"
              "boot-deck: CONFIG.SYS:5: INCLUDE names block [NOWHERE], which the file lacks; DOS skips it\n");
    EXPECT_EQ(r.out, "added configuration 2: First\n");
    EXPECT_EQ(d.run({"show", "2", "--config"}).out, "FILES=9\n");
}

TEST(MenuProgram, DryRunListsWhatWouldBeMadeAndSelectWarnsButInstalls) {
    const Drive d(false, {}, {"[MENU]", "MENUITEM=A, First", "[A]", "DEVICE=C:\\GONE.SYS"}, {"C:\\NO\\GAME"});
    const auto before = Snapshot(d.root);
    auto r = d.run({"import-menu", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "would add configuration 2: First (2 batch lines, 1 driver lines)\n");
    EXPECT_EQ(Snapshot(d.root), before);
    ASSERT_EQ(d.run({"import-menu"}).status, 0);
    r = d.run({"select", "2"});
    // To select, a missing driver or program is only a warning: the text goes to the error output
    // and the files are installed, where check would return 1.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "B_conf2.sys:1: C:\\GONE.SYS: no such driver on the drive\n"
              "B_AUTO2.bat:2: C:\\NO\\GAME: no such program on the drive (tried .COM, .EXE and .BAT)\n");
    EXPECT_EQ(d.tmp.read("c/CONFIG.SYS"), "DEVICE=C:\\GONE.SYS\r\n\x1A");
}

// Menu files built to be huge when walked naively: each command answers,
// within its limits, naming them.
TEST(MenuProgram, MenuBombsAreAnsweredWithinTheirLimits) {
    Lines doubling = {"[MENU]", "MENUITEM=L0"};
    // Each block includes the next twice, so L0 is carried out once, L1 twice, L2 four times: 2^30
    // - 1 FILES lines in all, over a billion.
    for (int i = 0; i < 30; ++i)
        doubling.insert(doubling.end(), {"[L" + std::to_string(i) + "]", "FILES=1", "INCLUDE=L" + std::to_string(i + 1),
                                         "INCLUDE=L" + std::to_string(i + 1)});
    doubling.push_back("[L30]");
    Lines chain = {"[MENU]", "MENUITEM=C0"};
    // Nothing doubles here: 30,000 blocks follow one another with no line but the INCLUDE, which
    // reaches the limit on INCLUDEs rather than the one on lines.
    for (int i = 0; i < 30000; ++i) chain.insert(chain.end(), {"[C" + std::to_string(i) + "]", "INCLUDE=C" + std::to_string(i + 1)});
    chain.push_back("[C30000]");
    Lines submenus = {"[MENU]", "SUBMENU=S0"};
    // The menus double in the same way, giving 2^30 paths to the item in S30. This one still
    // imports, and check reports the repeated SUBMENU=S1 as a note, with status 0.
    for (int i = 0; i < 30; ++i)
        submenus.insert(submenus.end(), {"[S" + std::to_string(i) + "]", "SUBMENU=S" + std::to_string(i + 1),
                                         "SUBMENU=S" + std::to_string(i + 1)});
    submenus.insert(submenus.end(), {"[S30]", "MENUITEM=A", "[A]"});
    struct Case {
        const char* what;
        const Lines* config;
        std::string check;    // a line check --root prints
        std::string import;   // import-menu's refusal, or "" when it imports
    } cases[] = {
        {"INCLUDE doubling", &doubling, "carries out more than", "carries out more than 1000 lines"},
        {"30,000 chained INCLUDEs", &chain, "follows more than 10000 INCLUDEs", "follows more than 10000 INCLUDEs"},
        {"SUBMENU doubling", &submenus, "opens menu [S1] again", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drive d(false, {}, *c.config, {"@ECHO OFF"});
        auto r = d.run({"check", "--root"});
        EXPECT_EQ(r.status, c.import.empty() ? 0 : 1) << r.err;
        EXPECT_NE(r.out.find(c.check), std::string::npos) << r.out;
        r = d.run({"import-menu"});
        EXPECT_EQ(r.status, c.import.empty() ? 0 : 1);
        if (!c.import.empty()) {
            EXPECT_NE(r.err.find(c.import), std::string::npos) << r.err;
        }
        // select checks what it installs: the menu file itself, kept as configuration 1.
        r = d.run({"select", "1"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // A batch file of 40,000 labels, each followed by a jump on a variable:
    // every label is reached once, not once a jump.
    Lines jumps;
    // A jump on %1 could go to any label, so following each jump to each label would take 40,000 x
    // 40,000, or 1.6 billion, steps.
    for (int i = 0; i < 40000; ++i) jumps.insert(jumps.end(), {":L" + std::to_string(i), "GOTO %1"});
    const Drive d(false, {}, {"FILES=30"}, jumps);
    const auto r = d.run({"check", "--root"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}
