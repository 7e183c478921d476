// select on the command line against the full screen's Select.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "store/config_files.h"
#include "tests/cli/command_fixture.h"

using namespace cmdtest;

namespace {

// Configuration 1 from the root pair, then configurations 2 ... with these
// titles and files of their own, each with a time of its own.
void Catalogue(TestDrive& d, const std::vector<std::string>& titles) {
    // The records go into one string, numbered from 1 without gaps, and line up with the B_AUTO
    // and B_CONF files made beside them.
    std::string cat = Record("DEFAULT SYSTEM CONFIGURATION", 1);
    // Configuration 1 gets the same bytes as the root pair, so the drive starts with configuration
    // 1 installed. Its batch file name is in lower case here, while the command messages and the
    // other files use upper case.
    d.tmp.write("b_auto1.bat", kAutoexec);
    d.tmp.write("B_CONF1.SYS", kConfigSys);
    // Fixed times, different for the two files, let a test tell a copied time from the moment of
    // the run.
    d.setMtime("b_auto1.bat", 850000000);
    d.setMtime("B_CONF1.SYS", 850000001);
    for (size_t i = 0; i < titles.size(); ++i) {
        // The first title belongs to configuration 2, so with kTitles index 1, "Windows", is
        // configuration 3 and index 3 is configuration 5.
        const std::string n = std::to_string(i + 2);
        cat += Record(titles[i], static_cast<int>(i) + 2);
        // The number inside the bytes makes each configuration's files differ, so a wrong pair
        // shows up in a comparison. The text ends in \x1A, the DOS end-of-file character, which
        // must survive the copy too.
        d.tmp.write("B_AUTO" + n + ".BAT", "@ECHO OFF\r\nREM batch " + n + "\r\n\r\n\x1A");
        d.tmp.write("B_CONF" + n + ".SYS", "\r\nFILES=" + n + "\r\n\r\n\x1A");
        // Batch and driver times lie 1000 seconds apart, so they do not meet for short lists:
        // configuration 3 gets 900000001 and 900001001.
        d.setMtime("B_AUTO" + n + ".BAT", 900000000 + static_cast<time_t>(i));
        d.setMtime("B_CONF" + n + ".SYS", 900001000 + static_cast<time_t>(i));
    }
    d.tmp.write("B_CONFIG.DAT", cat);
}

// "Games" stands twice to make a title that is not unique. The last title is Über in code page
// 437; its literal is split because "b" and "e" are hex digits and would otherwise be taken into
// the \x9A escape.
const std::vector<std::string> kTitles = {"Games", "Windows", "Games", "\x9A" "ber"};

}  // namespace

