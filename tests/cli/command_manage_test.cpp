// remove, rename, copy, set, move and diff on the command line; changes of
// several files made as a whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "store/change_set.h"
#include "store/config_files.h"
#include "store/journal.h"
#include "tests/cli/command_fixture.h"

using namespace cmdtest;

namespace {

// The body comes without its last line end, which is added here with an empty line and the closing
// 1Ah. The number stands in the header alone, so a configuration that moves keeps its body and
// gets a new header.
std::string BatchOf(int n, const std::string& title, const std::string& body) {
    return "@ECHO OFF\r\nREM  Autoexec.bat :  " + std::to_string(n) + " - " + Padded(title) + "\r\nREM " +
           std::string(72, '*') + "\r\n" + body + "\r\n\r\n\x1A";
}
// Unlike the batch file, this one opens with an empty line and has no row of stars. The diff test
// below relies on that: four lines here against five there.
std::string DriverOf(int n, const std::string& title, const std::string& body) {
    return "\r\nREM   Config.sys :  " + std::to_string(n) + " - " + Padded(title) + "\r\n" + body + "\r\n\r\n\x1A";
}

// Configuration 1 from the root pair, 2 to `count` as Add writes them:
// title Cn, lines "ECHO n" and "FILES=n".
void Configurations(TestDrive& d, int count) {
    // The records are appended in number order, 42 bytes each, so the record of configuration n
    // starts at (n - 1) * 42. The tests below cut records out of the catalogue by that rule.
    std::string cat = Record("DEFAULT SYSTEM CONFIGURATION", 1);
    d.tmp.write("B_AUTO1.bat", kAutoexec);
    d.tmp.write("B_conf1.sys", kConfigSys);
    for (int n = 2; n <= count; ++n) {
        const std::string t = "C" + std::to_string(n);
        cat += Record(t, n);
        d.tmp.write(BatchFileName(n), BatchOf(n, t, "ECHO " + std::to_string(n)));
        d.tmp.write(DriverFileName(n), DriverOf(n, t, "FILES=" + std::to_string(n)));
    }
    d.tmp.write("B_CONFIG.DAT", cat);
}

// The drive after configurations `order` (old numbers) became 1, 2, ...
Snapshot Expected(const Snapshot& before, const std::vector<int>& order) {
    Snapshot out;
    // Just the two root files are taken over from the old snapshot; the rest is built anew. A
    // leftover file, such as that of a removed last configuration or a journal, therefore shows up
    // as a difference.
    for (const auto& [name, bytes] : before)
        if (name == "AUTOEXEC.BAT" || name == "CONFIG.SYS") out[name] = bytes;
    std::string cat;
    for (size_t p = 1; p <= order.size(); ++p) {
        // Here q is the old number and n the new one. With order {1, 3}, position 2 gives q = 3
        // and n = 2: the title stays C3 and the body "ECHO 3", while the header and the record say
        // 2.
        const int q = order[p - 1], n = static_cast<int>(p);
        const std::string t = q == 1 ? "DEFAULT SYSTEM CONFIGURATION" : "C" + std::to_string(q);
        cat += Record(t, n);
        // The default configuration's files are plain copies of the root pair without a header, so
        // their bytes stay the same at whatever position it lands.
        out[BatchFileName(n)] = q == 1 ? kAutoexec : BatchOf(n, t, "ECHO " + std::to_string(q));
        out[DriverFileName(n)] = q == 1 ? kConfigSys : DriverOf(n, t, "FILES=" + std::to_string(q));
    }
    out["B_CONFIG.DAT"] = cat;
    return out;
}

// Spelled as the drive spells them in `Configurations`.
Snapshot Normalised(const Snapshot& s) {
    Snapshot out;
    for (const auto& [name, bytes] : s) {
        std::string n = name;
        // The map tells names apart by case, while the drive does not. The other names are made by
        // BatchFileName and DriverFileName already, so this one spelling is brought into line
        // before snapshots are compared.
        if (n == "B_AUTO1.bat") n = BatchFileName(1);
        out[n] = bytes;
    }
    return out;
}

}  // namespace

