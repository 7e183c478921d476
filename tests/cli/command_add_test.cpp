// add and save-current on the command line against the full screen's Add.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "tests/cli/command_fixture.h"
#include "tests/support/dos_lines.h"

using namespace cmdtest;

namespace {

// Gives the stem with 1 to count after it, so no two lines are alike and a lost, doubled or
// misplaced line shows in a file comparison. Numbered("L", 3) is L1, L2, L3; a count of 0 gives no
// lines.
std::vector<std::string> Numbered(const std::string& stem, int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(stem + std::to_string(i));
    return lines;
}

// A drive whose configuration 1 holds these files.
void DefaultConfiguration(TestDrive& d, const std::string& batch, const std::string& driver) {
    // One record makes 1 the only number in use, so the next configuration added is number 2. With
    // a catalogue present the drive is also no longer on its first run.
    d.tmp.write("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1));
    d.tmp.write("b_auto1.bat", batch);
    d.tmp.write("B_CONF1.SYS", driver);
}

// The full screen's Add of `title`, both files saved unchanged.
void AddOnScreen(TestDrive& d, const std::string& title) {
    // The whole key script is queued before the program starts. The hot letter moves the highlight
    // to Add, Enter runs it, and the title is typed as given, trailing blanks included. Each F1
    // then saves one file, the batch file before the driver file.
    d.host.type("a\r" + title + "\r");
    d.host.ext(scan::F1);
    d.host.ext(scan::F1);
    d.host.type("\x1b");   // back on the menu, which opens on Quit
    EXPECT_EQ(d.runProgram().status, 0);
}

}  // namespace

// The full screen's Add starts from configuration 1's lines, so a drive whose configuration 1
// already holds the expected DOS lines yields, saved unchanged, the reference for the command. The
// command gets the same lines as host files and has to convert them: C3 A9 becomes the single byte
// 82, E2 95 94 becomes C9, LF becomes CR LF, and a last line without an end gets one.
TEST(CommandAdd, WritesWhatTheFullScreensAddWritesForTheSameLines) {
    struct Case {
        const char* what;
        std::string hostBatch, hostDriver;   // UTF-8, LF or CR LF
        std::string dosBatch, dosDriver;     // the same lines as the drive holds them
    } cases[] = {
        {"LF lines", "PROMPT $P$G\nPATH C:\\DOS\n", "FILES=30\n", "PROMPT $P$G\r\nPATH C:\\DOS\r\n", "FILES=30\r\n"},
        {"CR LF, no last line end, code page 437", "REM \xC3\xA9t\xC3\xA9\r\nECHO \xE2\x95\x94", "\tDEVICE=X",
         "REM \x82t\x82\r\nECHO \xC9\r\n", "\tDEVICE=X\r\n"},
        {"empty lines inside and at the end", "A\n\n\nB\n\n\n", "\n\nC\n", "A\r\n\r\n\r\nB\r\n\r\n\r\n",
         "\r\n\r\nC\r\n"},
        {"empty files", "", "", "", ""},
        {"as many lines as fit", DosLines(Numbered("L", 147)), DosLines(Numbered("D", 148)),
         DosLines(Numbered("L", 147)), DosLines(Numbered("D", 148))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDrive screen, command;
        DefaultConfiguration(screen, c.dosBatch, c.dosDriver);
        AddOnScreen(screen, "Games");
        TempDir host;
        host.write("a.txt", c.hostBatch);
        host.write("c.txt", c.hostDriver);
        // The command's drive gets the same configuration 1, though its lines come from the host
        // files, because the comparison below covers whole drives: the catalogue and configuration
        // 1's files must agree too.
        DefaultConfiguration(command, c.dosBatch, c.dosDriver);
        CommandResult r = command.run({"add", "--title", "Games", "--autoexec", (host.path() / "a.txt").string(),
                                       "--config", (host.path() / "c.txt").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "added configuration 2: Games\n");
        EXPECT_EQ(command.files(), screen.files());
    }
}

TEST(CommandAdd, SaveCurrentWritesWhatAFirstRunsAddWrites) {
    // On a first run the full screen's Add takes configuration 1's lines,
    // which are the root files'.
    TestDrive screen, command;
    // No catalogue is written beforehand, so both drives are on a first run and configuration 1 is
    // made on the way; the added one is number 2. The two trailing blanks check that both ways
    // treat them alike in the files, while the command's message leaves them out.
    AddOnScreen(screen, "Current  ");
    CommandResult r = command.run({"save-current", "--title", "Current  "});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "added configuration 2: Current\n");
    EXPECT_EQ(command.files(), screen.files());
    // A root file that is missing gives its template without lines.
    std::filesystem::remove(command.tmp.path() / "CONFIG.SYS");
    ASSERT_EQ(command.run({"save-current", "--title", "No driver file"}).status, 0);
    // Numbers 1 and 2 are taken by now, so this is configuration 3. Its driver file is the head
    // with number and padded title, nothing from a root file, and the closing 1A byte.
    EXPECT_EQ(command.tmp.read("B_conf3.sys"), "\r\nREM   Config.sys :  3 - " + Padded("No driver file") + "\r\n\r\n\x1A");
}

TEST(CommandAdd, EachLimitIsRefusedWithItsReasonAndNothingIsWritten) {
    TempDir host;
    host.write("ok", "ECHO ok\n");
    host.write("euro", "ECHO \xE2\x82\xAC\n");
    host.write("latin1", "ECHO caf\xE9\n");
    // The length is given because a string built from the bare literal would stop at the NUL. It
    // counts four letters, the NUL and the LF.
    host.write("nul", std::string("ECHO\0\n", 6));
    host.write("second", "ECHO ok\r\nREM caf\xC3\xA9 \xE2\x82\xAC\n");
    host.write("148", DosLines(Numbered("L", 148)));
    host.write("149", DosLines(Numbered("L", 149)));
    // The empty lines at the end take the file past 147 lines, yet it is accepted below: they do
    // not count towards the limit.
    host.write("147+blank", DosLines(Numbered("L", 147)) + "\n\n\n");
    const std::string ok = (host.path() / "ok").string();
    // The title lands at index 2 of the arguments, which the trace in the loop relies on to name
    // the case.
    auto add = [&](const std::string& title, const std::string& batch, const std::string& driver) {
        return std::vector<std::string>{"add", "--title", title, "--autoexec", (host.path() / batch).string(),
                                        "--config", (host.path() / driver).string()};
    };
    // The line limits differ by file: 147 lines and 3 of its own fill a batch file's 150, 148 and
    // 2 fill a driver file's. So 148 lines are refused as a batch file but accepted as a driver
    // file. For the title, 40 letters and two trailing blanks pass where 41 letters fail.
    struct Case {
        std::vector<std::string> args;
        std::string reason;   // empty: accepted
    } cases[] = {
        {add("", "ok", "ok"), "the title is empty"},
        {add("   ", "ok", "ok"), "the title is empty"},
        {add(std::string(41, 'T'), "ok", "ok"), "the title has 41 characters; at most 40"},
        {add(std::string(40, 'T') + "  ", "ok", "ok"), ""},
        {add("Tab\there", "ok", "ok"), "the title, column 4: a control character (U+0009)"},
        {add("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "ok", "ok"), "the title, column 5: '\xE2\x82\xAC' is a character that code page 437 lacks"},
        {add("ab\xFF", "ok", "ok"), "the title, column 3: not UTF-8"},
        {add("T", "euro", "ok"), "euro: line 1, column 6: '\xE2\x82\xAC' is a character that code page 437 lacks"},
        {add("T", "second", "ok"), "second: line 2, column 10: '\xE2\x82\xAC' is a character"},
        {add("T", "latin1", "ok"), "latin1: line 1, column 9: not UTF-8 (give --charset NAME for another encoding"},
        {add("T", "nul", "ok"), "nul: line 1, column 5: a NUL character"},
        {add("T", "148", "ok"), "148: 148 lines; a configuration's file holds 150 lines, 3 of them its own"},
        {add("T", "147+blank", "148"), ""},
        {add("T", "ok", "149"), "149: 149 lines; a configuration's file holds 150 lines, 2 of them its own"},
        {add("T", "missing", "ok"), "missing: cannot be read (no such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[2]);
        // Each case has a new drive without a catalogue, so a refusal that came after the first
        // run's setup would show as extra files.
        TestDrive d;
        const Snapshot before = d.files();
        CommandResult r = d.run(c.args);
        if (c.reason.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Only part of the message is looked for, since the path of the temporary folder may come
        // before the file name.
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(d.files(), before) << "not even a first run's catalogue";
    }
}

TEST(CommandAdd, FiftyConfigurationsAreTheMost) {
    TestDrive d;
    std::string cat;
    // Numbers 1 to 50 are all taken, leaving no gap that a new configuration could fill. The
    // records alone are enough for the refusal; no configuration files are written for them.
    for (int n = 1; n <= 50; ++n) cat += Record("C" + std::to_string(n), n);
    d.tmp.write("B_CONFIG.DAT", cat);
    const Snapshot before = d.files();
    CommandResult r = d.run({"save-current", "--title", "One more"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "boot-deck: there are 50 configurations already, the most there can be\n");
    EXPECT_EQ(d.files(), before);
}

TEST(CommandAdd, SaveCurrentRefusesARootFileTooLong) {
    // The root AUTOEXEC.BAT is one line over: 148 and the 3 lines of the head would make 151.
    // Unlike add, save-current reports the limit passed and not the number of lines found.
    TestDrive d(DosLines(Numbered("L", 148)));
    const Snapshot before = d.files();
    CommandResult r = d.run({"save-current", "--title", "Long"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "boot-deck: autoexec.bat: more than 147 lines; a configuration's file holds 150 lines, 3 of them its own\n");
    EXPECT_EQ(d.files(), before);
}

TEST(CommandAdd, AFailedWriteLeavesNoFileOfTheNumber) {
    TestDrive d;
    TempDir host;
    host.write("a", "ECHO\n");
    DefaultConfiguration(d, kAutoexec, kConfigSys);
    const Snapshot before = d.files();
    // The batch file is written, the driver file fails.
    int writes = 0;
    // Only renames are counted, because the test of the call comes before the increment. The first
    // rename puts the batch file in place and the second, for the driver file, fails with a full
    // disk; 0 lets a call go ahead.
    d.host.drive().faults.hook = [&](DriveCall call) { return call == DriveCall::Rename && ++writes == 2 ? ENOSPC : 0; };
    CommandResult r = d.run({"add", "--title", "T", "--autoexec", (host.path() / "a").string(), "--config",
                             (host.path() / "a").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("boot-deck: B_conf2.sys: ", 0), 0u) << r.err;
    // The batch file was already in place when the driver file failed, so equality here means that
    // it was taken away again and that the catalogue has no record of number 2.
    EXPECT_EQ(d.files(), before);
}

TEST(CommandAdd, ADeviceOrFifoInPlaceOfAFileIsRefusedAndNothingIsWritten) {
    TempDir host;
    host.write("ok", "ECHO ok\n");
    const std::string ok = (host.path() / "ok").string();
    // The nodes' names differ in letter case from those in the messages: a name on the drive is
    // matched without regard to case, and the message has the program's own spelling.
    const std::pair<const char*, const char*> cases[] = {
        {"B_AUTO2.bat", "B_AUTO2.bat: not a regular file"},
        {"b_conf2.SYS", "B_conf2.sys: not a regular file"},
        {"B_CONFIG.DAT", "cannot read the catalogue B_CONFIG.DAT"},
    };
    for (const auto& [name, reason] : cases) {
        for (bool device : {true, false}) {
            SCOPED_TRACE(std::string(name) + (device ? " device" : " FIFO"));
            TestDrive d;
            // The catalogue is left out when the node itself is to have that name, as mknod and
            // mkfifo fail on a name that exists.
            if (std::string(name) != "B_CONFIG.DAT") d.tmp.write("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1));
            const std::string at = (d.tmp.path() / name).string();
            // The device is Linux's null device, which reads as empty and accepts writes that then
            // vanish; opening a FIFO to read can wait for a writer without end. Making a device
            // node needs privileges, hence the skip.
            if (device ? ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 : ::mkfifo(at.c_str(), 0644) != 0)
                GTEST_SKIP() << "cannot make the node here";
            const Snapshot before = d.files();
            CommandResult r = d.run({"add", "--title", "T", "--autoexec", ok, "--config", ok});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
            EXPECT_EQ(d.files(), before);
        }
    }
}

// A root pair that is a configuration's copy carries that one's head: the
// new configuration has its own head alone, as add gives it.
TEST(CommandAdd, SaveCurrentOfAnInstalledConfigurationHasOneHead) {
    TempDir host;
    host.write("a", "ECHO games\n");
    host.write("c", "FILES=40\n");
    const std::vector<std::string> games = {"add", "--title", "Games", "--autoexec", (host.path() / "a").string(),
                                            "--config", (host.path() / "c").string()};
    std::vector<std::string> again = games;
    again[2] = "Again";
    TestDrive saved, added;
    // Both drives start alike and get Games as number 2, so the configuration added next is number
    // 3 on each and the numbers in the heads agree.
    for (TestDrive* d : {&saved, &added}) ASSERT_EQ(d->run(games).status, 0);
    // Puts configuration 2's files, head included, in the root, so save-current has a head to
    // leave out.
    ASSERT_EQ(saved.run({"select", "2"}).status, 0);
    CommandResult r = saved.run({"save-current", "--title", "Again"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(added.run(again).status, 0);
    // Only configuration 3's files are compared, since the root files differ after the select on
    // one drive.
    EXPECT_EQ(saved.tmp.read("B_AUTO3.bat"), added.tmp.read("B_AUTO3.bat"));
    EXPECT_EQ(saved.tmp.read("B_conf3.sys"), added.tmp.read("B_conf3.sys"));
}
