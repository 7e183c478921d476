// select on the command line against the full screen's Select.
#include <gtest/gtest.h>

#include "tests/app/command_fixture.h"

using namespace cmdtest;

namespace {

// Configuration 1 from the root pair, then configurations 2 ... with these
// titles and files of their own, each with a time of its own.
void Catalogue(TestDrive& d, const std::vector<std::string>& titles) {
    std::string cat = Record("DEFAULT SYSTEM CONFIGURATION", 1);
    d.tmp.write("b_auto1.bat", kAutoexec);
    d.tmp.write("B_CONF1.SYS", kConfigSys);
    d.setMtime("b_auto1.bat", 850000000);
    d.setMtime("B_CONF1.SYS", 850000001);
    for (size_t i = 0; i < titles.size(); ++i) {
        const std::string n = std::to_string(i + 2);
        cat += Record(titles[i], static_cast<int>(i) + 2);
        d.tmp.write("B_AUTO" + n + ".BAT", "@ECHO OFF\r\nREM batch " + n + "\r\n\r\n\x1A");
        d.tmp.write("B_CONF" + n + ".SYS", "\r\nDEVICE=DRIVER" + n + ".SYS\r\n\r\n\x1A");
        // Batch and driver times lie 1000 seconds apart and rise by one with each configuration,
        // so a time taken from the wrong file shows: configuration 3 (i = 1) has 900000001 and
        // 900001001.
        d.setMtime("B_AUTO" + n + ".BAT", 900000000 + static_cast<time_t>(i));
        d.setMtime("B_CONF" + n + ".SYS", 900001000 + static_cast<time_t>(i));
    }
    d.tmp.write("B_CONFIG.DAT", cat);
}

// These become configurations 2 to 5. "Games" stands twice, as 2 and 4, to test which one a title
// picks. The last literal is split because "be" would otherwise be read as more hex digits of the
// escape.
const std::vector<std::string> kTitles = {"Games", "Windows", "Games", "\x9A" "ber"};

}  // namespace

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
        // Both drives start alike; the full screen's Select changes one and the command the other,
        // and the first serves as the expected result.
        TestDrive screen, command;
        if (c.catalogue) {
            Catalogue(screen, kTitles);
            Catalogue(command, kTitles);
        }
        auto end = screen.selectOnScreen(c.item);
        ASSERT_TRUE(end && end->restarted);
        CommandResult r = command.run({"select", std::to_string(c.item)});
        EXPECT_EQ(r.status, 0) << r.err;
        // The full screen ends in a restart, but the command asks for one only when given
        // --restart.
        EXPECT_FALSE(r.restart);
        EXPECT_EQ(command.files(), screen.files());
        for (const char* root : {"AUTOEXEC.BAT", "CONFIG.SYS"})
            EXPECT_EQ(command.mtime(root), screen.mtime(root)) << root;
    }
}

TEST(CommandSelect, SaysWhatItReplaced) {
    TestDrive d;
    Catalogue(d, kTitles);
    CommandResult r = d.run({"select", "5", "--restart"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 5: \xC3\x9C" "ber\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.restart);
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BAT"), d.tmp.read("B_AUTO5.BAT"));
}

TEST(CommandSelect, ByTitle) {
    struct Case {
        std::string title;
        int installed;   // 0: none matches
    } cases[] = {
        {"Games", 2},             // the lower of two alike
        {"Games   ", 2},          // trailing blanks do not count
        {"  Games", 0},           // leading ones do
        {"games", 0},             // letter case does
        {"\xC3\x9C" "ber", 5},    // UTF-8 for the code page 437 title
        {"DEFAULT SYSTEM CONFIGURATION", 1},
        {std::string(41, 'G'), 0},
        {"\xE2\x82\xAC", 0},      // not in code page 437
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each title gets a new drive, as a successful select changes the root pair.
        TestDrive d;
        Catalogue(d, kTitles);
        const Snapshot before = d.files();
        CommandResult r = d.run({"select", "--title", c.title});
        if (c.installed == 0) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err, "");
            EXPECT_EQ(d.files(), before);
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            // The driver files of configurations 2 to 5 each hold their own number, so these bytes
            // tell which was installed: for "Games", DEVICE=DRIVER2.SYS and not DRIVER4.SYS.
            EXPECT_EQ(d.tmp.read("CONFIG.SYS"), before.at(c.installed == 1 ? "B_CONF1.SYS" : "B_CONF" + std::to_string(c.installed) + ".SYS"));
        }
    }
}

TEST(CommandSelect, RefusalsWriteNothingEvenOnAFirstRun) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"select", "2"}, {"select", "0"}, {"select", "--title", "Games"}}) {
        // Catalogue is not called, so this is a first run: a refused select must not leave behind
        // the files that a successful one makes.
        TestDrive d;
        const Snapshot before = d.files();
        CommandResult r = d.run(args);
        EXPECT_EQ(r.status, 1) << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(d.files(), before) << "no catalogue is made";
    }
    TestDrive d;
    // The count is 1 although the drive has no catalogue yet: configuration 1, which a first run
    // makes from the root pair, is already counted. Both runs can share the drive since a refusal
    // changes nothing.
    EXPECT_EQ(d.run({"select", "2"}).err, "boot-deck: no configuration 2 (there are 1)\n");
    EXPECT_EQ(d.run({"select", "--title", "Games"}).err, "boot-deck: no configuration is titled 'Games'\n");
}

TEST(CommandSelect, AFailedCopyIsARefusalAndTheOtherIsStillMade) {
    TestDrive screen, command;
    for (TestDrive* d : {&screen, &command}) {
        Catalogue(*d, kTitles);
        // Without write permission AUTOEXEC.BAT is refused on both drives, while CONFIG.SYS can
        // still be replaced.
        std::filesystem::permissions(d->tmp.path() / "AUTOEXEC.BAT", std::filesystem::perms(0444));
    }
    auto end = screen.selectOnScreen(3);
    // The full screen restarts even after a failed copy and names the file in failedCopies; the
    // command reports status 1 and drops the restart it was asked for.
    ASSERT_TRUE(end && end->restarted);
    EXPECT_EQ(end->failedCopies, "AUTOEXEC.BAT");
    CommandResult r = command.run({"select", "3", "--restart"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.restart) << "no restart into a configuration half installed";
    EXPECT_EQ(r.out, "replaced CONFIG.SYS with configuration 3: Windows\n");
    EXPECT_EQ(r.err, "boot-deck: not replaced: AUTOEXEC.BAT\n");
    EXPECT_EQ(command.files(), screen.files());
}