TEST(CommandManage, RemoveRenumbersEveryPositionOfFifty) {
    // The loop starts at 2 because removing configuration 1 is refused. A new drive for each k
    // keeps one removal from hiding a mistake in the next.
    for (int k = 2; k <= 50; ++k) {
        SCOPED_TRACE(k);
        TestDrive d;
        Configurations(d, 50);
        const Snapshot before = d.files();
        CommandResult r = d.run({"remove", std::to_string(k)});
        ASSERT_EQ(r.status, 0) << r.err;
        // The message has three forms. Removing 50 moves nothing, removing 49 moves a single
        // configuration, and removing 2 gives "configurations 3 to 50 are now 2 to 49".
        const std::string moved = k == 50   ? ""
                                  : k == 49 ? "configuration 50 is now 49\n"
                                            : "configurations " + std::to_string(k + 1) + " to 50 are now " +
                                                  std::to_string(k) + " to 49\n";
        EXPECT_EQ(r.out, "removed configuration " + std::to_string(k) + ": C" + std::to_string(k) + "\n" + moved);
        std::vector<int> order;
        for (int n = 1; n <= 50; ++n)
            if (n != k) order.push_back(n);
        // The order holds 49 numbers, so the expected drive has no files numbered 50. The test
        // thus covers the deletion at the end as well as the renumbering.
        EXPECT_EQ(Normalised(d.files()), Expected(before, order));
    }
}

TEST(CommandManage, MoveFirstToLastAndBackGivesTheSameBytes) {
    TestDrive d;
    Configurations(d, 50);
    const Snapshot before = d.files();
    ASSERT_EQ(d.run({"move", "1", "50"}).status, 0);
    // Moving 1 to 50 shifts the others up by one place, so the expected order is 2 to 50 followed
    // by 1.
    std::vector<int> order;
    for (int n = 2; n <= 50; ++n) order.push_back(n);
    order.push_back(1);
    EXPECT_EQ(Normalised(d.files()), Expected(before, order));
    CommandResult r = d.run({"move", "50", "1"});
    EXPECT_EQ(r.out, "moved configuration 50 to configuration 1: DEFAULT SYSTEM CONFIGURATION\n");
    EXPECT_EQ(Normalised(d.files()), Normalised(before));
    // Between two in the middle, down and up.
    ASSERT_EQ(d.run({"move", "3", "6"}).status, 0);
    // Old 4, 5 and 6 close the gap as 3, 4 and 5, and old 3 becomes 6. The first snapshot still
    // serves as the start, because the move back restored the drive.
    EXPECT_EQ(Normalised(d.files()),
              Expected(before, {1, 2, 4, 5, 6, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
                                47, 48, 49, 50}));
}

