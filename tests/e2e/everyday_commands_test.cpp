// The commands and options of everyday use on the real program, each on a
// drive folder and on a FAT16 hard-disk image.
#include <gtest/gtest.h>

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

    // Host copies (edit's) go below the test's folder.
    ProcessResult run(std::vector<std::string> args, e2e::Env env = {}) const {
        args.insert(args.begin(), {"--drive", path()});
        fs::create_directories(tmp.path() / "tmp");
        env.push_back({"TMPDIR", (tmp.path() / "tmp").string()});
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

namespace {

// Configurations 2 to 4, each with a batch file of its own.
void ThreeMore(const Drive& d) {
    const std::string config = d.host("x.sys", "FILES=40\n");
    for (const char* title : {"Two", "Three", "Four"})
        d.ok({"add", "--title", title, "--autoexec", d.host(std::string(title) + ".bat", std::string("ECHO ") + title + "\n"),
              "--config", config});
}

// The title of the configuration the root pair is (list's '*').
std::string Installed(const Drive& d) {
    const std::string out = d.run({"list"}).out;
    const size_t star = out.find(" * ");
    return star == std::string::npos ? "" : out.substr(star + 3, out.find('\n', star) - star - 3);
}

}  // namespace

// select --previous goes back as `cd -` does, its record following remove
// and move; a record that names no configuration is refused.
TEST_P(Everyday, SelectPreviousGoesBackAndFollowsRenumbering) {
    Drive d(GetParam());
    ThreeMore(d);
    ProcessResult r = d.run({"select", "--previous"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boot-deck: no select on this drive has recorded the configuration before it yet (B_CONFIG.PRV)\n");

    d.ok({"select", "2"});
    d.ok({"select", "4"});
    r = d.run({"select", "--previous"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 2: Two\n");
    EXPECT_EQ(Installed(d), "Two");
    d.ok({"select", "--previous"});
    EXPECT_EQ(Installed(d), "Four");
    EXPECT_EQ(d.get("B_CONFIG.PRV"), "2\r\n");

    // Two moves to 3, and its record with it.
    d.ok({"move", "2", "3"});
    EXPECT_EQ(d.get("B_CONFIG.PRV"), "3\r\n");
    d.ok({"select", "--previous"});
    EXPECT_EQ(Installed(d), "Two");
    EXPECT_EQ(d.get("B_CONFIG.PRV"), "4\r\n");
    d.ok({"remove", "2"});   // Three: those above move down
    EXPECT_EQ(d.get("B_CONFIG.PRV"), "3\r\n");
    d.ok({"remove", "3"});   // Four itself
    r = d.run({"select", "--previous"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boot-deck: the configuration the root files were before the last select has been removed since\n");

    for (const std::string record : {"9\r\n", "junk\r\n"}) {
        d.put("B_CONFIG.PRV", record);
        const auto before = d.get("AUTOEXEC.BAT");
        r = d.run({"select", "--previous"});
        EXPECT_EQ(r.status, 1) << record;
        EXPECT_EQ(r.err.rfind("boot-deck: B_CONFIG.PRV names no configuration", 0), 0u) << r.err;
        EXPECT_EQ(d.get("AUTOEXEC.BAT"), before);
    }
}

// --dry-run says what would change and writes nothing; --strict refuses a
// configuration with a fault the check finds.
TEST_P(Everyday, SelectDryRunAndStrict) {
    Drive d(GetParam());
    ThreeMore(d);
    d.put("CONFIG.SYS", "FILES=99\r\n");   // the root pair is no configuration's
    if (d.isImage) d.image->m("mdel", "::CONFIG.SYS");
    else fs::remove(d.tmp.path() / "c" / "CONFIG.SYS");
    const auto listing = d.isImage ? d.image->names() : std::vector<std::string>{};
    const auto batch = d.get("AUTOEXEC.BAT");
    ProcessResult r = d.run({"select", "3", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "would keep the old root files as AUTOEXEC.BK1\n"
                     "would replace AUTOEXEC.BAT and create CONFIG.SYS with configuration 3: Three\n");
    EXPECT_EQ(d.get("AUTOEXEC.BAT"), batch);
    EXPECT_FALSE(d.get("CONFIG.SYS"));
    EXPECT_FALSE(d.get("AUTOEXEC.BK1"));
    EXPECT_FALSE(d.get("B_CONFIG.PRV"));
    if (d.isImage) {
        EXPECT_EQ(d.image->names(), listing);
    }

    d.ok({"select", "3"});
    r = d.run({"select", "--title", "Three", "--dry-run"});   // the pair is configuration 3's: nothing kept
    EXPECT_EQ(r.out, "would replace AUTOEXEC.BAT and CONFIG.SYS with configuration 3: Three\n");

    // A driver that is not on the drive.
    d.ok({"set", "2", "--config", d.host("bad.sys", "DEVICE=C:\\DOS\\NOSUCH.SYS\n")});
    const auto before = d.get("CONFIG.SYS");
    r = d.run({"select", "2", "--strict"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("NOSUCH.SYS"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("boot-deck: the boot check found the above in configuration 2: Two; nothing installed (--strict)\n"),
              std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(d.get("CONFIG.SYS"), before);
    r = d.run({"select", "2"});   // without it: the findings, then the install
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("NOSUCH.SYS"), std::string::npos) << r.err;
    EXPECT_NE(d.get("CONFIG.SYS"), before);
}

// Two configurations differ in their header lines alone: --ignore-header
// finds them the same, and still shows a difference below them.
TEST_P(Everyday, DiffIgnoresTheHeaderLines) {
    Drive d(GetParam());
    const std::string batch = d.host("g.bat", "ECHO games\n"), config = d.host("g.sys", "FILES=40\n");
    d.ok({"add", "--title", "Games", "--autoexec", batch, "--config", config});
    d.ok({"copy", "2", "--title", "Games again"});
    ProcessResult r = d.run({"diff", "2", "3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("-REM  Autoexec.bat :  2 - Games"), std::string::npos) << r.out;
    r = d.run({"diff", "2", "3", "--ignore-header"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    d.ok({"select", "3"});   // the root pair is 3's copy, header and all
    r = d.run({"diff", "2", "--ignore-header"});
    EXPECT_EQ(r.status, 0) << r.out;

    d.ok({"set", "3", "--config", d.host("h.sys", "FILES=50\n")});
    r = d.run({"diff", "2", "3", "--ignore-header"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("-FILES=40\n+FILES=50\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("REM"), std::string::npos) << r.out;
}

// current names the configuration installed now, in JSON an object for one
// and a list for several; none is status 1, null, and a line that says
// whether a kept pair holds the root files.
TEST_P(Everyday, CurrentNamesTheInstalledConfiguration) {
    Drive d(GetParam());
    ProcessResult r = d.run({"current"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 DEFAULT SYSTEM CONFIGURATION\n");
    // Configuration 1 has no header lines: its copy has its bytes.
    d.ok({"copy", "1", "--title", "Tr\xC3\xA8s"});
    EXPECT_EQ(d.run({"current"}).out, "1 DEFAULT SYSTEM CONFIGURATION\n2 Tr\xC3\xA8s\n");
    EXPECT_EQ(d.run({"current", "--json"}).out,
              "[\n  {\"number\": 1, \"title\": \"DEFAULT SYSTEM CONFIGURATION\"},\n"
              "  {\"number\": 2, \"title\": \"Tr\xC3\xA8s\"}\n]\n");
    ThreeMore(d);
    d.ok({"select", "4"});
    r = d.run({"current", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "{\"number\": 4, \"title\": \"Three\"}\n");

    d.put("AUTOEXEC.BAT", "ECHO by hand\r\n");
    r = d.run({"current", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "null\n");
    EXPECT_EQ(r.err, "boot-deck: the root files are no configuration's; no kept pair holds them "
                     "(save-current --title TITLE makes them one)\n");
    d.ok({"select", "3"});   // keeps them
    d.put("AUTOEXEC.BAT", "ECHO by hand\r\n");
    d.put("CONFIG.SYS", *d.get("CONFIG.BK1"));
    r = d.run({"current"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "boot-deck: the root files are no configuration's; kept pair 1 (AUTOEXEC.BK1 and CONFIG.BK1) "
                     "holds them\n");
}

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An editor: a shell script beside the drive, run as $EDITOR with the file's
// name last.
std::string Editor(const Drive& d, const std::string& name, const std::string& body) {
    const std::string path = d.host(name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

}  // namespace

// edit opens each file in the editor and replaces what changed, as set
// does; an editor that fails, or text that code page 437 lacks, changes
// nothing.
TEST_P(Everyday, EditReplacesWhatTheEditorChanged) {
    Drive d(GetParam());
    d.ok({"add", "--title", "Games", "--autoexec", d.host("g.bat", "ECHO games\n"), "--config",
          d.host("g.sys", "FILES=40\n")});
    const auto batch = d.get("B_AUTO2.BAT"), driver = d.get("B_CONF2.SYS");

    // The copies are UTF-8 text as show gives it; VISUAL wins over EDITOR,
    // and the editor is a shell command line.
    const std::string seen = (d.tmp.path() / "seen").string();
    const std::string change = Editor(d, "change", "[ \"$1\" = --flag ] || exit 9\nshift\ncat \"$1\" >> " + seen +
                                                       "\nsed -i 's/games/GAMES/; s/FILES=40/FILES=41/' \"$1\"");
    ProcessResult r = d.run({"edit", "2"}, {{"VISUAL", change + " --flag"}, {"EDITOR", "false"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, d.isImage ? "edited B_AUTO2.BAT, B_CONF2.SYS of configuration 2: Games\n"
                               : "edited B_AUTO2.bat, B_conf2.sys of configuration 2: Games\n");
    EXPECT_EQ(d.tmp.read("seen"), "@ECHO OFF\n"
              "REM  Autoexec.bat :  2 - Games                                   \nREM " + std::string(72, '*') +
              "\nECHO games\n\n\nREM   Config.sys :  2 - Games                                   \nFILES=40\n\n");
    EXPECT_NE(d.get("B_AUTO2.BAT").value_or("").find("ECHO GAMES\r\n"), std::string::npos);
    EXPECT_NE(d.get("B_CONF2.SYS").value_or("").find("FILES=41\r\n"), std::string::npos);

    // Nothing changed: status 0, nothing written.
    const auto edited = d.get("B_AUTO2.BAT");
    r = d.run({"edit", "2", "--autoexec"}, {{"EDITOR", "true"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "nothing changed in configuration 2\n");

    // An editor that fails, and one that writes a character code page 437
    // lacks: status 1, the files as they were.
    const std::string euro = Editor(d, "euro", "printf 'ECHO 5 \\342\\202\\254\\n' >> \"$1\"");
    for (const auto& [editor, reason] : {std::pair{std::string("exit 3"), std::string("ended with status 3")},
                                         {euro, "'\xE2\x82\xAC' is a character that code page 437 lacks"}}) {
        r = d.run({"edit", "2"}, {{"EDITOR", editor}});
        EXPECT_EQ(r.status, 1) << editor;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(d.get("B_AUTO2.BAT"), edited);
    }
    // The copies of a refused change stay for the user; the others go.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.tmp.path() / "tmp"), fs::directory_iterator()), 1);
}

// The drive is not held while the editor runs: another run may change it,
// and a file changed meanwhile is not overwritten.
TEST_P(Everyday, EditLetsTheDriveGoAndRefusesAFileChangedMeanwhile) {
    Drive d(GetParam());
    d.ok({"add", "--title", "Games", "--autoexec", d.host("g.bat", "ECHO games\n"), "--config",
          d.host("g.sys", "FILES=40\n")});
    const std::string rename = Editor(d, "rename", std::string("'") + BOOTDECK_BINARY + "' --drive '" + d.path() +
                                                       "' rename 2 --title Renamed || exit 7\necho 'ECHO mine' >> \"$1\"");
    const ProcessResult r = d.run({"edit", "2", "--autoexec"}, {{"EDITOR", rename}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string("boot-deck: ") + (d.isImage ? "B_AUTO2.BAT" : "B_AUTO2.bat") +
                         " changed on the drive while it was being edited; nothing changed (the edited copy is "),
              std::string::npos)
        << r.err;
    EXPECT_NE(d.run({"list"}).out.find("  2   Renamed\n"), std::string::npos);
    EXPECT_EQ(d.get("B_AUTO2.BAT").value_or("").find("ECHO mine"), std::string::npos);
    // The copy is kept for the user.
    const size_t at = r.err.find("copy is ") + 8;
    const std::string copy = r.err.substr(at, r.err.find(')', at) - at);
    EXPECT_NE(ReadAll(copy).find("ECHO mine"), std::string::npos) << copy;
    EXPECT_EQ(copy.rfind((d.tmp.path() / "tmp").string(), 0), 0u) << copy;
}

// --charset gives the copy in that charset, and reads it back so.
TEST_P(Everyday, EditInAnotherCharset) {
    Drive d(GetParam());
    d.ok({"add", "--title", "Games", "--autoexec", d.host("g.bat", "ECHO syst\xC3\xA8me\n"), "--config",
          d.host("g.sys", "REM \xE2\x95\x94\n")});
    const std::string latin = Editor(d, "latin", "grep -q \"$(printf 'syst\\350me')\" \"$1\" || exit 8\n"
                                                 "sed -i \"s/$(printf '\\350')/$(printf '\\351')/\" \"$1\"");
    ProcessResult r = d.run({"edit", "2", "--autoexec", "--charset", "WINDOWS-1252"}, {{"EDITOR", latin}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(d.run({"show", "2", "--autoexec"}).out.find("ECHO syst\xC3\xA9me\n"), std::string::npos);
    // A box-drawing line has no place in Windows-1252: nothing is opened.
    r = d.run({"edit", "2", "--config", "--charset", "WINDOWS-1252"}, {{"EDITOR", "exit 5"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 3, column 5: '\xE2\x95\x94' has no place in WINDOWS-1252; nothing changed"),
              std::string::npos) << r.err;
}

// Help where people look for it, and --drive on either side of the command.
TEST_P(Everyday, HelpAndTheDriveAnywhere) {
    Drive d(GetParam());
    const ProcessResult full = e2e::RunWithoutTerminal({"--help"}, {}, d.tmp.path());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"help"}}) {
        const ProcessResult r = e2e::RunWithoutTerminal(args, {}, d.tmp.path());
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.out, full.out) << args[0];
    }
    const ProcessResult one = e2e::RunWithoutTerminal({"help", "select"}, {}, d.tmp.path());
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.rfind("Usage: boot-deck [--drive PATH] select ...\n\n  select N [", 0), 0u) << one.out;
    EXPECT_EQ(one.out.find("  list"), std::string::npos) << one.out;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"select", "--help"}, {"select", "2", "-h"}, {"--drive", d.path(), "select", "--help"}}) {
        const ProcessResult r = e2e::RunWithoutTerminal(args, {}, d.tmp.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, one.out);
    }

    ProcessResult r = e2e::RunWithoutTerminal({"list", "--drive", d.path()}, {}, d.tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "  1 * DEFAULT SYSTEM CONFIGURATION\n");
    r = e2e::RunWithoutTerminal({"slect", "1", "--drive", d.path()}, {}, d.tmp.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "boot-deck: unknown command 'slect'; did you mean 'select'? (boot-deck --help lists the commands)\n");
}

// The traps a newcomer met: a file that is not there is null in list's JSON,
// two alike titles are both titled so, a refused title character is named
// with its column, and save-current of an installed configuration gets one
// head.
TEST_P(Everyday, TrapsOfTheFirstWeek) {
    Drive d(GetParam());
    ThreeMore(d);
    if (d.isImage) d.image->m("mdel", "::B_CONF3.SYS");
    else fs::remove(d.tmp.path() / "c" / "B_conf3.sys");
    const std::string json = d.run({"list", "--json"}).out;
    EXPECT_NE(json.find("\"title\": \"Three\", \"installed\": false, \"autoexec\": \""), std::string::npos) << json;
    EXPECT_NE(json.find("\"config\": null}"), std::string::npos) << json;

    d.ok({"rename", "4", "--title", "Two"});
    ProcessResult r = d.run({"select", "--title", "Two"});
    EXPECT_EQ(r.err, "boot-deck: configurations 2 and 4 are both titled 'Two'; select one by its number\n");
    r = d.run({"select", "--title", "two"});
    EXPECT_EQ(r.err, "boot-deck: no configuration is titled 'two'; did you mean 'Two' (2) or 'Two' (4)?\n");
    r = d.run({"select", "--title", "Thr"});
    EXPECT_EQ(r.err, "boot-deck: no configuration is titled 'Thr'; did you mean 'Three' (3)?\n");
    r = d.run({"rename", "2", "--title", "Caf\xC3\xA9 \xE2\x82\xAC"});
    EXPECT_EQ(r.err, "boot-deck: the title, column 6: '\xE2\x82\xAC' is a character that code page 437 lacks\n");

    d.ok({"select", "2"});
    d.ok({"save-current", "--title", "Again"});
    const std::string batch = d.run({"show", "5", "--autoexec"}).out;
    EXPECT_EQ(batch, "@ECHO OFF\nREM  Autoexec.bat :  5 - Again" + std::string(35, ' ') + "\nREM " + std::string(72, '*') +
                         "\nECHO Two\n\n");
}
