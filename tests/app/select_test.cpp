// Select on the test platform, over real files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/pc_keys.h"
#include "tests/support/test_machine.h"
#include "tests/support/catalog_record.h"
#include "services/library_state.h"
#include "widgets/display_setup.h"

namespace fs = std::filesystem;

namespace {

const std::string kAutoexec = "PROMPT $P$G\r\nPATH C:\\DOS\r\n";
const std::string kConfigSys = "FILES=30\r\nBUFFERS=20\r\n";

// Each test starts with a root pair and no catalogue, so Select sees a first run unless
// catalogue() is called before it.
struct Select : TestMachine<>, ::testing::Test {
    AppState app;

    Select() {
        SetupDisplay(app.ui);
        ResetWindow(app.ui);
        host.idleBudget = 20;
        tmp.write("AUTOEXEC.BAT", kAutoexec);
        tmp.write("CONFIG.SYS", kConfigSys);
    }

    // Configuration 1 from the root files, then configurations 2 ... with
    // these titles and files of their own.
    void catalogue(const std::vector<std::string>& titles) {
        // Configuration 1 holds the same text as the root pair, so the root pair belongs to a
        // configuration when Select replaces it.
        std::string cat = Record("DEFAULT SYSTEM CONFIGURATION", 1);
        tmp.write("B_AUTO1.bat", kAutoexec);
        tmp.write("B_conf1.sys", kConfigSys);
        for (size_t i = 0; i < titles.size(); ++i) {
            // Configuration 1 is the default, so titles[0] becomes number 2.
            int n = static_cast<int>(i) + 2;
            cat += Record(titles[i], n);
            tmp.write("B_AUTO" + std::to_string(n) + ".BAT", batch(n));
            tmp.write("B_CONF" + std::to_string(n) + ".SYS", driver(n));
            // A fixed time, different for each number, lets a test tell whether the installed file
            // took over the time of its source.
            setMtime("B_AUTO" + std::to_string(n) + ".BAT", 900000000 + n);
        }
        tmp.write("B_CONFIG.DAT", cat);
    }
    // The number in the text shows which configuration was installed. The text ends with the DOS
    // end-of-file character, which must be copied too.
    static std::string batch(int n) { return "@ECHO OFF\r\nREM batch " + std::to_string(n) + "\r\n\r\n\x1A"; }
    static std::string driver(int n) { return "\r\nDEVICE=DRIVER" + std::to_string(n) + ".SYS\r\n\r\n\x1A"; }

    void setMtime(const std::string& rel, time_t seconds) const {
        // The first entry is the access time and the second the modification time; both are set
        // alike.
        timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (tmp.path() / rel).c_str(), times, 0), 0);
    }

    // Runs Select; the restart if there was one.
    std::optional<ProgramEnd> run() { return RunToEnd([&] { SelectConfiguration(app); }); }

    void down(int times) {
        for (int i = 0; i < times; ++i) host.ext(scan::Down);
    }
    int beeps() const { return host.count(SoundKind::ConsoleBeep); }
    // Compares the characters of all 25 rows with 80 spaces; the colours are not looked at.
    bool screenBlank() const {
        for (int row = 1; row <= 25; ++row)
            if (host.rowText(row) != std::string(80, ' ')) return false;
        return true;
    }
};

}  // namespace

TEST_F(Select, FirstSelectMakesTheDefaultAndReinstallsTheRootFiles) {
    // Enter takes the first item, which is the default configuration that Select has just made
    // from the root files. Installing it must give back the same contents.
    host.type("\r");
    auto end = run();
    ASSERT_TRUE(end && end->restarted);
    EXPECT_EQ(end->failedCopies, "");
    EXPECT_EQ(beeps(), 0);
    EXPECT_EQ(tmp.read("B_CONFIG.DAT"), Record("DEFAULT SYSTEM CONFIGURATION", 1));
    EXPECT_EQ(tmp.read("AUTOEXEC.BAT"), kAutoexec);
    EXPECT_EQ(tmp.read("CONFIG.SYS"), kConfigSys);
    EXPECT_EQ(tmp.read("B_AUTO1.bat"), kAutoexec);
    EXPECT_TRUE(screenBlank());
}

