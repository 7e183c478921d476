// The boot check: each rule alone against a clean pair, and a menu
// CONFIG.SYS checked choice by choice, each finding given once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "dos/boot_check.h"

namespace {

using Lines = std::vector<std::string>;

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A drive C: holding these files ("DOS/HIMEM.SYS"), asked as the drive is:
// DOS paths, letter case ignored.
struct FakeDrive {
    std::set<std::string> files, folders = {"C:\\"};
    explicit FakeDrive(const Lines& names) {
        for (const std::string& n : names) {
            std::string path = "C:\\" + Upper(n);
            std::replace(path.begin(), path.end(), '/', '\\');
            files.insert(path);
            for (size_t cut = path.find('\\', 3); cut != std::string::npos; cut = path.find('\\', cut + 1))
                folders.insert(path.substr(0, cut));
        }
    }
    DriveProbe probe() const {
        return {[this](const std::string& p) { return files.count(Upper(p)) > 0; },
                [this](const std::string& p) { return folders.count(Upper(p)) > 0; }};
    }
};

// Every finding of the pair, the driver file's first, as the report gives them.
std::string Report(const Lines& config, const Lines& autoexec, const Lines& files) {
    const FakeDrive drive(files);
    std::vector<Finding> found = CheckDriverFile("CONFIG.SYS", config, drive.probe());
    const std::vector<Finding> more = CheckBatchFile("AUTOEXEC.BAT", autoexec, drive.probe());
    found.insert(found.end(), more.begin(), more.end());
    std::string out;
    for (const Finding& f : found) out += f.file + ":" + std::to_string(f.line) + ": " + f.message + "\n";
    return out;
}

// A clean set-up: every name its pair uses is on the drive.
const Lines kDriveFiles = {"DOS/HIMEM.SYS", "DOS/EMM386.EXE", "DOS/ANSI.SYS", "DOS/SHARE.EXE",
                           "DOS/MOUSE.COM", "COMMAND.COM",    "UTIL/GO.BAT",  "UTIL/X.EXE"};
const Lines kCleanConfig = {"DEVICE=C:\\DOS\\HIMEM.SYS",          "DEVICE=C:\\DOS\\EMM386.EXE NOEMS",
                            "DOS=HIGH,UMB",                      "DEVICEHIGH /L:1,12048 =C:\\DOS\\ANSI.SYS",
                            "FILES=30",                          "BUFFERS=20",
                            "SHELL=C:\\COMMAND.COM C:\\ /P",     "INSTALL=c:\\dos\\share.exe",
                            "; a comment",                       "REM a remark", ""};
const Lines kCleanAutoexec = {"@ECHO OFF",        "PATH C:\\DOS;C:\\UTIL;Z:\\", "LH /L:1 C:\\DOS\\MOUSE",
                              "CALL \\UTIL\\GO",  "IF EXIST C:\\UTIL\\X.EXE C:\\UTIL\\X.EXE /Q",
                              "SET PATH=%PATH%;\\DOS", "ECHO C:\\NOT\\RUN.EXE", "GOTO END", ":END"};

std::vector<std::string> Texts(const std::vector<Finding>& found) {
    std::vector<std::string> out;
    for (const Finding& f : found) out.push_back(std::to_string(f.line) + ": " + f.message);
    return out;
}

}  // namespace

