// The root pair kept by an install that replaces a pair no configuration
// holds: on the command line and on the full screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tests/cli/command_fixture.h"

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
    EXPECT_EQ(r.out, "kept the old root files as AUTOEXEC.BK1 and CONFIG.BK1\n"
                     "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 2: Games\n");
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BK1"), kHandEdited);
    EXPECT_EQ(d.tmp.read("CONFIG.BK1"), kConfigSys);
    EXPECT_EQ(d.mtime("AUTOEXEC.BK1"), editedTime);
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BAT"), "REM games\r\n");
    r = d.run({"list"});
    EXPECT_NE(r.out.find("\nkept 1: AUTOEXEC.BK1 and CONFIG.BK1 of "), std::string::npos) << r.out;

    // Back to configuration 1: the root pair is configuration 2's, so
    // nothing more is kept.
    r = d.run({"select", "1"});
    EXPECT_EQ(r.out, "replaced AUTOEXEC.BAT and CONFIG.SYS with configuration 1: DEFAULT SYSTEM CONFIGURATION\n");
    EXPECT_FALSE(d.tmp.exists("AUTOEXEC.BK2"));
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
        EXPECT_FALSE(d.tmp.exists("AUTOEXEC.BK1"));
        EXPECT_FALSE(d.tmp.exists("CONFIG.BK1"));
        EXPECT_EQ(d.run({"list"}).out.find("kept"), std::string::npos);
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
    EXPECT_EQ(screen.files(), command.filesButRecord());
    EXPECT_EQ(screen.mtime("AUTOEXEC.BK1"), command.mtime("AUTOEXEC.BK1"));
}