TEST_F(Select, TheChosenConfigurationReplacesTheRootFilesBeforeTheRestart) {
    // Twelve items in all with the default, so that End reaches one that lies beyond the rows
    // shown at first.
    std::vector<std::string> titles;
    for (int n = 2; n <= 12; ++n) titles.push_back("Configuration " + std::to_string(n));
    catalogue(titles);
    struct Case {
        const char* what;
        std::function<void(TestPlatform&)> script;
        // The number of the configuration whose files must be in the root afterwards. The titles
        // start on row 9, so the click on row 11 means the third.
        int installed;
    } cases[] = {
        {"Enter on the first item", [](TestPlatform& h) { h.type("\r"); }, 1},
        {"Down, Enter", [](TestPlatform& h) { h.ext(scan::Down); h.type("\r"); }, 2},
        {"a click on the third item", [](TestPlatform& h) { h.click(11, 30); }, 3},
        {"End, Enter past the window", [](TestPlatform& h) { h.ext(scan::End); h.type("\r"); }, 12},
    };
    // The cases share one drive: each installs over the pair that the case before it left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.script(host);
        auto end = run();
        ASSERT_TRUE(end && end->restarted);
        EXPECT_EQ(end->failedCopies, "");
        // Configuration 1 has the original root texts, not batch(1) and driver(1), so it is
        // compared on its own.
        EXPECT_EQ(tmp.read("AUTOEXEC.BAT"), c.installed == 1 ? kAutoexec : batch(c.installed));
        EXPECT_EQ(tmp.read("CONFIG.SYS"), c.installed == 1 ? kConfigSys : driver(c.installed));
        // catalogue() sets no time on the files of configuration 1, so only the others have a
        // known time to compare.
        if (c.installed > 1) {
            EXPECT_EQ(fs::last_write_time(tmp.path() / "AUTOEXEC.BAT"),
                      fs::last_write_time(tmp.path() / ("B_AUTO" + std::to_string(c.installed) + ".BAT")));
        }
        EXPECT_TRUE(screenBlank());
    }
    EXPECT_EQ(beeps(), 0);
    // The root files keep their spelling on disk.
    EXPECT_FALSE(fs::exists(tmp.path() / "autoexec.bat"));
}

// With two spellings of a file on the disk, Select installs the one that
// Add and Edit write.
TEST_F(Select, InstallsTheSpellingTheEditorWrites) {
    // This writes B_CONF2.SYS and B_AUTO2.BAT. The two writes that follow add the other spellings
    // beside them on a host file system that tells case apart, each with a text that shows which
    // one was taken.
    catalogue({"Two"});
    tmp.write("B_conf2.sys", "edited");
    tmp.write("B_AUTO2.bat", "edited batch");
    down(1);
    host.type("\r");
    auto end = run();
    ASSERT_TRUE(end && end->restarted);
    EXPECT_EQ(tmp.read("CONFIG.SYS"), "edited");
    EXPECT_EQ(tmp.read("AUTOEXEC.BAT"), "edited batch");
}

