// The boot check: each rule alone against a clean pair, and a menu
// CONFIG.SYS checked choice by choice, each finding given once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "dos/boot_check.h"
#include "tests/support/clean_pair.h"

namespace {

using Lines = std::vector<std::string>;

// Both the stored names and the paths asked about go through this, so a lookup matches in either
// letter case. The autoexec and config lines mix cases on purpose, as in c:\dos\share.exe.
std::string Upper(std::string s) {
    // toupper is undefined for negative values other than EOF, and char may be signed, so the cast
    // to unsigned char must come first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A drive C: holding these files ("DOS/HIMEM.SYS"), asked as the drive is:
// DOS paths, letter case ignored.
struct FakeDrive {
    // The root is put in by hand because the constructor's loop starts after "C:\" and so never
    // adds it.
    std::set<std::string> files, folders = {"C:\\"};
    explicit FakeDrive(const Lines& names) {
        for (const std::string& n : names) {
            // Names are given relative to the root with forward slashes: "DOS/HIMEM.SYS" is stored
            // as "C:\DOS\HIMEM.SYS".
            std::string path = "C:\\" + Upper(n);
            std::replace(path.begin(), path.end(), '/', '\\');
            files.insert(path);
            // Each backslash past the root ends one parent folder. For "C:\DOS\HIMEM.SYS" the
            // search starts at index 3 and finds the one at 6, which adds "C:\DOS" without a
            // trailing backslash. A file in the root, such as "C:\X.SYS", finds none and adds no
            // folder.
            for (size_t cut = path.find('\\', 3); cut != std::string::npos; cut = path.find('\\', cut + 1))
                folders.insert(path.substr(0, cut));
        }
    }
    // The two lambdas hold a pointer to this FakeDrive, so the probe must not outlive it. Callers
    // keep the drive in a named local for as long as the check runs.
    DriveProbe probe() const {
        return {[this](const std::string& p) { return files.count(Upper(p)) > 0; },
                [this](const std::string& p) { return folders.count(Upper(p)) > 0; }};
    }
};

// Every finding of the pair, the driver file's first, as the report gives
// them, notes marked.
std::string Report(const Lines& config, const Lines& autoexec, const Lines& files) {
    const FakeDrive drive(files);
    // The last field of each file is the line of an end mark with text behind it, as
    // TextAfterEndMark gives it. The 0 here means there is none, so no finding about it mixes in.
    const std::vector<Finding> found = CheckPair({"CONFIG.SYS", config, 0}, {"AUTOEXEC.BAT", autoexec, 0}, drive.probe());
    std::string out;
    for (const Finding& f : found)
        out += f.file + ":" + std::to_string(f.line) + ": " + (f.note ? "note: " : "") + f.message + "\n";
    return out;
}

}  // namespace

TEST(BootCheck, EachFindingAloneAgainstACleanPair) {
    struct Case {
        const char* what;
        // The changes pick lines and files by index, so the order of kCleanConfig, kCleanAutoexec
        // and kDriveFiles matters. Erasing files.begin() + 2 takes away ANSI.SYS, for example;
        // reordering that list would make the case remove another file and report something else.
        std::function<void(Lines& config, Lines& autoexec, Lines& files)> change;
        std::string found;   // what the check reports beside the clean set-up's note
    } cases[] = {
        {"clean", [](Lines&, Lines&, Lines&) {}, ""},
        // Faults: DOS or its shell stops or prints an error.
        {"a DEVICE driver missing", [](Lines& c, Lines&, Lines&) { c.push_back("DEVICE=C:\\DOS\\CDROM.SYS /D:CD1"); },
         "CONFIG.SYS:12: C:\\DOS\\CDROM.SYS: no such driver on the drive\n"},
        {"a DEVICEHIGH driver missing behind its switches", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 2); },
         "CONFIG.SYS:4: C:\\DOS\\ANSI.SYS: no such driver on the drive\n"},
        {"an INSTALL program missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 3); },
         "CONFIG.SYS:8: c:\\dos\\share.exe: no such program on the drive\n"},
        {"the SHELL missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 5); },
         "CONFIG.SYS:7: C:\\COMMAND.COM: no such command interpreter on the drive\n"},
        {"a COUNTRY file missing", [](Lines& c, Lines&, Lines&) { c.push_back("COUNTRY=049,850,C:\\DOS\\COUNTRY.SYS"); },
         "CONFIG.SYS:12: C:\\DOS\\COUNTRY.SYS: no such country file on the drive\n"},
        {"a program without extension missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 4); },
         "AUTOEXEC.BAT:3: C:\\DOS\\MOUSE: no such program on the drive (tried .COM, .EXE and .BAT)\n"},
        {"a CALL target missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 6); },
         "AUTOEXEC.BAT:4: \\UTIL\\GO: no such program on the drive (tried .COM, .EXE and .BAT)\n"},
        {"a program after IF missing", [](Lines&, Lines& a, Lines&) { a[4] = "IF ERRORLEVEL 1 C:\\UTIL\\Y.EXE"; },
         "AUTOEXEC.BAT:5: C:\\UTIL\\Y.EXE: no such program on the drive\n"},
        {"a program after IF a == b missing", [](Lines&, Lines& a, Lines&) { a[4] = "IF \"%1\" == \"\" C:\\UTIL\\Y.EXE"; },
         "AUTOEXEC.BAT:5: C:\\UTIL\\Y.EXE: no such program on the drive\n"},
        {"IF EXIST X X guards its own command", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 7); }, ""},
        {"IF EXIST X.EXE X guards it too", [](Lines&, Lines& a, Lines&) { a[4] = "if exist c:\\util\\y.exe c:\\util\\y"; },
         ""},
        {"a GOTO label missing", [](Lines&, Lines& a, Lines&) { a[7] = "GOTO FINISH"; },
         "AUTOEXEC.BAT:8: GOTO FINISH: no such label (\"Label not found\" ends the batch file)\n"},
        {"DOS=HIGH without an XMS driver",
         [](Lines& c, Lines&, Lines&) { c = {"DOS=HIGH", "FILES=30"}; },
         "CONFIG.SYS:1: DOS=HIGH, but no XMS driver such as HIMEM.SYS is loaded (DOS says \"HMA not available\")\n"
         "AUTOEXEC.BAT:3: note: LH with nothing that provides upper memory: DOS loads C:\\DOS\\MOUSE low\n"},
        {"EMM386.EXE before HIMEM.SYS", [](Lines& c, Lines&, Lines&) { std::swap(c[0], c[1]); },
         "CONFIG.SYS:1: EMM386.EXE is loaded before HIMEM.SYS (line 2)\n"},
        {"a directive DOS 6 does not know", [](Lines& c, Lines&, Lines&) { c.push_back("DEVICEHI=C:\\DOS\\ANSI.SYS"); },
         "CONFIG.SYS:12: DOS 6 knows no directive DEVICEHI\n"},
        {"MSCDEX naming a CD driver no line declares",
         [](Lines& c, Lines& a, Lines& f) {
             // Both files are put on the drive so that neither is reported missing, which leaves
             // the name after /D: as the only fault.
             f.insert(f.end(), {"CD/CDROM.SYS", "DOS/MSCDEX.EXE"});
             c.push_back("DEVICEHIGH=C:\\CD\\CDROM.SYS /D:MSCD001");
             // The driver declares MSCD001 and this line asks for MSCD000. The LH in front does
             // not hide MSCDEX from the check.
             a.push_back("LH C:\\DOS\\MSCDEX.EXE /D:MSCD000 /L:E");
         },
         "AUTOEXEC.BAT:10: MSCDEX /D:MSCD000: no driver line declares /D:MSCD000\n"},
        {"MSCDEX given a drive past LASTDRIVE",
         [](Lines& c, Lines& a, Lines& f) {
             f.insert(f.end(), {"CD/CDROM.SYS", "DOS/MSCDEX.EXE"});
             c.insert(c.end(), {"DEVICE=C:\\CD\\CDROM.SYS /D:MSCD001", "LASTDRIVE=E"});
             // The name is in small letters here and in capitals on the driver line. Only the
             // drive letter is reported, so the two names must match without regard to case.
             a.push_back("C:\\DOS\\MSCDEX.EXE /D:mscd001 /L:F");
         },
         "AUTOEXEC.BAT:10: MSCDEX /L:F, but LASTDRIVE=E (line 13)\n"},
        {"MSCDEX by INSTALL=, before the driver line that declares its name",
         [](Lines& c, Lines&, Lines& f) {
             f.insert(f.end(), {"CD/CDROM.SYS", "DOS/MSCDEX.EXE"});
             c.insert(c.end(), {"INSTALL=C:\\DOS\\MSCDEX.EXE /D:MSCD001 /D:MSCD002", "DEVICE=C:\\CD\\CDROM.SYS /D:MSCD001"});
         },
         "CONFIG.SYS:12: MSCDEX /D:MSCD002: no driver line declares /D:MSCD002\n"},
        // Notes: DOS boots silently, but not as meant.
        {"a PATH folder missing", [](Lines&, Lines& a, Lines&) { a[1] = "PATH=C:\\DOS;C:\\NOWHERE\\;Z:\\"; },
         "AUTOEXEC.BAT:2: note: PATH folder C:\\NOWHERE\\ does not exist\n"},
        {"DOS=UMB without an upper-memory provider",
         [](Lines& c, Lines&, Lines&) { c[1] = "DEVICE=C:\\DOS\\EMM386.EXE 1024"; },
         "CONFIG.SYS:3: note: DOS=UMB, but nothing provides upper memory (such as EMM386.EXE with RAM or NOEMS)\n"
         "CONFIG.SYS:4: note: DEVICEHIGH with nothing before it that provides upper memory: DOS loads C:\\DOS\\ANSI.SYS low\n"
         "AUTOEXEC.BAT:3: note: LH with nothing that provides upper memory: DOS loads C:\\DOS\\MOUSE low\n"},
        {"DEVICEHIGH before the upper-memory provider",
         [](Lines& c, Lines&, Lines&) { c.insert(c.begin() + 1, "DEVICEHIGH=C:\\DOS\\ANSI.SYS"); },
         "CONFIG.SYS:2: note: DEVICEHIGH with nothing before it that provides upper memory: DOS loads C:\\DOS\\ANSI.SYS low\n"},
        {"a batch line longer than 127 characters",
         [](Lines&, Lines& a, Lines&) { a.insert(a.end() - 2, "ECHO " + std::string(123, 'x')); },
         "AUTOEXEC.BAT:8: note: the line has 128 characters; DOS reads 127\n"},
        {"FILES= twice", [](Lines& c, Lines&, Lines&) { c.push_back("files=40"); },
         "CONFIG.SYS:12: note: FILES= again (first on line 5); DOS takes the last one\n"},
        {"BUFFERS= twice", [](Lines& c, Lines&, Lines&) { c.insert(c.begin(), "BUFFERS=10"); },
         "CONFIG.SYS:7: note: BUFFERS= again (first on line 1); DOS takes the last one\n"},
        {"lines that never run are not checked",
         [](Lines&, Lines& a, Lines&) { a.insert(a.end() - 1, "C:\\GONE\\NEVER.EXE"); }, ""},
    };
    // The clean PATH names Z:\, a drive the check cannot look at, so every case gets this note,
    // the unchanged pair included. It is merged in below instead of being repeated in each case.
    const std::string note = "AUTOEXEC.BAT:2: note: Z:\\: on drive Z:, not checked\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies for each case, so one case's change cannot reach the next.
        Lines config = kCleanConfig, autoexec = kCleanAutoexec, files = kDriveFiles;
        c.change(config, autoexec, files);
        // The driver file's findings first, each file's in line order.
        const size_t batchAt = c.found.find("AUTOEXEC.BAT:");
        // When a case expects nothing from the batch file, find gives npos, substr(0, npos) takes
        // the whole string as the driver part, and the batch part must be set to empty, because
        // substr(npos) would throw.
        const std::string driver = c.found.substr(0, batchAt), batch = batchAt == std::string::npos ? "" : c.found.substr(batchAt);
        const bool afterNote = !batch.empty() && batch.rfind("AUTOEXEC.BAT:2:", 0) != 0;
        EXPECT_EQ(Report(config, autoexec, files), driver + (afterNote ? note + batch : batch + note));
    }
}

