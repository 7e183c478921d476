// Select in a real terminal: the root files become the chosen configuration's
// and the restart command runs; ESC gives the screen back.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/tmux_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/catalog_record.h"

namespace fs = std::filesystem;
using e2e::TmuxSession;

namespace {

// The program on `drive`, with a restart command that leaves a marker file.
TmuxSession::Options OnDrive(const TempDir& drive) {
    TmuxSession::Options o;
    o.drive = drive.path();
    // The marker's path is relative, so it lands in the starting folder, which is the drive
    // because no other folder is set.
    o.env = {{"BOOTDECK_RESTART", "echo restarted > restart.marker"}};
    return o;
}

// Reads in binary to keep the carriage returns. A file that cannot be opened gives an empty
// string, not an error.
std::string SampleFile(const std::string& name) {
    std::ifstream in(fs::path(BOOTDECK_SOURCE_DIR) / "sample" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A drive made from the sample start-up files.
void SampleDrive(const TempDir& drive) {
    for (const char* name : {"AUTOEXEC.BAT", "CONFIG.SYS"}) {
        fs::copy_file(fs::path(BOOTDECK_SOURCE_DIR) / "sample" / name, drive.path() / name);
        // A day-old time tells a copy that kept its source's time from one stamped when it was
        // written.
        fs::last_write_time(drive.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(24));
    }
}

}  // namespace

TEST(Select, FirstSelectInstallsTheDefaultConfigurationAndRestarts) {
    TempDir drive;
    SampleDrive(drive);
    const std::string autoexec = SampleFile("AUTOEXEC.BAT"), configSys = SampleFile("CONFIG.SYS");
    // Guards the comparisons below: two files that are both empty would also be equal.
    ASSERT_FALSE(autoexec.empty());
    const auto rootTime = fs::last_write_time(drive.path() / "AUTOEXEC.BAT");

    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    s.keys({"s", "Enter"});
    ASSERT_TRUE(s.waitForRow(9, "DEFAULT SYSTEM CONFIGURATION")) << s.dump();
    s.keys({"Enter"});
    EXPECT_EQ(s.waitForExit(10), 0) << s.dump();
    EXPECT_EQ(drive.read("restart.marker"), "restarted\n");

    // A record is the padded title and a two-byte number, low byte first, so 1 is 01 00. The
    // explicit length 2 is needed because the zero byte would otherwise end the string.
    EXPECT_EQ(drive.read("B_CONFIG.DAT"), Padded("DEFAULT SYSTEM CONFIGURATION") + std::string("\x01\x00", 2));
    EXPECT_EQ(drive.read("B_AUTO1.bat"), autoexec);
    EXPECT_EQ(drive.read("B_conf1.sys"), configSys);
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(drive.read("CONFIG.SYS"), configSys);
    // The time goes from the root file to the stored copy and back again, so both must still show
    // the day-old value.
    EXPECT_EQ(fs::last_write_time(drive.path() / "B_AUTO1.bat"), rootTime);
    EXPECT_EQ(fs::last_write_time(drive.path() / "AUTOEXEC.BAT"), rootTime);
}

TEST(Select, AClickedConfigurationReplacesTheRootFiles) {
    TempDir drive;
    SampleDrive(drive);
    // Both texts differ from the samples and end in 0x1A, so the test also shows that the end mark
    // and blank lines are copied unchanged.
    const std::string batch = "@ECHO OFF\r\nREM second\r\nPATH C:\\\r\n\r\n\x1A";
    const std::string driver = "\r\nFILES=40\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n\r\n\x1A";
    drive.write("B_CONFIG.DAT", Padded("DEFAULT SYSTEM CONFIGURATION") + std::string("\x01\x00", 2) +
                                    Padded("Second") + std::string("\x02\x00", 2));
    drive.write("B_AUTO1.bat", SampleFile("AUTOEXEC.BAT"));
    drive.write("B_conf1.sys", SampleFile("CONFIG.SYS"));
    drive.write("B_AUTO2.bat", batch);
    drive.write("B_conf2.sys", driver);

    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    s.keys({"s", "Enter"});
    ASSERT_TRUE(s.waitForRow(10, "Second")) << s.dump();
    // Row 10 is where the second title was just seen. The click alone must choose it, as no Enter
    // follows.
    s.click(10, 30);
    EXPECT_EQ(s.waitForExit(10), 0) << s.dump();
    EXPECT_TRUE(drive.exists("restart.marker"));
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), batch);
    EXPECT_EQ(drive.read("CONFIG.SYS"), driver);
    // The stored file was written just now and the root file was a day old, so equal times mean
    // that the stored time was carried over.
    EXPECT_EQ(fs::last_write_time(drive.path() / "CONFIG.SYS"), fs::last_write_time(drive.path() / "B_conf2.sys"));
}

TEST(Select, EscapeInThePickListGivesTheScreenBack) {
    TempDir drive;
    SampleDrive(drive);
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    // Text and attributes are both taken before the pick list opens, to compare with the screen
    // after it closes.
    const auto before = s.screen();
    const auto beforeCells = s.cells();

    s.keys({"s", "Enter"});
    ASSERT_TRUE(s.waitForRow(9, "DEFAULT SYSTEM CONFIGURATION")) << s.dump();
    s.keys({"Escape"});
    // The menu comes back on "Quit" over the screen as it was.
    EXPECT_TRUE(s.waitUntil([&] { return s.screen() == before; })) << s.dump();
    // The wait above compared text only; a cell left in the list's colours would pass it, so each
    // attribute is compared too.
    auto after = s.cells();
    ASSERT_EQ(after.size(), beforeCells.size());
    for (size_t r = 0; r < after.size(); ++r)
        for (size_t c = 0; c < after[r].size() && c < beforeCells[r].size(); ++c)
            EXPECT_EQ(after[r][c].attr(), beforeCells[r][c].attr()) << "row " << r + 1 << " column " << c + 1;
    // An empty status means that the program is still running: the first Escape closed just the
    // list.
    EXPECT_FALSE(s.exitStatus());
    EXPECT_FALSE(drive.exists("restart.marker"));
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), SampleFile("AUTOEXEC.BAT"));

    s.keys({"Escape"});   // Quit
    EXPECT_EQ(s.waitForExit(), 0) << s.dump();
}