TEST(CommandManage, RefusalsSayWhyAndWriteNothing) {
    // The host files lie in a folder of their own, outside the drive, so they do not appear in the
    // drive's snapshots.
    TempDir host;
    host.write("ok", "ECHO\n");
    const std::string ok = (host.path() / "ok").string();
    // The status is 1 unless a row says otherwise. diff answers 2, since its 1 already means that
    // the files differ. A number too large for an integer is quoted with its digits, and leading
    // zeros are dropped, so 00...0100 is reported as 100.
    struct Case {
        std::vector<std::string> args;
        std::string err;
        int status = 1;
    } cases[] = {
        {{"remove", "1"}, "boot-deck: configuration 1 is the default, the template of every new one, and stays "
                          "(rename it or set its files instead)\n"},
        {{"remove", "4"}, "boot-deck: no configuration 4 (there are 3)\n"},
        {{"rename", "0", "--title", "X"}, "boot-deck: no configuration 0 (there are 3)\n"},
        {{"rename", "2", "--title", " "}, "boot-deck: the title is empty\n"},
        {{"copy", "2", "--title", std::string(41, 'x')}, "boot-deck: the title has 41 characters; at most 40\n"},
        {{"set", "9", "--autoexec", ok}, "boot-deck: no configuration 9 (there are 3)\n"},
        {{"set", "2", "--config", ok + ".missing"}, "boot-deck: " + ok + ".missing: cannot be read (no such file or directory)\n"},
        {{"move", "2", "4"}, "boot-deck: no configuration 4 (there are 3)\n"},
        {{"diff", "2", "7"}, "boot-deck: no configuration 7 (there are 3)\n", 2},
        {{"remove", "99999999999999999999"}, "boot-deck: no configuration 99999999999999999999 (there are 3)\n"},
        {{"move", "2", "00000000000000000000000000100"}, "boot-deck: no configuration 100 (there are 3)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        TestDrive d;
        Configurations(d, 3);
        const Snapshot before = d.files();
        CommandResult r = d.run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(d.files(), before);
    }
    // The last configuration's file a FIFO or a folder: nothing is removed.
    for (const char* kind : {"FIFO", "folder"}) {
        SCOPED_TRACE(kind);
        TestDrive d;
        Configurations(d, 3);
        // Configuration 3 is the last, so nothing has to be renumbered and its files would merely
        // be deleted. Even that is refused when one of them is not a regular file.
        fs::remove(d.tmp.path() / DriverFileName(3));
        if (std::string(kind) == "FIFO") ASSERT_EQ(::mkfifo((d.tmp.path() / DriverFileName(3)).c_str(), 0644), 0);
        else fs::create_directory(d.tmp.path() / DriverFileName(3));
        // Files marks a FIFO or a folder by its type without opening it. That matters for the
        // FIFO, where opening for reading would wait for a writer.
        const Snapshot before = d.files();
        CommandResult r = d.run({"remove", "3"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "boot-deck: " + DriverFileName(3) +
                             ": not a regular file (a folder, device, FIFO or socket is never written); nothing changed\n");
        EXPECT_EQ(d.files(), before);
    }
    // Fifty: no room for a copy.
    TestDrive d;
    // Fifty is the limit that a copy, which adds a configuration at the end, would break.
    Configurations(d, 50);
    const Snapshot before = d.files();
    CommandResult r = d.run({"copy", "2", "--title", "X"});
    EXPECT_EQ(r.err, "boot-deck: there are 50 configurations already, the most there can be\n");
    EXPECT_EQ(d.files(), before);
}

TEST(CommandManage, RenameRetitlesTheRecordAndTheProgramsOwnHeaderLines) {
    // The same rename is made through the full screen on one drive and on the command line on the
    // other, and both catalogues must come out with the same bytes.
    TestDrive screen, command;
    Configurations(screen, 3);
    Configurations(command, 3);
    // The full screen's Edit of configuration 2 with the title Games, both
    // files left as they are: the same record.
    screen.host.type("e\r");
    screen.host.ext(scan::Down);
    screen.host.type("\r");
    screen.host.ext(scan::CtrlEnd, shiftbit::Ctrl);
    screen.host.type("Games\r\x1b\x1b\x1b");
    // The keys above are queued before the program starts and act as its script. It has to reach
    // its end by them, as no more are typed later.
    EXPECT_EQ(screen.runProgram().status, 0);
    CommandResult r = command.run({"rename", "2", "--title", "Games"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "renamed configuration 2: Games\n");
    // The catalogue alone is compared with the screen's drive, because the edit there left both
    // files as they were. What the command does to the header lines is checked against the
    // builders below.
    EXPECT_EQ(command.tmp.read("B_CONFIG.DAT"), screen.tmp.read("B_CONFIG.DAT"));
    EXPECT_EQ(command.tmp.read("B_AUTO2.bat"), BatchOf(2, "Games", "ECHO 2"));
    EXPECT_EQ(command.tmp.read("B_conf2.sys"), DriverOf(2, "Games", "FILES=2"));
    // Configuration 1's files, the root pair's copies, have no header line.
    ASSERT_EQ(command.run({"rename", "1", "--title", "Clean"}).status, 0);
    // Without a header line there is nothing to retitle, so the file keeps its bytes and just the
    // first 42 bytes of the catalogue change.
    EXPECT_EQ(command.tmp.read("B_AUTO1.bat"), kAutoexec);
    EXPECT_EQ(command.tmp.read("B_CONFIG.DAT").substr(0, 42), Record("Clean", 1));
}

TEST(CommandManage, CopyThenDiffShowsOnlyTheHeaderLines) {
    TestDrive d;
    Configurations(d, 3);
    CommandResult r = d.run({"copy", "2", "--title", "Variant"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "copied configuration 2 to configuration 4: Variant\n");
    // The copy takes over the body "ECHO 2" but gets a header with its own number and title.
    EXPECT_EQ(d.tmp.read("B_AUTO4.bat"), BatchOf(4, "Variant", "ECHO 2"));
    // The text from offset 126 to the end must be exactly one record, so this also shows that
    // nothing follows the new one.
    EXPECT_EQ(d.tmp.read("B_CONFIG.DAT").substr(3 * 42), Record("Variant", 4));
    r = d.run({"diff", "2", "4"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The batch files have five lines: @ECHO OFF, the header, the stars, the body and an empty
    // line. The closing 1Ah ends the text and appears in neither hunk.
    EXPECT_EQ(r.out, "--- B_AUTO2.bat\n+++ B_AUTO4.bat\n@@ -1,5 +1,5 @@\n @ECHO OFF\n"
                     "-REM  Autoexec.bat :  2 - " + Padded("C2") + "\n"
                     "+REM  Autoexec.bat :  4 - " + Padded("Variant") + "\n"
                     " REM " + std::string(72, '*') + "\n ECHO 2\n \n"
                     "--- B_conf2.sys\n+++ B_conf4.sys\n@@ -1,4 +1,4 @@\n \n"
                     "-REM   Config.sys :  2 - " + Padded("C2") + "\n"
                     "+REM   Config.sys :  4 - " + Padded("Variant") + "\n"
                     " FILES=2\n \n");
    // Against the root pair: configuration 1 is installed.
    r = d.run({"diff", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(CommandManage, ShowRawIntoAddAndSetRoundTrips) {
    TestDrive d;
    Configurations(d, 3);
    TempDir host;
    // The raw output carries configuration 2's own header and its final 1Ah. add and set must take
    // both off and put on their own, or the header would stand there twice.
    host.write("a", d.run({"show", "2", "--raw", "--autoexec"}).out);
    host.write("c", d.run({"show", "2", "--raw", "--config"}).out);
    const std::string a = (host.path() / "a").string(), c = (host.path() / "c").string();
    // No second header, the 1Ah byte ends the text.
    ASSERT_EQ(d.run({"add", "--title", "Again", "--autoexec", a, "--config", c}).status, 0);
    EXPECT_EQ(d.tmp.read("B_AUTO4.bat"), BatchOf(4, "Again", "ECHO 2"));
    EXPECT_EQ(d.tmp.read("B_conf4.sys"), DriverOf(4, "Again", "FILES=2"));
    // set keeps configuration 3's header line.
    CommandResult r = d.run({"set", "3", "--autoexec", a, "--config", c});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "set B_AUTO3.bat, B_conf3.sys of configuration 3: C3\n");
    // Only the body comes from configuration 2; number and title stay those of configuration 3.
    EXPECT_EQ(d.tmp.read("B_AUTO3.bat"), BatchOf(3, "C3", "ECHO 2"));
    EXPECT_EQ(d.tmp.read("B_conf3.sys"), DriverOf(3, "C3", "FILES=2"));
    // A title alone renews it in both files and the record.
    ASSERT_EQ(d.run({"set", "3", "--title", "Three"}).status, 0);
    // The body is still "ECHO 2" from the set before, so a title alone changes the header line and
    // leaves the rest of the file.
    EXPECT_EQ(d.tmp.read("B_AUTO3.bat"), BatchOf(3, "Three", "ECHO 2"));
    EXPECT_EQ(d.tmp.read("B_CONFIG.DAT").substr(2 * 42, 42), Record("Three", 3));
}

TEST(CommandManage, SetReadsCodePage437WithItsOption) {
    TestDrive d;
    Configurations(d, 2);
    TempDir host;
    // Byte 82h is e acute in code page 437 but cannot begin a character in UTF-8. It follows the
    // eight characters "ECHO caf", hence column 9 in the error below. The words after 1Ah must not
    // reach the stored file.
    host.write("dos", "ECHO caf\x82\r\nREM \xC9\xCD\xBB\r\n\x1A garbage after the end");
    const std::string dos = (host.path() / "dos").string();
    CommandResult r = d.run({"set", "2", "--autoexec", dos});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boot-deck: " + dos + ": line 1, column 9: not UTF-8 (give --charset NAME for another encoding, "
                     "such as --charset WINDOWS-1252 for a file written on Windows, or --cp437 for "
                     "code page 437 as DOS wrote it)\n");
    r = d.run({"set", "2", "--autoexec", dos, "--cp437"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(d.tmp.read("B_AUTO2.bat"), BatchOf(2, "C2", "ECHO caf\x82\r\nREM \xC9\xCD\xBB"));
    // Configuration 1 has no header: the file is the host file's lines.
    ASSERT_EQ(d.run({"set", "1", "--config", dos, "--cp437"}).status, 0);
    // The host file's lines are followed by the same ending as in files with a header: an empty
    // line and 1Ah.
    EXPECT_EQ(d.tmp.read("B_conf1.sys"), "ECHO caf\x82\r\nREM \xC9\xCD\xBB\r\n\r\n\x1A");
}

TEST(CommandManage, AChangeStoppedHalfWayIsFinishedByTheNextStart) {
    for (const char* next : {"command", "full screen", "list"}) {
        SCOPED_TRACE(next);
        // The second drive goes through the same removal without a fault, and its files are what
        // the interrupted drive must end up with.
        TestDrive d, whole;
        Configurations(d, 5);
        Configurations(whole, 5);
        ASSERT_EQ(whole.run({"remove", "2"}).status, 0);
        // The journal is written, the third file's replacement fails.
        int renames = 0;
        // The count goes up on Rename calls alone and equals 3 once, so a single replacement fails
        // with EIO. The hook is cleared after the run, as the next start needs to rename freely.
        d.host.drive().faults.hook = [&](DriveCall call) { return call == DriveCall::Rename && ++renames == 3 ? EIO : 0; };
        CommandResult r = d.run({"remove", "2"});
        d.host.drive().faults.hook = nullptr;
        // Status 5 sets a change that is half done and will be finished later apart from status 1,
        // the refusal that leaves the drive as it was.
        EXPECT_EQ(r.status, 5);
        EXPECT_NE(r.err.find("the next start of boot-deck finishes it"), std::string::npos) << r.err;
        EXPECT_TRUE(d.tmp.exists(kJournalFile));
        if (std::string(next) == "full screen") {
            d.host.type("\x1b");
            EXPECT_EQ(d.runProgram().status, 0);
        } else if (std::string(next) == "list") {
            Invocation list;
            std::string error;
            ASSERT_TRUE(ParseCommandLine({"list"}, list, error));
            AttachLibrary(d.host);
            // The false says that the drive is not held alone. Finishing the journal writes, so
            // even list must ask to be run again instead of showing a half-changed drive.
            EXPECT_TRUE(RunCommand(list, false).needsDriveAlone);   // held shared: run again alone
            LibraryCleanup();
            EXPECT_EQ(d.run({"list"}).out, whole.run({"list"}).out);
        } else {
            // After the removal old configuration 3 is number 2 and already has the title C3. The
            // rename therefore changes nothing itself, and the drives differ only if the journal
            // was not finished properly.
            EXPECT_EQ(d.run({"rename", "2", "--title", "C3"}).status, 0);
        }
        // The snapshot includes the journal's own name, so equality also shows that it was removed
        // once its work was done.
        EXPECT_EQ(d.files(), whole.files());
    }
}

// A journal naming a file more than once is put in place as one batch: the
// files end as its entries one after the other leave them.
TEST(CommandManage, AJournalNamingAFileTwiceEndsAsItsLastEntry) {
    TestDrive d;
    Configurations(d, 2);
    // The first and third entries name one file in different case, and the last entry wins. An
    // entry without bytes deletes its file, so B_conf2.sys is deleted and then written again.
    const ChangeSet changes = {{"B_AUTO2.bat", std::string("first\r\n")},
                               {"B_conf2.sys", std::nullopt},
                               {"b_auto2.BAT", std::string("second\r\n")},
                               {"B_conf2.sys", std::string("back\r\n")}};
    d.tmp.write(kJournalFile, JournalBytes(changes));
    // The journal is put in place before the rename runs. Both files then have no header line to
    // retitle, so their bytes below are exactly those of the last entries.
    EXPECT_EQ(d.run({"rename", "2", "--title", "Two"}).status, 0);
    EXPECT_EQ(d.tmp.read("B_AUTO2.bat"), "second\r\n");
    EXPECT_EQ(d.tmp.read("B_conf2.sys"), "back\r\n");
    EXPECT_FALSE(d.tmp.exists(kJournalFile));
}