// The check has to know what each manager provides and what it needs. UMBPCI may come before
// HIMEM.SYS without a finding, while EMM386 and JEMM386 need an XMS driver loaded ahead of them.
// EMM386 with NOEMS and no XMS driver is reported once, for the missing driver; its DOS=UMB line
// adds no second finding. JEMMEX serves for both kinds of memory until NOUMB takes the upper
// memory away, and then only DOS=UMB is noted.
TEST(BootCheck, MemoryManagersPeopleUsed) {
    struct Case {
        const char* what;
        Lines config;
        std::string found;
    } cases[] = {
        {"QEMM provides both", {"DEVICE=C:\\QEMM\\QEMM386.SYS RAM", "DOS=HIGH,UMB", "DEVICEHIGH=C:\\X.SYS"}, ""},
        {"386MAX provides both", {"DEVICE=C:\\386MAX\\386MAX.SYS", "DOS=HIGH,UMB"}, ""},
        {"JEMMEX provides both", {"DEVICE=C:\\JEMM\\JEMMEX.EXE", "DOS=HIGH,UMB"}, ""},
        {"HIMEMX and JEMM386", {"DEVICE=C:\\JEMM\\HIMEMX.EXE", "DEVICE=C:\\JEMM\\JEMM386.EXE", "DOS=HIGH,UMB"}, ""},
        {"UMBPCI for upper memory, HIMEM for XMS",
         {"DEVICE=C:\\UMBPCI.SYS", "DEVICE=C:\\DOS\\HIMEM.SYS", "DOS=HIGH,UMB", "DEVICEHIGH=C:\\X.SYS"}, ""},
        {"JEMM386 before the XMS driver", {"DEVICE=C:\\JEMM\\JEMM386.EXE", "DEVICE=C:\\JEMM\\HIMEMX.EXE"},
         "CONFIG.SYS:1: JEMM386.EXE is loaded before HIMEMX.EXE (line 2)\n"},
        {"EMM386 without any XMS driver", {"DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "DOS=UMB"},
         "CONFIG.SYS:1: EMM386.EXE is loaded without an XMS driver such as HIMEM.SYS\n"},
        {"JEMMEX told not to provide upper memory", {"DEVICE=C:\\JEMM\\JEMMEX.EXE NOUMB", "DOS=HIGH,UMB"},
         "CONFIG.SYS:2: note: DOS=UMB, but nothing provides upper memory (such as EMM386.EXE with RAM or NOEMS)\n"},
    };
    // Every driver named in the cases is here, so a finding can only be about memory or load
    // order. A new case needs its driver added, or it also reports a missing one.
    const Lines files = {"QEMM/QEMM386.SYS", "386MAX/386MAX.SYS", "JEMM/JEMMEX.EXE", "JEMM/HIMEMX.EXE",
                         "JEMM/JEMM386.EXE", "UMBPCI.SYS", "DOS/HIMEM.SYS", "DOS/EMM386.EXE", "X.SYS"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The batch file is empty, so the clean pair's note about Z: does not arise and the
        // findings compare directly.
        EXPECT_EQ(Report(c.config, {}, files), c.found);
    }
}

TEST(BootCheck, AMenuIsCheckedChoiceByChoiceInTheOrderDosLoads) {
    // What is left out matters as much as what is here: BATS has GAMES.BAT but no NET.BAT, so the
    // same CALL line fails for the choice NET alone. MULTIMED is MULTIMEDIA cut to eight
    // characters, and HIMEM.SYS is what HIMEM.SYSTEM becomes with its extension cut to three.
    const Lines files = {"DOS/HIMEM.SYS", "DOS/EMM386.EXE", "BATS/GAMES.BAT", "MULTIMED/MULTIMED.BAT"};
    struct Case {
        const char* what;
        Lines config, autoexec;
        std::string found;
    } cases[] = {
        {"each choice's own findings; each once",
         {"[MENU]", "MENUITEM=A", "MENUITEM=B", "MENUITEM=C", "[COMMON]", "DOS=HIGH,UMB", "FILES=30", "[A]",
          "DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "[B]", "DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=40",
          "[C]", "DEVICE=C:\\DOS\\GONE.SYS"},
         {},
         "CONFIG.SYS:6: DOS=HIGH, but no XMS driver such as HIMEM.SYS is loaded (DOS says \"HMA not available\")\n"
         "CONFIG.SYS:6: note: DOS=UMB, but nothing provides upper memory (such as EMM386.EXE with RAM or NOEMS)\n"
         "CONFIG.SYS:13: note: FILES= again (first on line 7); DOS takes the last one\n"
         "CONFIG.SYS:15: C:\\DOS\\GONE.SYS: no such driver on the drive\n"},
        {"HIMEM through an INCLUDE above EMM386 is in order",
         {"[MENU]", "MENUITEM=A", "[MEM]", "DEVICE=C:\\DOS\\HIMEM.SYS", "[A]", "INCLUDE=MEM",
          "DEVICE=C:\\DOS\\EMM386.EXE NOEMS"},
         {}, ""},
        {"EMM386 first through an INCLUDE is out of order",
         {"[MENU]", "MENUITEM=A", "[A]", "INCLUDE=EMM", "DEVICE=C:\\DOS\\HIMEM.SYS", "[EMM]",
          "DEVICE=C:\\DOS\\EMM386.EXE NOEMS"},
         {}, "CONFIG.SYS:7: EMM386.EXE is loaded before HIMEM.SYS (line 5)\n"},
        {"each choice's batch section only, CALL with the value put in",
         {"[MENU]", "MENUITEM=WIN", "MENUITEM=GAMES", "MENUITEM=NET", "[WIN]", "[GAMES]", "[NET]"},
         {"GOTO %CONFIG%", ":WIN", "C:\\WIN\\WIN.COM", "GOTO END", ":GAMES", ":NET", "CALL C:\\BATS\\%CONFIG%.BAT",
          ":END"},
         "AUTOEXEC.BAT:3: C:\\WIN\\WIN.COM: no such program on the drive\n"
         "AUTOEXEC.BAT:7: C:\\BATS\\NET.BAT: no such program on the drive\n"},
        {"names past 8.3 found as DOS cuts them",
         {"[MENU]", "MENUITEM=MULTIMEDIA", "[MULTIMEDIA]", "DEVICE=C:\\DOS\\HIMEM.SYSTEM"},
         {"CALL C:\\MULTIMEDIA\\%CONFIG%.BAT", "PATH C:\\MULTIMEDIA"},
         ""},
        {"a menu DOS cannot offer, and every other fault still found",
         {"[MENU]", "MENUITEM=X", "[A]", "DEVICE=C:\\GONE.SYS"},
         {"GOTO NOWHERE"},
         "CONFIG.SYS:0: the menu offers no MENUITEM\n"
         "CONFIG.SYS:2: note: MENUITEM names block [X], which the file lacks; DOS skips it\n"
         "CONFIG.SYS:4: C:\\GONE.SYS: no such driver on the drive\n"
         "AUTOEXEC.BAT:1: GOTO NOWHERE: no such label (\"Label not found\" ends the batch file)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Report(c.config, c.autoexec, files), c.found);
    }
}

TEST(BootCheck, AnImportedConfigurationIsCheckedForItsOwnChoice) {
    // The menu's batch file behind @SET CONFIG=, as the import makes it: the
    // other choices' sections are not this configuration's.
    const Lines batch = {"@SET CONFIG=GAMES", "@ECHO OFF", "GOTO %CONFIG%",   ":WIN", "C:\\WIN\\WIN.COM", "GOTO END",
                         ":GAMES",            "C:\\GAMES\\DOOM.EXE", "IF \"%CONFIG%\"==\"WIN\" C:\\WIN\\SMARTDRV.EXE",
                         ":END"};
    EXPECT_EQ(Report({"FILES=30"}, batch, {}), "AUTOEXEC.BAT:8: C:\\GAMES\\DOOM.EXE: no such program on the drive\n");
    // A fixed dispatch at the top is followed as well.
    EXPECT_EQ(Report({}, {"GOTO B", ":A", "C:\\A.EXE", ":B", "C:\\B.EXE"}, {"A.EXE"}),
              "AUTOEXEC.BAT:5: C:\\B.EXE: no such program on the drive\n");
}

// The result is the line on which the end mark stands, or 0 if nothing that counts follows it.
// Line breaks, spaces and further end marks do not count as text.
TEST(BootCheck, TextAfterTheEndMark) {
    EXPECT_EQ(TextAfterEndMark("FILES=30\r\n\x1A"), 0);
    EXPECT_EQ(TextAfterEndMark("FILES=30\r\n\x1A\r\n  \x1A"), 0);
    // The literal is split after \x1A because D and E are hex digits and would otherwise be read
    // as part of the escape.
    EXPECT_EQ(TextAfterEndMark("FILES=30\r\n\x1A" "DEVICE=C:\\CD.SYS\r\n"), 2);
    EXPECT_EQ(TextAfterEndMark("A\nB\rC\x1A" "x"), 3);
    const std::vector<Finding> found = CheckPair({"CONFIG.SYS", {"FILES=30"}, 2}, {"AUTOEXEC.BAT", {}, 0}, {});
    // ASSERT stops the test here if the count is wrong, so found[0] is never read from an empty
    // vector.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].note);
    EXPECT_EQ(found[0].line, 2);
}

// FreeDOS's FDCONFIG.SYS: checked choice by choice with its own directives
// and memory managers; without the dialect its directives are notes.
TEST(BootCheck, FreedosDirectivesPrefixesAndMemoryManagers) {
    // COMMAND.COM is in C:\FREEDOS only, so a shell line naming C:\COMMAND.COM is reported as
    // missing.
    const FakeDrive drive({"FREEDOS/HIMEMX.EXE", "FREEDOS/JEMMEX.EXE", "FREEDOS/JEMM386.EXE", "FREEDOS/COMMAND.COM",
                           "FREEDOS/SHARE.COM"});
    // Report cannot serve here because it fixes the DOS file names and passes no dialect. The file
    // name is left out of the text since the batch file is empty and all findings belong to
    // FDCONFIG.SYS.
    auto report = [&](const Lines& config, DosDialect dialect) {
        std::string out;
        for (const Finding& f : CheckPair({"FDCONFIG.SYS", config, 0}, {"FDAUTO.BAT", {}, 0}, drive.probe(), dialect))
            out += std::to_string(f.line) + (f.note ? " note: " : ": ") + f.message + "\n";
        return out;
    };
    struct Case {
        const char* what;
        Lines config;
        const char* freedos;   // the findings as FreeDOS reads the file
    } cases[] = {
        {"a clean menu with FreeDOS's directives",
         {"MENU 1 - JEMMEX", "MENU 2 - HIMEMX and JEMM386", "MENUDEFAULT=1,5", "!DOSDATA=UMB", "1?DEVICE=C:\\FREEDOS\\JEMMEX.EXE NOEMS",
          "2?DEVICE=C:\\FREEDOS\\HIMEMX.EXE", "2?DEVICE=C:\\FREEDOS\\JEMM386.EXE", "DOS=HIGH,UMB", "FILESHIGH=40",
          "?SHELLHIGH=C:\\FREEDOS\\COMMAND.COM /P=C:\\FDAUTO.BAT", "INSTALLHIGH=C:\\FREEDOS\\SHARE.COM",
          "KEYBUF=0x3C0", "SWITCHAR=-", "EECHO Loading", "IDLEHALT=1", "SCREEN=0x12", "VERSION=6.22"},
         ""},
        {"JEMM386 before HIMEMX in one choice only; a missing shell; DOS 6's menu lines",
         {"1?DEVICE=C:\\FREEDOS\\JEMM386.EXE", "DEVICE=C:\\FREEDOS\\HIMEMX.EXE", "2?DEVICE=C:\\FREEDOS\\JEMM386.EXE",
          "SHELLHIGH=C:\\COMMAND.COM", "MENUITEM=A"},
         "1: JEMM386.EXE is loaded before HIMEMX.EXE (line 2)\n4: C:\\COMMAND.COM: no such command interpreter on the drive\n"
         "5: FreeDOS knows no directive MENUITEM\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(report(c.config, DosDialect::Freedos), c.freedos);
    }
    EXPECT_EQ(report({"DOSDATA=UMB", "SWITCHES=/F", "DEVICE=C:\\FREEDOS\\HIMEMX.EXE", "1?FILES=20", "!BUFFERS=20",
                      "?DEVICE=C:\\FREEDOS\\HIMEMX.EXE"},
                     DosDialect::Dos6),
              "1 note: DOSDATA is FreeDOS's own directive, which DOS 6 does not know (check --freedos checks the file "
              "as FreeDOS reads it)\n"
              "4: DOS 6 knows no directive '1?FILES=20' (a FreeDOS choice prefix: check --freedos reads it as FreeDOS "
              "does)\n"
              "5: DOS 6 knows no directive '!BUFFERS=20' (FreeDOS's ! or ?: check --freedos reads it as FreeDOS does)\n"
              "6: DOS 6 knows no directive '?DEVICE=C:\\FREEDOS\\HIMEMX.EXE' (FreeDOS's ! or ?: check --freedos reads it "
              "as FreeDOS does)\n");
}