TEST_F(Select, AFailedCopyBeepsAndTheOtherIsStillMade) {
    struct Case {
        const char* what;
        std::function<void(Select&)> prepare;
        // The root file whose copy fails, even when the cause is its missing source: deleting
        // B_AUTO2.BAT is reported as AUTOEXEC.BAT.
        const char* failed;
    } cases[] = {
        {"read-only root AUTOEXEC.BAT",
         [](Select& t) { fs::permissions(t.tmp.path() / "AUTOEXEC.BAT", fs::perms(0444)); }, "AUTOEXEC.BAT"},
        {"deleted batch file", [](Select& t) { fs::remove(t.tmp.path() / "B_AUTO2.BAT"); }, "AUTOEXEC.BAT"},
        {"deleted driver file", [](Select& t) { fs::remove(t.tmp.path() / "B_CONF2.SYS"); }, "CONFIG.SYS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves AUTOEXEC.BAT read-only, so it is made writable before its text is
        // put back. catalogue() likewise writes again what a case deleted.
        fs::permissions(tmp.path() / "AUTOEXEC.BAT", fs::perms(0644));
        tmp.write("AUTOEXEC.BAT", kAutoexec);
        tmp.write("CONFIG.SYS", kConfigSys);
        catalogue({"Second"});
        // Sounds add up over the runs on one host; without this the second case would count two
        // beeps.
        host.sounds.clear();
        Library().failedRootCopies.clear();   // as in a fresh run
        // Must come after the resets above, which would otherwise undo the damage.
        c.prepare(*this);
        host.ext(scan::Down);
        host.type("\r");
        auto end = run();
        // A failed copy does not hold back the restart; the failure is passed on in failedCopies.
        ASSERT_TRUE(end && end->restarted);
        EXPECT_EQ(end->failedCopies, c.failed);
        EXPECT_EQ(beeps(), 1);
        bool batchFailed = std::string(c.failed) == "AUTOEXEC.BAT";
        // The file that failed keeps its old text whole, while the other already has that of
        // configuration 2.
        EXPECT_EQ(tmp.read("AUTOEXEC.BAT"), batchFailed ? kAutoexec : batch(2));
        EXPECT_EQ(tmp.read("CONFIG.SYS"), batchFailed ? driver(2) : kConfigSys);
    }
}

TEST_F(Select, TitlesAreComparedWholeAndTheFirstMatchIsInstalled) {
    // These become numbers 2 to 5 below the default. Two Downs highlight number 3, but the search
    // by title meets number 2 first and installs that. Three Downs reach "same", which differs in
    // case and so gives number 4.
    catalogue({"Same", "Same", "same", "Other"});
    struct Case {
        int downs;
        int installed;
    } cases[] = {{1, 2}, {2, 2}, {3, 4}, {4, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.downs);
        down(c.downs);
        host.type("\r");
        auto end = run();
        ASSERT_TRUE(end && end->restarted);
        EXPECT_EQ(tmp.read("AUTOEXEC.BAT"), batch(c.installed));
        EXPECT_EQ(tmp.read("CONFIG.SYS"), driver(c.installed));
    }
}

TEST_F(Select, CancellingLeavesTheScreenAndTheFilesAsTheyWere) {
    catalogue({"Second", "Third"});
    // Each cell is a character byte and then an attribute byte. The patterns repeat after 90 and
    // 251 cells, and together only after 90 * 251 = 22590, so no two of the 2000 cells on an 80 by
    // 25 screen are alike and a region restored one cell off would show.
    for (size_t i = 0; i < host.video.size(); i += 2) {
        host.video[i] = static_cast<uint8_t>('!' + (i / 2) % 90);
        host.video[i + 1] = static_cast<uint8_t>((i / 2) % 251 + 1);
    }
    const std::vector<uint8_t> before = host.video;
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how ? "right button" : "ESC");
        // Moves the highlight to "Third" first, so a cancel that installed the highlighted item
        // would change the root files.
        down(2);
        if (how)
            host.click(12, 30, 2);
        else
            host.type("\x1b");
        EXPECT_FALSE(run());
        EXPECT_EQ(host.stepsLeft(), 0u);
        // Both rounds compare with the same picture, so the second also needs the first to have
        // restored it.
        EXPECT_EQ(host.video, before);
        EXPECT_TRUE(Library().blocks.empty());   // every saved region was released
    }
    EXPECT_EQ(tmp.read("AUTOEXEC.BAT"), kAutoexec);
    EXPECT_EQ(tmp.read("CONFIG.SYS"), kConfigSys);
    EXPECT_EQ(beeps(), 0);
}

TEST_F(Select, ACatalogueThatCannotBeLoadedEndsTheCommand) {
    // A folder under the catalogue's name cannot be read as a file, whatever rights the test runs
    // with.
    fs::create_directory(tmp.path() / "B_CONFIG.DAT");
    const std::vector<uint8_t> before = host.video;
    host.type("\r");
    EXPECT_FALSE(run());
    EXPECT_EQ(beeps(), 1);
    EXPECT_EQ(host.stepsLeft(), 1u);   // nothing was shown, no key was read
    EXPECT_EQ(host.video, before);
    // The command stops before it makes a default configuration from the root files.
    EXPECT_FALSE(tmp.exists("B_AUTO1.bat"));
}
