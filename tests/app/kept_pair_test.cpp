// The root pair kept by an install that replaces a pair no configuration
// holds: on the command line and on the full screen.
#include <gtest/gtest.h>

#include "tests/app/command_fixture.h"

using namespace cmdtest;

namespace {

const std::string kHandEdited = "PROMPT $P$G\r\nPATH C:\\DOS;C:\\GAMES\r\n";

// Configuration 1 from the root pair as it first was, configuration 2 of
// its own; then the root AUTOEXEC.BAT edited by hand.
void HandEdited(TestDrive& d) {
    d.tmp.write("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("Games", 2));
    d.tmp.write("b_auto1.bat", kAutoexec);
    d.tmp.write("B_CONF1.SYS", kConfigSys);
    d.tmp.write("B_AUTO2.bat", "REM games\r\n");
    d.tmp.write("B_conf2.sys", "FILES=40\r\n");
    d.tmp.write("AUTOEXEC.BAT", kHandEdited);
    d.setMtime("AUTOEXEC.BAT", 810000000);
}

}  // namespace

TEST(KeptPair, AnInstallOverHandEditedRootFilesKeepsThem) {
    TestDrive d;
    HandEdited(d);
    const auto editedTime = d.mtime("AUTOEXEC.BAT");
    CommandResult r = d.run({"select", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "kept the old root files as AUTOEXEC.BDK and CONFIG.BDK\n"
                     "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 2: Games\n");
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BDK"), kHandEdited);
    EXPECT_EQ(d.tmp.read("CONFIG.BDK"), kConfigSys);
    EXPECT_EQ(d.mtime("AUTOEXEC.BDK"), editedTime);
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BAT"), "REM games\r\n");
    EXPECT_NE(d.run({"list"}).out.find("\nkept: AUTOEXEC.BDK and CONFIG.BDK"), std::string::npos);

    // Back to configuration 1: the root pair is configuration 2's, so the
    // keep stays as it is.
    d.tmp.write("AUTOEXEC.BDK", "older keep\r\n");
    r = d.run({"select", "1"});
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 1: DEFAULT SYSTEM CONFIGURATION\n");
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BDK"), "older keep\r\n");
}

TEST(KeptPair, NoKeepOverAPairThatAConfigurationHolds) {
    for (const char* first : {"first run", "catalogue"}) {
        SCOPED_TRACE(first);
        TestDrive d;
        if (std::string(first) == "catalogue") {
            HandEdited(d);
            d.tmp.write("AUTOEXEC.BAT", kAutoexec);   // edited back: configuration 1 again
        }
        ASSERT_EQ(d.run({"select", "1"}).status, 0);
        EXPECT_FALSE(d.tmp.exists("AUTOEXEC.BDK"));
        EXPECT_FALSE(d.tmp.exists("CONFIG.BDK"));
        EXPECT_EQ(d.run({"list"}).out.find("kept:"), std::string::npos);
    }
}

TEST(KeptPair, TheFullScreensSelectKeepsTheSame) {
    TestDrive screen, command;
    HandEdited(screen);
    HandEdited(command);
    auto end = screen.selectOnScreen(2);
    ASSERT_TRUE(end && end->restarted);
    EXPECT_EQ(screen.host.count(SoundKind::ConsoleBeep), 0);
    ASSERT_EQ(command.run({"select", "2"}).status, 0);
    EXPECT_EQ(screen.files(), command.files());
    EXPECT_EQ(screen.mtime("AUTOEXEC.BDK"), command.mtime("AUTOEXEC.BDK"));
}

TEST(KeptPair, ReplacesAnOlderKeepWhole) {
    TestDrive d;
    HandEdited(d);
    d.tmp.write("AUTOEXEC.BDK", "older\r\n");
    d.tmp.write("CONFIG.BDK", "older\r\n");
    std::filesystem::remove(d.tmp.path() / "CONFIG.SYS");   // no root driver file now
    ASSERT_EQ(d.run({"select", "2"}).status, 0);
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BDK"), kHandEdited);
    EXPECT_FALSE(d.tmp.exists("CONFIG.BDK")) << "a keep from another pair";
}

TEST(KeptPair, AKeepThatFailsInstallsNothing) {
    TestDrive screen, command;
    for (TestDrive* d : {&screen, &command}) {
        HandEdited(*d);
        d->tmp.write("CONFIG.BDK", "read-only\r\n");
        std::filesystem::permissions(d->tmp.path() / "CONFIG.BDK", std::filesystem::perms(0444));
    }
    CommandResult r = command.run({"select", "2", "--restart"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.restart);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "boot-deck: cannot keep the root files as AUTOEXEC.BDK and CONFIG.BDK (Access denied); "
                     "nothing installed\n");
    EXPECT_EQ(command.files()["AUTOEXEC.BAT"], kHandEdited);
    EXPECT_EQ(command.files()["CONFIG.SYS"], kConfigSys);
    // The full screen beeps and goes back to the menu.
    EXPECT_FALSE(screen.selectOnScreen(2)) << "no restart";
    EXPECT_EQ(screen.host.count(SoundKind::ConsoleBeep), 1);
    EXPECT_EQ(screen.files()["AUTOEXEC.BAT"], kHandEdited);
    EXPECT_EQ(screen.files(), command.files());
}

TEST(KeptPair, SaveCurrentFromKept) {
    // A configuration of the kept pair is the one save-current would have
    // made of the root pair before the install.
    TestDrive before, after;
    HandEdited(before);
    HandEdited(after);
    EXPECT_EQ(after.run({"save-current", "--title", "Mine", "--from-kept"}).err,
              "boot-deck: there is no kept pair (AUTOEXEC.BDK, CONFIG.BDK)\n");
    ASSERT_EQ(before.run({"save-current", "--title", "Mine"}).status, 0);
    ASSERT_EQ(after.run({"select", "2"}).status, 0);
    CommandResult r = after.run({"save-current", "--title", "Mine", "--from-kept"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "added configuration 3: Mine\n");
    for (const char* name : {"B_AUTO3.bat", "B_conf3.sys", "B_CONFIG.DAT"})
        EXPECT_EQ(after.tmp.read(name), before.tmp.read(name)) << name;
}