TEST(BootCheck, EachFaultAloneAgainstACleanPair) {
    struct Case {
        const char* what;
        std::function<void(Lines& config, Lines& autoexec, Lines& files)> change;
        std::string found;   // what the check reports beside the clean set-up's note
    } cases[] = {
        {"clean", [](Lines&, Lines&, Lines&) {}, ""},
        {"a DEVICE driver missing", [](Lines& c, Lines&, Lines&) { c.push_back("DEVICE=C:\\DOS\\CDROM.SYS /D:CD1"); },
         "CONFIG.SYS:12: C:\\DOS\\CDROM.SYS: no such driver on the drive\n"},
        {"a DEVICEHIGH driver missing behind its switches", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 2); },
         "CONFIG.SYS:4: C:\\DOS\\ANSI.SYS: no such driver on the drive\n"},
        {"an INSTALL program missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 3); },
         "CONFIG.SYS:8: c:\\dos\\share.exe: no such program on the drive\n"},
        {"the SHELL missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 5); },
         "CONFIG.SYS:7: C:\\COMMAND.COM: no such command interpreter on the drive\n"},
        {"a program without extension missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 4); },
         "AUTOEXEC.BAT:3: C:\\DOS\\MOUSE: no such program on the drive (tried .COM, .EXE and .BAT)\n"},
        {"a CALL target missing", [](Lines&, Lines&, Lines& f) { f.erase(f.begin() + 6); },
         "AUTOEXEC.BAT:4: \\UTIL\\GO: no such program on the drive (tried .COM, .EXE and .BAT)\n"},
        {"a program after IF missing", [](Lines&, Lines& a, Lines&) { a[4] = "IF ERRORLEVEL 1 C:\\UTIL\\Y.EXE"; },
         "AUTOEXEC.BAT:5: C:\\UTIL\\Y.EXE: no such program on the drive\n"},
        {"a PATH folder missing", [](Lines&, Lines& a, Lines&) { a[1] = "PATH=C:\\DOS;C:\\NOWHERE\\;Z:\\"; },
         "AUTOEXEC.BAT:2: PATH folder C:\\NOWHERE\\ does not exist\n"},
        {"DOS=HIGH without HIMEM.SYS",
         [](Lines& c, Lines&, Lines&) { c = {"DOS=HIGH", "FILES=30"}; },
         "CONFIG.SYS:1: DOS=HIGH, but no HIMEM.SYS is loaded\n"},
        {"DOS=UMB without an upper-memory provider",
         [](Lines& c, Lines&, Lines&) { c[1] = "DEVICE=C:\\DOS\\EMM386.EXE 1024"; },
         "CONFIG.SYS:3: DOS=UMB, but nothing provides upper memory (such as EMM386.EXE with RAM or NOEMS)\n"},
        {"EMM386.EXE before HIMEM.SYS", [](Lines& c, Lines&, Lines&) { std::swap(c[0], c[1]); },
         "CONFIG.SYS:1: EMM386.EXE is loaded before HIMEM.SYS (line 2)\n"},
        {"a directive DOS 6 does not know", [](Lines& c, Lines&, Lines&) { c.push_back("DEVICEHI=C:\\DOS\\ANSI.SYS"); },
         "CONFIG.SYS:12: DOS 6 knows no directive DEVICEHI\n"},
        {"a batch line longer than 127 characters",
         [](Lines&, Lines& a, Lines&) { a.push_back("ECHO " + std::string(123, 'x')); },
         "AUTOEXEC.BAT:10: the line has 128 characters; DOS reads 127\n"},
        {"FILES= twice", [](Lines& c, Lines&, Lines&) { c.push_back("files=40"); },
         "CONFIG.SYS:12: FILES= again (first on line 5); DOS takes the last one\n"},
        {"BUFFERS= twice", [](Lines& c, Lines&, Lines&) { c.insert(c.begin(), "BUFFERS=10"); },
         "CONFIG.SYS:7: BUFFERS= again (first on line 1); DOS takes the last one\n"},
    };
    const std::string note = "AUTOEXEC.BAT:2: Z:\\: on drive Z:, not checked\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines config = kCleanConfig, autoexec = kCleanAutoexec, files = kDriveFiles;
        c.change(config, autoexec, files);
        // The driver file's findings first, each file's in line order.
        const bool afterNote = c.found.rfind("AUTOEXEC.BAT:", 0) == 0 && c.found.rfind("AUTOEXEC.BAT:2:", 0) != 0;
        EXPECT_EQ(Report(config, autoexec, files), afterNote ? note + c.found : c.found + note);
    }
}

TEST(BootCheck, AMenuIsCheckedChoiceByChoice) {
    const std::set<std::string> files = {"C:\\DOS\\HIMEM.SYS", "C:\\DOS\\EMM386.EXE"};
    const DriveProbe probe{[&](const std::string& p) { return files.count(p) > 0; }, [](const std::string&) { return true; }};
    const std::vector<std::string> config = {
        "[MENU]",        "MENUITEM=A",  "MENUITEM=B",  "MENUITEM=C",  "[COMMON]", "DOS=HIGH,UMB", "FILES=30",
        "[A]",           "DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS",
        "[B]",           "DEVICE=C:\\DOS\\HIMEM.SYS", "FILES=40",
        "[C]",           "DEVICE=C:\\DOS\\GONE.SYS"};
    // A is whole; B lacks an upper-memory provider and sets FILES= again; C
    // lacks HIMEM.SYS, the provider, and a driver.
    EXPECT_EQ(Texts(CheckDriverFile("CONFIG.SYS", config, probe)),
              (std::vector<std::string>{
                  "6: DOS=HIGH, but no HIMEM.SYS is loaded",
                  "6: DOS=UMB, but nothing provides upper memory (such as EMM386.EXE with RAM or NOEMS)",
                  "13: FILES= again (first on line 7); DOS takes the last one",
                  "15: C:\\DOS\\GONE.SYS: no such driver on the drive"}));
    // A menu DOS cannot carry out is one finding at its line.
    EXPECT_EQ(Texts(CheckDriverFile("CONFIG.SYS", {"[MENU]", "MENUITEM=X"}, probe)),
              (std::vector<std::string>{"0: the menu offers no MENUITEM",
                                        "2: MENUITEM names block [X], which the file lacks; DOS skips it"}));
}

// FreeDOS's FDCONFIG.SYS: checked choice by choice with its own directives
// and memory managers; without the dialect its directives are notes.
TEST(BootCheck, FreedosDirectivesPrefixesAndMemoryManagers) {
    const FakeDrive drive({"FREEDOS/HIMEMX.EXE", "FREEDOS/JEMMEX.EXE", "FREEDOS/JEMM386.EXE", "FREEDOS/COMMAND.COM",
                           "FREEDOS/SHARE.COM"});
    auto report = [&](const Lines& config, DosDialect dialect) {
        std::string out;
        for (const Finding& f : CheckDriverFile("FDCONFIG.SYS", config, drive.probe(), dialect))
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
    EXPECT_EQ(report({"DOSDATA=UMB", "SWITCHES=/F", "DEVICEHIGH=C:\\FREEDOS\\HIMEMX.EXE"}, DosDialect::Dos6),
              "1 note: DOSDATA is FreeDOS's own directive, which DOS 6 does not know (check --freedos checks the file "
              "as FreeDOS reads it)\n");
}
