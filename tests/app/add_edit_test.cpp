// Add and Edit, run through the whole program on the test platform.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/title_dialog.h"
#include "platform/pc_keys.h"
#include "tests/support/dos_lines.h"
#include "tests/support/test_machine.h"
#include "tests/support/catalog_record.h"
#include "services/library_state.h"
#include "widgets/display_setup.h"

namespace {

const std::string kAutoexec = "PROMPT $P$G\r\nPATH C:\\DOS\r\n";
const std::string kConfigSys = "FILES=30\r\nBUFFERS=20\r\n";
const std::string kRule = "REM " + std::string(72, '*');

// The catalogue's first record, which the tests expect whether the program or the test itself made
// the catalogue.
std::string DefaultRecord() { return Record("DEFAULT SYSTEM CONFIGURATION", 1); }

// A drive with the root start-up files, and optionally a catalogue.
struct Session {
    // Must be declared before `host`, which is built from its path and has to be destroyed first.
    TempDir tmp;
    TestPlatform host{tmp.path()};

    Session() {
        tmp.write("AUTOEXEC.BAT", kAutoexec);
        tmp.write("CONFIG.SYS", kConfigSys);
    }
    // Configuration 1 as a first run would have made it, plus these.
    void catalogue(const std::vector<std::string>& titles) {
        std::string cat = DefaultRecord();
        // The titles are numbered from 2, since 1 is the default configuration. They get records
        // only; a test that needs their batch and driver files writes those itself.
        for (size_t i = 0; i < titles.size(); ++i) cat += Record(titles[i], static_cast<int>(i) + 2);
        tmp.write("B_CONFIG.DAT", cat);
        tmp.write("B_AUTO1.bat", kAutoexec);
        tmp.write("B_conf1.sys", kConfigSys);
    }
    void keys(const std::string& s) { host.type(s); }
    void f1() { host.ext(scan::F1); }
    void esc() { host.type("\x1b"); }
    // Runs the program to its end; the script must end it with Quit.
    void run() {
        // Typed after the test's own keys, so a script has to leave the program at the menu. A key
        // too many or too few would send this ESC to a dialog or an editor instead.
        esc();   // the menu opens on Quit
        if (auto end = RunToEnd([&] { RunProgram(host); })) {
            EXPECT_EQ(end->status, kExitQuit);
        }
    }
    std::string file(const std::string& name) const { return tmp.read(name); }
    bool exists(const std::string& name) const { return tmp.exists(name); }
    // Effect 11 is kRefusalSound. PlaySound passes it to the host only while the sound switch is
    // on.
    int refusals() const { return host.count(SoundKind::Effect, 11); }
};

// The batch file expected from an Add: three heading lines, the default file's lines, an empty
// line and the DOS end-of-file character 0x1A. `defaults` must bring its own line ends.
std::string AddedBatch(int n, const std::string& title, const std::string& defaults) {
    return "@ECHO OFF\r\nREM  Autoexec.bat :  " + std::to_string(n) + " - " + Padded(title) + "\r\n" +
           kRule + "\r\n" + defaults + "\r\n\x1a";
}

// Unlike the batch file, the driver file starts with an empty line and has no rule of asterisks.
std::string AddedDriver(int n, const std::string& title, const std::string& defaults) {
    return "\r\nREM   Config.sys :  " + std::to_string(n) + " - " + Padded(title) + "\r\n" + defaults +
           "\r\n\x1a";
}

TEST(Add, BothFilesSaved) {
    Session s;
    // "a" and Return open the title dialog, and the second Return ends the title. The first F1
    // then saves the batch file, the second the driver file.
    s.keys("a\rMy Config\r");
    s.f1();
    s.f1();
    s.run();
    EXPECT_EQ(s.file("B_CONFIG.DAT"), DefaultRecord() + Record("My Config", 2));
    EXPECT_EQ(s.file("B_AUTO2.bat"), AddedBatch(2, "My Config", kAutoexec));
    EXPECT_EQ(s.file("B_conf2.sys"), AddedDriver(2, "My Config", kConfigSys));
    EXPECT_EQ(s.refusals(), 0);
}

TEST(Add, OneFileAbandonedGivesTheNumberBack) {
    Session s;
    s.keys("a\rFirst\r");
    s.f1();   // batch file saved
    s.esc();  // driver file abandoned
    s.keys("a\rSecond\r");
    s.f1();
    s.f1();
    s.run();
    // The second Add gets number 2 again and its batch file replaces the one saved before, so
    // nothing is numbered 3.
    EXPECT_EQ(s.file("B_CONFIG.DAT"), DefaultRecord() + Record("Second", 2));
    EXPECT_EQ(s.file("B_AUTO2.bat"), AddedBatch(2, "Second", kAutoexec));
    EXPECT_FALSE(s.exists("B_AUTO3.bat"));
}

// Names that are on the disk in two spellings: each name goes to one entry
// for every access, whichever spelling the program writes it in.
TEST(Add, EachNameIsOneEntryWhenTheDiskHasTwoSpellingsOfIt) {
    {
        Session s;
        s.catalogue({});
        // With this the folder holds two names that differ only in case, so the test needs a file
        // system that tells them apart.
        s.tmp.write("b_config.dat", "other spelling");
        s.keys("a\rFirst\r");
        s.f1();
        s.f1();
        s.keys("a\rSecond\r");
        s.f1();
        s.f1();
        s.run();
        // Both records have to reach the same entry; had the reads and writes been split between
        // the spellings, one file would lack a record or the other would have changed.
        EXPECT_EQ(s.file("B_CONFIG.DAT"), DefaultRecord() + Record("First", 2) + Record("Second", 3));
        EXPECT_EQ(s.file("b_config.dat"), "other spelling");
        EXPECT_EQ(s.file("B_AUTO3.bat"), AddedBatch(3, "Second", kAutoexec));
    }
    {
        Session s;
        s.catalogue({});
        s.tmp.write("B_AUTO2.BAT", "first spelling");
        s.tmp.write("B_auto2.bat", "second spelling");
        s.keys("a\rFirst\r");
        s.f1();   // batch file saved
        s.esc();  // driver file abandoned: the saved one goes
        s.run();
        EXPECT_EQ(s.file("B_CONFIG.DAT"), DefaultRecord());
        // The Add saved over this entry and then deleted it on being abandoned, so even its
        // earlier content is gone, while the other spelling is untouched.
        EXPECT_FALSE(s.exists("B_AUTO2.BAT"));
        EXPECT_EQ(s.file("B_auto2.bat"), "second spelling");
    }
}

// Ways an Add ends with nothing added: the catalogue keeps its records and
// no file of the new number stays behind.
TEST(Add, AddsNothing) {
    // Fields a case does not name keep the defaults here, so each case states only what sets it
    // apart. A script must end at the menu, as Session::run adds the closing ESC.
    struct Case {
        const char* what;
        int existing = 0;   // configurations before; 0: the first run makes configuration 1
        std::function<void(Session&)> script;
        bool readOnlyCatalogue = false;
        int beeps = 0;
        int refusals = 0;
    };
    const Case cases[] = {
        {.what = "driver file saved, batch file abandoned",
         .script = [](Session& s) { s.keys("a\rFirst\r"), s.esc(), s.f1(); }},
        {.what = "blank title", .script = [](Session& s) { s.keys("a\r   \r"); }},
        {.what = "ESC in the title", .script = [](Session& s) { s.keys("a\rabc\x1b"); }},
        {.what = "empty title", .script = [](Session& s) { s.keys("a\r\r"); }},
        {.what = "empty title ended by Up", .script = [](Session& s) { s.keys("a\r"), s.host.ext(scan::Up); }},
        {.what = "record that cannot be written",
         .existing = 1,
         .script = [](Session& s) { s.keys("a\rNo room\r"), s.f1(), s.f1(); },
         .readOnlyCatalogue = true,
         .beeps = 1},
        {.what = "fifty configurations", .existing = 50, .script = [](Session& s) { s.keys("a\r"); }, .refusals = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        std::vector<std::string> titles;
        // Runs from 2 because record 1 is the default one: 50 existing configurations give 49
        // titles, while 0 and 1 both give none.
        for (int n = 2; n <= c.existing; ++n) titles.push_back("Config " + std::to_string(n));
        if (c.existing > 0) s.catalogue(titles);
        // Without write permission the new record cannot be stored, although both editors were
        // saved. This works only under an account that file modes bind, which root is not.
        if (c.readOnlyCatalogue)
            std::filesystem::permissions(s.tmp.path() / "B_CONFIG.DAT",
                                         std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
        c.script(s);
        s.run();   // the dialog has closed: the ESC reaches the menu

        std::string expected = DefaultRecord();
        for (size_t i = 0; i < titles.size(); ++i) expected += Record(titles[i], static_cast<int>(i) + 2);
        EXPECT_EQ(s.file("B_CONFIG.DAT"), expected);
        // The number the Add would have taken: 2 when there are 0 or 1 configurations before, 51
        // when there are 50.
        const std::string n = std::to_string(std::max(c.existing, 1) + 1);
        EXPECT_FALSE(s.exists("B_AUTO" + n + ".bat"));
        EXPECT_FALSE(s.exists("B_conf" + n + ".sys"));
        EXPECT_EQ(s.host.count(SoundKind::ConsoleBeep), c.beeps);
        EXPECT_EQ(s.refusals(), c.refusals);
    }
}

TEST(Add, OtherEndingKeysOfferTheFieldAgain) {
    Session s;
    // Up and F5 do not end a title that has text, whereas Up on an empty one closes the dialog, as
    // a case of AddsNothing shows. X then overwrites the "a", which makes "Xb".
    s.keys("a\rab");
    s.host.ext(scan::Up);
    s.host.ext(scan::F5);
    s.keys("X\r");   // the field comes back with the cursor on its first character
    s.f1();
    s.f1();
    s.run();
    EXPECT_EQ(s.file("B_CONFIG.DAT"), DefaultRecord() + Record("Xb", 2));
}

TEST(Add, TitleInputTurnsTheSoundOn) {
    Session s;
    // The field holds 40 characters. RejectTone is silent while the sound switch is off, so
    // hearing it once shows that the switch was on during the input.
    s.keys("a\r" + std::string(41, 'x'));   // the 41st character is refused
    s.esc();
    s.run();
    EXPECT_EQ(s.host.count(SoundKind::RejectTone), 1);
}

TEST(Add, MissingOrUnreadableDefaultFileGivesTemplateWithoutItsLines) {
    // In the unreadable case a folder takes the file's name, so there is something to find but
    // nothing to read. The driver file's default is intact and must still be copied in both cases.
    for (bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "missing" : "unreadable");
        Session s;
        s.catalogue({});
        std::filesystem::remove(s.tmp.path() / "B_AUTO1.bat");
        if (!readable) std::filesystem::create_directory(s.tmp.path() / "B_AUTO1.bat");
        s.keys("a\rT\r");
        s.f1();
        s.f1();
        s.run();
        EXPECT_EQ(s.file("B_AUTO2.bat"), AddedBatch(2, "T", ""));
        EXPECT_EQ(s.file("B_conf2.sys"), AddedDriver(2, "T", kConfigSys));
        EXPECT_EQ(s.host.count(SoundKind::ConsoleBeep), readable ? 0 : 1) << "an unreadable one beeps";
    }
}

TEST(Add, TemplateTakesAtMost147DefaultLines) {
    Session s;
    s.catalogue({});
    std::vector<std::string> lines;
    for (int i = 1; i <= 200; ++i) lines.push_back("LINE" + std::to_string(i));
    s.tmp.write("B_AUTO1.bat", DosLines(lines));
    s.keys("a\rLong\r");
    s.f1();
    s.f1();
    s.run();
    // Three heading lines, 147 default lines and the closing empty line make 151, which is what
    // elements 0 to 150 of a line array hold.
    lines.resize(147);
    EXPECT_EQ(s.file("B_AUTO2.bat"), AddedBatch(2, "Long", DosLines(lines)));
}

// A configuration 2 with its two files.
struct EditSession : Session {
    // The batch file ends with 0x1A and the driver file does not, so the Edit tests read both
    // forms.
    const std::string batch = DosLines({"@ECHO OFF", "REM old", "PATH C:\\OLD"}) + "\x1a";
    const std::string driver = DosLines({"", "REM old", "FILES=10"});
    EditSession() {
        catalogue({"Old title"});
        tmp.write("B_AUTO2.bat", batch);
        tmp.write("B_conf2.sys", driver);
    }
    // Down moves the pick list from configuration 1 to 2. Afterwards the title field is open with
    // the old title in it, and the next keys go there.
    void pickSecond() {
        keys("e\r");
        host.ext(scan::Down);
        keys("\r");
    }
};

// Ways an Edit ends with nothing changed: no record and no file written.
TEST(Edit, ChangesNothing) {
    // The scripts that type X alter the title before leaving it, so a title stored by mistake
    // would show in the catalogue. Ctrl+End empties the field from the cursor on, which makes the
    // title blank.
    const std::pair<const char*, std::function<void(EditSession&)>> cases[] = {
        {"configuration 1 chosen", [](EditSession& s) { s.keys("e\r\r"); }},
        {"pick list cancelled", [](EditSession& s) { s.keys("e\r"), s.esc(); }},
        {"title ended by Up", [](EditSession& s) { s.pickSecond(), s.keys("X"), s.host.ext(scan::Up); }},
        {"title ended by F1", [](EditSession& s) { s.pickSecond(), s.keys("X"), s.host.ext(scan::F1); }},
        {"blank title",
         [](EditSession& s) { s.pickSecond(), s.host.ext(scan::CtrlEnd, shiftbit::Ctrl), s.keys("\r"); }},
    };
    for (const auto& [what, script] : cases) {
        SCOPED_TRACE(what);
        EditSession s;
        script(s);
        s.run();   // the ESC after the command reaches the menu
        // The record, the default batch file and both files of configuration 2 are compared, since
        // an Edit could touch any of them.
        EXPECT_EQ(s.file("B_CONFIG.DAT"), DefaultRecord() + Record("Old title", 2));
        EXPECT_EQ(s.file("B_AUTO1.bat"), kAutoexec);
        EXPECT_EQ(s.file("B_AUTO2.bat"), s.batch);
        EXPECT_EQ(s.file("B_conf2.sys"), s.driver);
    }
}

TEST(Edit, NewTitleKeptWhenBothEditorsLeftWithEsc) {
    EditSession s;
    s.pickSecond();
    s.host.ext(scan::CtrlEnd, shiftbit::Ctrl);
    s.keys("New title\r");
    // One ESC for the batch file's editor and one for the driver file's. The title is stored on
    // its own, so leaving both editors does not undo it.
    s.esc();
    s.esc();
    s.run();
    EXPECT_EQ(s.file("B_CONFIG.DAT"), DefaultRecord() + Record("New title", 2));
    EXPECT_EQ(s.file("B_AUTO2.bat"), s.batch);
    EXPECT_EQ(s.file("B_conf2.sys"), s.driver);
}

TEST(Edit, SavedFilesKeepTheirFirstLine) {
    EditSession s;
    s.pickSecond();
    s.keys("\r");   // title as it is
    s.f1();
    s.f1();
    s.run();
    EXPECT_EQ(s.file("B_CONFIG.DAT"), DefaultRecord() + Record("Old title", 2));
    // Saving adds an empty line and 0x1A: three lines become four. An 0x1A already in the file is
    // not doubled.
    EXPECT_EQ(s.file("B_AUTO2.bat"), DosLines({"@ECHO OFF", "REM old", "PATH C:\\OLD", ""}) + "\x1a");
    // The driver file's first line is empty and must survive as a line of its own.
    EXPECT_EQ(s.file("B_conf2.sys"), DosLines({"", "REM old", "FILES=10", ""}) + "\x1a");
}

TEST(Edit, FileOf151LinesReadsBackWhole) {
    EditSession s;
    std::vector<std::string> lines;
    // L0 to L150 are 151 lines, as many as a line array holds. With the array full no empty line
    // is added on saving, so the file comes back byte for byte.
    for (int i = 0; i <= 150; ++i) lines.push_back("L" + std::to_string(i));
    const std::string full = DosLines(lines) + "\x1a";
    s.tmp.write("B_AUTO2.bat", full);
    s.pickSecond();
    s.keys("\r");
    s.f1();
    s.esc();
    s.run();
    EXPECT_EQ(s.file("B_AUTO2.bat"), full);
    EXPECT_EQ(s.refusals(), 0);
}

TEST(Edit, FileOf200LinesIsNotOpened) {
    EditSession s;
    std::vector<std::string> lines;
    // 200 lines are more than the 151 that fit, and saving a shortened copy would lose the rest.
    // The file is refused with one sound and keeps its content.
    for (int i = 1; i <= 200; ++i) lines.push_back("L" + std::to_string(i));
    const std::string long200 = DosLines(lines);
    s.tmp.write("B_AUTO2.bat", long200);
    s.pickSecond();
    s.keys("\r");
    s.f1();   // reaches the driver file's editor: the batch file was skipped
    s.run();
    EXPECT_EQ(s.refusals(), 1);
    EXPECT_EQ(s.file("B_AUTO2.bat"), long200);
    EXPECT_EQ(s.file("B_conf2.sys"), DosLines({"", "REM old", "FILES=10", ""}) + "\x1a");
}

TEST(Edit, FileWithOnlyEmptyLinesBeyondTheEditorIsOpened) {
    EditSession s;
    std::vector<std::string> lines = {"@ECHO OFF", "X"};
    // Fills up with 198 empty strings. What counts is text beyond the limit, not the number of
    // lines, so this file opens where the one of 200 filled lines is refused.
    lines.resize(200);
    s.tmp.write("B_AUTO2.bat", DosLines(lines));
    s.pickSecond();
    s.keys("\r");
    s.f1();
    s.esc();
    s.run();
    EXPECT_EQ(s.refusals(), 0);
    // Of the trailing empty lines only the one added on saving is left.
    EXPECT_EQ(s.file("B_AUTO2.bat"), DosLines({"@ECHO OFF", "X", ""}) + "\x1a");
}

TEST(Edit, MissingFileOpensEmptyAndIsCreatedOnF1) {
    EditSession s;
    std::filesystem::remove(s.tmp.path() / "B_conf2.sys");
    s.pickSecond();
    s.keys("\r");
    // Leaves the batch file's editor, so that the typed text goes into the driver file.
    s.esc();
    s.keys("FILES=40");
    s.f1();
    s.run();
    // The text lands on the second line: a file that was not there still gets the empty first
    // line.
    EXPECT_EQ(s.file("B_conf2.sys"), DosLines({"", "FILES=40", ""}) + "\x1a");
    EXPECT_EQ(s.file("B_AUTO2.bat"), s.batch);
}

// A file that is there but is no regular file is refused like an
// unreadable one: no editor opens on it, and it stays as it was.
TEST(Edit, FileThatIsAFolderFifoOrDanglingLinkIsNotOpened) {
    namespace fs = std::filesystem;
    for (fs::file_type kind : {fs::file_type::directory, fs::file_type::fifo, fs::file_type::symlink}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EditSession s;
        const auto batch = s.tmp.path() / "B_AUTO2.bat";
        fs::remove(batch);
        if (kind == fs::file_type::directory) fs::create_directory(batch);
        if (kind == fs::file_type::fifo) {
            // A fifo without a writer blocks a plain open for reading, so a program that did not
            // look at the file type first could hang here.
            ASSERT_EQ(::mkfifo(batch.c_str(), 0644), 0);
        }
        // The link's target does not exist. Writing through the link would create it, which the
        // check for nowhere.bat below would catch.
        if (kind == fs::file_type::symlink) fs::create_symlink("nowhere.bat", batch);
        s.pickSecond();
        s.keys("\r");
        s.f1();   // reaches the driver file's editor: the batch file was skipped
        s.run();
        EXPECT_EQ(s.refusals(), 1);
        // symlink_status looks at the link itself; following it would report that nothing is
        // there.
        EXPECT_EQ(fs::symlink_status(batch).type(), kind);
        EXPECT_FALSE(s.exists("nowhere.bat"));
        EXPECT_EQ(s.file("B_conf2.sys"), DosLines({"", "REM old", "FILES=10", ""}) + "\x1a");
    }
}

// The dialog's texts and colours, and the screen it covered afterwards.
TEST(TitleDialogScreen, DrawnAndRemovedWithoutTrace) {
    TestMachine<> m;
    UiBlock ui;
    SetupDisplay(ui);
    // Neighbouring bytes differ (3, 10, 17, ...) and the pattern repeats only after 256 bytes, or
    // 128 cells, so content put back one row of 80 cells off does not match.
    for (size_t i = 0; i < m.host.video.size(); ++i) m.host.video[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> before = m.host.video;

    for (TitleDialog kind : {TitleDialog::Add, TitleDialog::Edit}) {
        // Set again in each round, because the interior is drawn in the textAttr of the call and
        // the checks below expect 0x30.
        ui.textAttr = 0x30;
        const int16_t saved = OpenTitleDialog(ui, kind, 7);
        const bool add = kind == TitleDialog::Add;
        // The edit heading is one character longer and starts one column earlier, so both end in
        // column 50.
        const int headCol = add ? 30 : 29;
        const std::string head = add ? "[ ADD CONFIGURATION ]" : "[ EDIT CONFIGURATION ]";
        EXPECT_EQ(m.host.text(5, headCol, static_cast<int>(head.size())), head);
        const std::string prompt =
            add ? "Enter a Title for this configuration :" : "Edit Title for this configuration :";
        EXPECT_EQ(m.host.text(8, 20, static_cast<int>(prompt.size())), prompt);
        // The separator covers columns 20 to 59, which is why the colour check below probes column
        // 59.
        EXPECT_EQ(m.host.text(11, 20, 40), std::string(40, '\xC4'));
        EXPECT_EQ(m.host.text(14, 20, 21), "Configuration # :  7 ");
        for (auto [row, col] : std::initializer_list<std::pair<int, int>>{{5, headCol}, {8, 20}, {11, 59}, {14, 39}})
            EXPECT_EQ(m.host.attrAt(row, col), 0x34) << row;
        EXPECT_EQ(m.host.charAt(5, 15), 0xDA);   // the frame style of the set-up
        // Together with the corner at row 5, column 15 this fixes the frame's extent, and both
        // characters belong to frame style 1.
        EXPECT_EQ(m.host.charAt(20, 65), 0xD9);
        EXPECT_EQ(m.host.attrAt(12, 40), 0x30);  // interior in the textAttr of the call

        ui.textAttr = 0x30;
        std::string title = Padded("Abc");
        // The keys are queued before the call that reads them. The cursor starts on the first
        // character, so "d" replaces the "A", and the title comes back without its padding.
        m.host.type("d\r");
        TitleInput(ui, title, 10, 20);
        EXPECT_EQ(title, "dbc");
        EXPECT_EQ(m.host.text(10, 20, 3), "dbc");
        // Column 59 is the last of the 40 cells from column 20, so the field is coloured beyond
        // its text.
        EXPECT_EQ(m.host.attrAt(10, 59), 0x30);

        CloseTitleDialog(ui, saved);
        // Compares characters and colours of the whole buffer, so a leftover frame or shadow cell
        // fails the test.
        EXPECT_TRUE(m.host.video == before);
        // Closing also sets the window fields back to the full screen, so the next dialog does not
        // inherit this one's rectangle.
        EXPECT_EQ(ui.winTop, 1);
        EXPECT_EQ(ui.winRight, 80);
    }
}

}  // namespace