TEST(Select, AFileSizeLimitFailsTheCopyAndTheRestartCommandStartsWithDefaultSignals) {
    TempDir drive;
    // 200000 bytes exceed the limit set below, while the 10 bytes of CONFIG.SYS fit, so just one
    // of the two copies fails. Writing past the limit raises SIGXFSZ, which by default ends a
    // process; the program has to outlive it to reach the checks below.
    const std::string big(200000, 'x');
    drive.write("AUTOEXEC.BAT", big);
    drive.write("CONFIG.SYS", "FILES=30\r\n");
    TmuxSession::Options o;
    o.drive = drive.path();
    o.env = {{"BOOTDECK_RESTART", "grep SigIgn /proc/self/status > restart.marker"}};
    o.shellSetup = "ulimit -f 64";   // 32 KB: the first-run copy of AUTOEXEC.BAT cannot be made
    TmuxSession s(o);
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    s.keys({"s", "Enter"});
    ASSERT_TRUE(s.waitForRow(9, "DEFAULT SYSTEM CONFIGURATION")) << s.dump();
    s.keys({"Enter"});
    // The failed copy does not hold back the restart: the command runs and the status is 0.
    EXPECT_EQ(s.waitForExit(10), 0) << s.dump();
    EXPECT_TRUE(s.waitForText("not replaced: AUTOEXEC.BAT")) << s.dump();
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), big);
    // The full listing shows that neither B_AUTO1.bat nor a partial or temporary file is left. It
    // is sorted because a directory is read in no fixed order; upper case sorts first, so
    // B_CONFIG.DAT precedes B_conf1.sys.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(drive.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AUTOEXEC.BAT", "B_CONFIG.DAT", "B_conf1.sys", "CONFIG.SYS",
                                               "restart.marker"}));

    // Nothing that the program ignores stays ignored in the command it runs.
    const std::string line = drive.read("restart.marker");
    ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
    // Skips the seven characters of "SigIgn:"; stoull passes over the blank after it and reads the
    // mask as hexadecimal.
    const unsigned long long ignored = std::stoull(line.substr(7), nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGPIPE, 13, is bit 12, or 0x1000.
    for (int sig : {SIGPIPE, SIGXFSZ, SIGTSTP}) EXPECT_FALSE(ignored & (1ull << (sig - 1))) << sig;
}

// After remove and move on the command line, the pick list shows the
// titles in their new order and Select installs the files of the one
// picked.
TEST(Select, ACatalogueThatRemoveAndMoveChangedIsPickedRight) {
    TempDir drive;
    SampleDrive(drive);
    TempDir host;
    // The default is number 1, so these three become 2, 3 and 4.
    for (const char* t : {"Games", "Windows", "Clean"}) {
        host.write(std::string(t) + ".bat", std::string("ECHO ") + t + "\n");
        host.write(std::string(t) + ".sys", std::string("REM ") + t + "\n");
        auto r = e2e::RunWithoutTerminal({"--drive", drive.path().string(), "add", "--title", t, "--autoexec",
                                          (host.path() / (std::string(t) + ".bat")).string(), "--config",
                                          (host.path() / (std::string(t) + ".sys")).string()},
                                         {}, host.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Removing 2 drops Games and leaves the default, Windows, Clean; moving 3 to 1 then puts Clean
    // first. The order of the two commands matters, since each counts in the list that the one
    // before it left.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"remove", "2"}, {"move", "3", "1"}}) {
        std::vector<std::string> all = {"--drive", drive.path().string()};
        all.insert(all.end(), args.begin(), args.end());
        auto r = e2e::RunWithoutTerminal(all, {}, host.path());
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // Now: 1 Clean, 2 the default, 3 Windows.
    const std::string windowsBatch = drive.read("B_AUTO3.bat");
    // Windows was added as 3, became 2 after the removal and is 3 again after the move, and the
    // number inside its file has to agree.
    EXPECT_NE(windowsBatch.find("Autoexec.bat :  3 - Windows"), std::string::npos) << windowsBatch;
    TmuxSession s(OnDrive(drive));
    ASSERT_TRUE(s.waitForText("Quit program")) << s.dump();
    s.keys({"s", "Enter"});
    ASSERT_TRUE(s.waitForRow(9, "Clean")) << s.dump();
    EXPECT_NE(s.row(10).find("DEFAULT SYSTEM CONFIGURATION"), std::string::npos) << s.dump();
    EXPECT_NE(s.row(11).find("Windows"), std::string::npos) << s.dump();
    // The row after the last entry must not still show the removed title.
    EXPECT_EQ(s.row(12).find("Games"), std::string::npos) << s.dump();
    // Two Downs go from Clean on row 9 to Windows on row 11.
    s.keys({"Down", "Down", "Enter"});
    EXPECT_EQ(s.waitForExit(10), 0) << s.dump();
    // Compared with the text read before the session, so a change to the stored file during Select
    // would show as well.
    EXPECT_EQ(drive.read("AUTOEXEC.BAT"), windowsBatch);
    EXPECT_EQ(drive.read("CONFIG.SYS"), drive.read("B_conf3.sys"));
    EXPECT_NE(drive.read("CONFIG.SYS").find("REM Windows"), std::string::npos);
}