// Each case makes the same choice on two drives that start alike, once through the full screen and
// once through the command, and then compares what is left on them.
TEST(CommandSelect, InstallsTheSameBytesAndTimesAsTheFullScreen) {
    struct Case {
        const char* what;
        bool catalogue;
        int item;
    } cases[] = {
        {"first run: configuration 1 made and installed", false, 1},
        {"configuration 3", true, 3},
        {"configuration 1 again", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDrive screen, command;
        if (c.catalogue) {
            Catalogue(screen, kTitles);
            Catalogue(command, kTitles);
        }
        // The result must be checked before it is dereferenced, hence ASSERT. The full screen
        // restarts after a Select, while the command does so only when given --restart.
        auto end = screen.selectOnScreen(c.item);
        ASSERT_TRUE(end && end->restarted);
        CommandResult r = command.run({"select", std::to_string(c.item)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(r.restart);
        EXPECT_EQ(command.filesButRecord(), screen.files());
        // A Snapshot maps names to bytes, so equal snapshots say nothing about file times; these
        // need a comparison of their own.
        for (const char* root : {"AUTOEXEC.BAT", "CONFIG.SYS"})
            EXPECT_EQ(command.mtime(root), screen.mtime(root)) << root;
    }
}

TEST(CommandSelect, SaysWhatItReplaced) {
    TestDrive d;
    Catalogue(d, kTitles);
    CommandResult r = d.run({"select", "5", "--restart"});
    EXPECT_EQ(r.status, 0);
    // The title is stored as byte 0x9A and printed as the two UTF-8 bytes C3 9C.
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 5: \xC3\x9C" "ber\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.restart);
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BAT"), d.tmp.read("B_AUTO5.BAT"));
}

// A title that matches installs its configuration, so each case gets a fresh drive. One that does
// not match must end with status 1, a message on the error output alone and an unchanged drive.
TEST(CommandSelect, ByTitle) {
    struct Case {
        std::string title;
        int installed;   // 0: none matches
    } cases[] = {
        {"Windows", 3},
        {"Windows   ", 3},        // trailing blanks do not count
        {"  Windows", 0},         // leading ones do
        {"windows", 0},           // letter case does
        {"\xC3\x9C" "ber", 5},    // UTF-8 for the code page 437 title
        {"DEFAULT SYSTEM CONFIGURATION", 1},
        {std::string(41, 'G'), 0},
        {"\xE2\x82\xAC", 0},      // not in code page 437
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TestDrive d;
        Catalogue(d, kTitles);
        // Taken before the run, this serves both outcomes: a refusal must leave it equal, and a
        // success is checked against the configuration file it holds.
        const Snapshot before = d.files();
        CommandResult r = d.run({"select", "--title", c.title});
        if (c.installed == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err, "");
            EXPECT_EQ(d.files(), before);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            // The driver file alone identifies the configuration, since its bytes differ for each
            // one: "Windows" must leave FILES=3, the text of B_CONF3.SYS.
            EXPECT_EQ(d.tmp.read("CONFIG.SYS"), before.at(c.installed == 1 ? "B_CONF1.SYS" : "B_CONF" + std::to_string(c.installed) + ".SYS"));
        }
    }
}

// None of these drives has a catalogue, the state in which the program would otherwise make
// configuration 1. The request must be judged before that is written.
TEST(CommandSelect, RefusalsWriteNothingEvenOnAFirstRun) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"select", "2"}, {"select", "0"}, {"select", "--title", "Games"}}) {
        TestDrive d;
        const Snapshot before = d.files();
        CommandResult r = d.run(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(d.files(), before) << "no catalogue is made";
    }
    TestDrive d;
    // A drive without a catalogue still counts as having configuration 1, hence "there are 1". The
    // second command can use the same drive because the first refusal left nothing behind.
    EXPECT_EQ(d.run({"select", "2"}).err, "boot-deck: no configuration 2 (there are 1)\n");
    EXPECT_EQ(d.run({"select", "--title", "Games"}).err, "boot-deck: no configuration is titled 'Games'\n");
    // Several alike: which numbers.
    Catalogue(d, {"Games", "Games", "Windows", "Games"});
    // The four titles are configurations 2 to 5, so "Games" is held by 2, 3 and 5 and "Windows" by
    // 4.
    const Snapshot before = d.files();
    CommandResult r = d.run({"select", "--title", "Games"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boot-deck: configurations 2, 3 and 5 are all titled 'Games'; select one by its number\n");
    EXPECT_EQ(d.files(), before);
    // After this rename "Windows" is held by 4 and 5, which brings out the wording for exactly
    // two, "both" in place of "all". The message below depends on the rename, so its failure ends
    // the test.
    ASSERT_EQ(d.run({"rename", "5", "--title", "Windows"}).status, 0);
    EXPECT_EQ(d.run({"select", "--title", "Windows"}).err,
              "boot-deck: configurations 4 and 5 are both titled 'Windows'; select one by its number\n");
}

TEST(CommandSelect, ARootFileThatCannotBeReplacedIsFoundFirst) {
    // The full screen's Select still makes the other copy; select writes nothing.
    TestDrive screen, command;
    for (TestDrive* d : {&screen, &command}) {
        Catalogue(*d, kTitles);
        // A POSIX rename does not look at the mode of the file it replaces, so the refusal has to
        // come from the program treating a read-only file as DOS does.
        std::filesystem::permissions(d->tmp.path() / "CONFIG.SYS", std::filesystem::perms(0444));
    }
    auto end = screen.selectOnScreen(3);
    ASSERT_TRUE(end && end->restarted);
    EXPECT_EQ(end->failedCopies, "CONFIG.SYS");
    // Both drives were set up alike, so this snapshot also stands for the screen's drive before
    // its Select; the last check uses it that way.
    const Snapshot before = command.files();
    CommandResult r = command.run({"select", "3", "--restart"});
    EXPECT_EQ(r.status, 1);
    // --restart was given, but a failed install must not restart the machine.
    EXPECT_FALSE(r.restart);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "boot-deck: CONFIG.SYS cannot be replaced: Access denied; nothing installed\n");
    EXPECT_EQ(command.files(), before);
    EXPECT_NE(screen.files(), before);
}

TEST(CommandSelect, APairStoppedBetweenItsFilesIsFinishedByTheNextStart) {
    for (bool handEdited : {false, true}) {
        SCOPED_TRACE(handEdited ? "kept first" : "held by a configuration");
        TestDrive d;
        Catalogue(d, kTitles);
        if (handEdited) d.tmp.write("AUTOEXEC.BAT", "REM by hand\r\n");
        // The keep's two copies, the journal, AUTOEXEC.BAT; then CONFIG.SYS fails.
        const int failing = (handEdited ? 2 : 0) + 3;
        int renames = 0;
        // Only Rename calls are counted, as && stops at other calls, and returning 0 lets a call
        // go ahead. Without a keep the renames are journal, AUTOEXEC.BAT, CONFIG.SYS, so the third
        // fails; with one, two copies come first and the fifth fails.
        d.host.drive().faults.hook = [&](DriveCall call) { return call == DriveCall::Rename && ++renames == failing ? EIO : 0; };
        CommandResult r = d.run({"select", "3"});
        // The hook refers to locals of this round and must not act on the next command, which is
        // meant to succeed.
        d.host.drive().faults.hook = nullptr;
        // Status 5 means a change was begun and left for later, unlike status 1, where nothing was
        // installed.
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "boot-deck: the install stopped between the two root files (CONFIG.SYS: General drive or "
                         "device failure); the next start of boot-deck finishes it\n");
        EXPECT_EQ(d.tmp.read("AUTOEXEC.BAT"), d.tmp.read("B_AUTO3.BAT"));
        EXPECT_EQ(d.tmp.read("CONFIG.SYS"), kConfigSys);
        // The old pair is kept as .BK1 only when no configuration holds it, which is so after the
        // hand edit.
        EXPECT_EQ(d.tmp.exists("AUTOEXEC.BK1"), handEdited);
        // The pair rolls forward, never back.
        r = d.run({"list"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(d.tmp.read("CONFIG.SYS"), d.tmp.read("B_CONF3.SYS"));
        EXPECT_EQ(d.mtime("CONFIG.SYS"), d.mtime("B_CONF3.SYS")) << "the copy's time, as the full screen's";
        EXPECT_FALSE(d.tmp.exists(kJournalFile));
        // The star marks the installed configuration, so the finished pair is recognised as number
        // 3.
        EXPECT_NE(r.out.find("  3 * "), std::string::npos) << r.out;
    }
}

TEST(CommandSelect, AConfigurationFileThatIsNoFileInstallsNothing) {
    for (const char* kind : {"FIFO", "folder"}) {
        SCOPED_TRACE(kind);
        TestDrive d;
        Catalogue(d, kTitles);
        std::filesystem::remove(d.tmp.path() / "B_AUTO3.BAT");
        // Opening a FIFO for reading blocks until a writer comes, so a command that opened the
        // file before checking its kind would hang here.
        if (std::string(kind) == "FIFO") ASSERT_EQ(::mkfifo((d.tmp.path() / "B_AUTO3.BAT").c_str(), 0644), 0);
        else std::filesystem::create_directory(d.tmp.path() / "B_AUTO3.BAT");
        const Snapshot before = d.files();
        CommandResult r = d.run({"select", "3"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // rfind with position 0 matches only at the start, so this asks whether the message begins
        // with the file's name.
        EXPECT_EQ(r.err.rfind("boot-deck: B_AUTO3.BAT", 0), 0u) << r.err;
        EXPECT_EQ(d.files(), before);
    }
}

TEST(CommandSelect, AConfigurationWithoutADriverFileStandsForADriveWithout) {
    // A DOSBox folder without CONFIG.SYS: configuration 1 has no driver file.
    TestDrive d;
    std::filesystem::remove(d.tmp.path() / "CONFIG.SYS");
    ASSERT_EQ(d.run({"list"}).out, "  1 * DEFAULT SYSTEM CONFIGURATION\n");
    Catalogue(d, kTitles);
    // Catalogue gives configuration 1 a driver file, so it is taken away again to leave a
    // configuration with a batch file only.
    std::filesystem::remove(d.tmp.path() / "B_CONF1.SYS");
    std::filesystem::remove(d.tmp.path() / "CONFIG.SYS");
    const Snapshot before = d.files();
    CommandResult r = d.run({"select", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and created CONFIG.SYS with configuration 3: Windows\n");
    EXPECT_EQ(d.tmp.read("CONFIG.SYS"), d.tmp.read("B_CONF3.SYS"));
    // Configuration 1 has no driver file, so selecting it must remove the CONFIG.SYS that
    // configuration 3 brought.
    r = d.run({"select", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and removed CONFIG.SYS with configuration 1: DEFAULT SYSTEM CONFIGURATION\n");
    EXPECT_EQ(d.filesButRecord(), before) << "the drive as it was";
    // The first line is 35 characters long with its line break; the 36th is the space that begins
    // the next line, which shows that more configurations follow.
    EXPECT_EQ(d.run({"list"}).out.substr(0, 36), "  1 * DEFAULT SYSTEM CONFIGURATION\n ");
    // Hand-made CONFIG.SYS: kept, then removed.
    d.tmp.write("CONFIG.SYS", "FILES=99\r\n");
    // No configuration matches the root pair any more, so no line carries the star.
    EXPECT_EQ(d.run({"list"}).out.find('*'), std::string::npos);
    r = d.run({"select", "1"});
    // Both files are kept although only CONFIG.SYS was changed by hand: the root files are kept as
    // a pair under one number.
    EXPECT_EQ(r.out, "kept the old root files as AUTOEXEC.BK1 and CONFIG.BK1\n"
                     "replaced AUTOEXEC.BAT and removed CONFIG.SYS with configuration 1: DEFAULT SYSTEM CONFIGURATION\n");
    EXPECT_FALSE(d.tmp.exists("CONFIG.SYS"));
    EXPECT_EQ(d.tmp.read("CONFIG.BK1"), "FILES=99\r\n");
}