TEST(KeptPair, EachKeepIsANewPairAndNineAreTheMost) {
    TestDrive d;
    HandEdited(d);
    // An earlier version's pair is pair 1.
    d.tmp.write("AUTOEXEC.BDK", "older\r\n");
    d.tmp.write("CONFIG.BDK", "older\r\n");
    for (int k = 2; k <= 9; ++k) {
        SCOPED_TRACE(k);
        d.tmp.write("AUTOEXEC.BAT", "REM edit " + std::to_string(k) + "\r\n");
        if (k == 5) std::filesystem::remove(d.tmp.path() / "CONFIG.SYS");   // a pair of one file
        CommandResult r = d.run({"select", "2"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(d.tmp.read("AUTOEXEC.BK" + std::to_string(k)), "REM edit " + std::to_string(k) + "\r\n");
    }
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BDK"), "older\r\n");
    EXPECT_FALSE(d.tmp.exists("CONFIG.BK5"));
    const std::string listed = d.run({"list", "--kept"}).out;
    EXPECT_EQ(listed.rfind("kept 1: AUTOEXEC.BDK and CONFIG.BDK of ", 0), 0u) << listed;
    EXPECT_NE(listed.find("\nkept 5: AUTOEXEC.BK5 of "), std::string::npos) << listed;
    // A tenth is refused, naming the nine; nothing is written.
    d.tmp.write("AUTOEXEC.BAT", "REM edit 10\r\n");
    const Snapshot before = d.files();
    CommandResult r = d.run({"select", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("9 kept pairs exist already"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  1: AUTOEXEC.BDK and CONFIG.BDK\n  2: AUTOEXEC.BK2 and CONFIG.BK2"), std::string::npos)
        << r.err;
    EXPECT_EQ(d.files(), before);
    // Dropping one makes room; its number is taken again.
    r = d.run({"drop-kept", "3"});
    EXPECT_EQ(r.out, "dropped kept pair 3 (AUTOEXEC.BK3 and CONFIG.BK3)\n");
    ASSERT_EQ(d.run({"select", "2"}).status, 0);
    EXPECT_EQ(d.tmp.read("AUTOEXEC.BK3"), "REM edit 10\r\n");
}

TEST(KeptPair, ListKeptJson) {
    TestDrive d;
    HandEdited(d);
    EXPECT_EQ(d.run({"list", "--kept", "--json"}).out, "[]\n");
    ASSERT_EQ(d.run({"select", "2"}).status, 0);
    const auto pairs = nlohmann::json::parse(d.run({"list", "--kept", "--json"}).out);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0]["number"], 1);
    EXPECT_EQ(pairs[0]["autoexec"], "AUTOEXEC.BK1");
    EXPECT_EQ(pairs[0]["config"], "CONFIG.BK1");
    EXPECT_EQ(pairs[0]["date"].get<std::string>().size(), 19u);
    // list --json stays an array of configurations.
    EXPECT_EQ(nlohmann::json::parse(d.run({"list", "--json"}).out).size(), 2u);
}

TEST(KeptPair, AKeepThatFailsInstallsNothing) {
    TestDrive screen, command;
    for (TestDrive* d : {&screen, &command}) {
        HandEdited(*d);
        d->tmp.write("CONFIG.BK1", "read-only\r\n");
        std::filesystem::permissions(d->tmp.path() / "CONFIG.BK1", std::filesystem::perms(0444));
        // Pair 1 is taken, so the keep is pair 2, whose second file cannot be made.
        int renames = 0;
        d->host.drive().faults.hook = [renames](DriveCall call) mutable {
            return call == DriveCall::Rename && ++renames == 2 ? EACCES : 0;
        };
    }
    CommandResult r = command.run({"select", "2", "--restart"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.restart);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "boot-deck: cannot keep the root files as a kept pair (Access denied); nothing installed\n");
    EXPECT_EQ(command.files()["AUTOEXEC.BAT"], kHandEdited);
    EXPECT_EQ(command.files()["CONFIG.SYS"], kConfigSys);
    EXPECT_FALSE(command.tmp.exists("AUTOEXEC.BK2")) << "half a pair taken away again";
    // The full screen beeps and goes back to the menu.
    EXPECT_FALSE(screen.selectOnScreen(2)) << "no restart";
    EXPECT_EQ(screen.host.count(SoundKind::ConsoleBeep), 1);
    EXPECT_EQ(screen.files()["AUTOEXEC.BAT"], kHandEdited);
    EXPECT_EQ(screen.files(), command.files());
}

TEST(KeptPair, SaveCurrentFromKept) {
    // A configuration of the kept pair is the one save-current would have
    // made of the root pair before the install; the pair then goes.
    TestDrive before, after;
    HandEdited(before);
    HandEdited(after);
    EXPECT_EQ(after.run({"save-current", "--title", "Mine", "--from-kept"}).err, "boot-deck: there is no kept pair\n");
    ASSERT_EQ(before.run({"save-current", "--title", "Mine"}).status, 0);
    ASSERT_EQ(after.run({"select", "2"}).status, 0);
    after.tmp.write("AUTOEXEC.BAT", "REM another edit\r\n");
    ASSERT_EQ(after.run({"select", "2"}).status, 0);   // pair 2
    EXPECT_EQ(after.run({"save-current", "--title", "Mine", "--from-kept"}).err,
              "boot-deck: which kept pair? there are 2 (list --kept); give its number\n");
    EXPECT_EQ(after.run({"save-current", "--title", "Mine", "--from-kept", "7"}).err,
              "boot-deck: no kept pair 7 (list --kept shows them)\n");
    CommandResult r = after.run({"save-current", "--title", "Mine", "--from-kept", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "added configuration 3: Mine\nkept pair 1 (AUTOEXEC.BK1 and CONFIG.BK1) is gone\n");
    for (const char* name : {"B_AUTO3.bat", "B_conf3.sys", "B_CONFIG.DAT"})
        EXPECT_EQ(after.tmp.read(name), before.tmp.read(name)) << name;
    EXPECT_FALSE(after.tmp.exists("AUTOEXEC.BK1"));
    EXPECT_FALSE(after.tmp.exists("CONFIG.BK1"));
    EXPECT_TRUE(after.tmp.exists("AUTOEXEC.BK2"));
}

TEST(KeptPair, AKeptNameThatIsNoFileIsPassedOver) {
    // A drive from anyone: kept-pair names that are a link out of the
    // drive, a FIFO and a folder.
    TestDrive d;
    HandEdited(d);
    d.tmp.write("AUTOEXEC.BK1", "REM kept\r\n");
    std::filesystem::create_symlink("/etc/passwd", d.tmp.path() / "AUTOEXEC.BK2");
    ASSERT_EQ(::mkfifo((d.tmp.path() / "CONFIG.BK3").c_str(), 0644), 0);
    std::filesystem::create_directory(d.tmp.path() / "AUTOEXEC.BK4");
    CommandResult r = d.run({"list", "--kept"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("kept 1: AUTOEXEC.BK1 of ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    // A new keep takes a number whose names are free.
    r = d.run({"select", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("kept the old root files as AUTOEXEC.BK5 and CONFIG.BK5\n", 0), 0u) << r.out;
    EXPECT_EQ(d.run({"drop-kept", "1"}).status, 0);
    EXPECT_EQ(d.run({"save-current", "--title", "Again", "--from-kept"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(d.tmp.path() / "AUTOEXEC.BK2"));
}
