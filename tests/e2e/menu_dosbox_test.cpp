// The batch side of exported and imported menus on a real DOS command
// interpreter: DOSBox, headless, runs the files with CONFIG set as a DOS
// menu choice sets it, and every line it runs leaves a marker in a log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/dosbox.h"
#include "tests/e2e/tmux_session.h"
#include "tests/support/dos_lines.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using e2e::RunWithoutTerminal;

namespace {

using Lines = std::vector<std::string>;

// Runs `commands` in DOSBox with C: and D: mounted; what the commands wrote
// to D:\LOG.TXT, in runs split at "==" lines.
std::vector<std::string> RunInDos(const fs::path& c, const fs::path& d, const Lines& commands) {
    // A separator follows each command, so the output of commands[i] ends up in run i, and a
    // command that writes nothing still has its own empty run.
    Lines marked;
    for (const std::string& command : commands) {
        marked.push_back(command);
        marked.push_back("ECHO == >> D:\\LOG.TXT");
    }
    const e2e::DosBoxRun run = e2e::RunInDosBox({{'C', c}, {'D', d}}, marked, 60);
    EXPECT_TRUE(run.ok()) << run.report();
    std::string log;
    // The host may see the log's name in either case. If there is no log, the result is an empty
    // vector, which the callers' size checks catch.
    for (const auto& e : fs::directory_iterator(d))
        if (e.path().filename().string() == "LOG.TXT" || e.path().filename().string() == "log.txt") log = ReadHostFile(e.path());
    // Starts with one run to take the lines before the first separator; n separators then make n +
    // 1 runs, and the last is dropped below.
    std::vector<std::string> runs(1);
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        // ECHO also writes the blank that stands before >>, so a separator arrives as "== " and a
        // carriage return. The return is last and has to go first, or the blanks would not be
        // found and no line would equal "==".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line == "==")
            runs.emplace_back();
        else
            runs.back() += line + "\n";
    }
    runs.pop_back();   // after the last separator
    return runs;
}

// c and d become the DOS drives C: and D:, host is the program's working directory. The plain root
// pair is kept as configuration 1, so added ones count from 2.
struct Drive {
    TempDir tmp;
    fs::path c = tmp.path() / "c", d = tmp.path() / "d", host = tmp.path() / "host";
    Drive() {
        fs::create_directories(d);
        fs::create_directories(host);
        tmp.write("c/AUTOEXEC.BAT", "@ECHO OFF\r\n");
        tmp.write("c/CONFIG.SYS", "FILES=30\r\n");
    }
    e2e::ProcessResult run(const Lines& args) const {
        Lines all = {"--drive", c.string()};
        all.insert(all.end(), args.begin(), args.end());
        return RunWithoutTerminal(all, {}, host, 30);
    }
    // ASSERT_EQ needs a void function and leaves only add() on failure; the calling test goes on.
    void add(const std::string& title, const Lines& batch) {
        std::ofstream(host / "b.txt", std::ios::binary) << DosLines(batch);
        std::ofstream(host / "d.txt", std::ios::binary) << "FILES=20\n";
        const auto r = run({"add", "--title", title, "--autoexec", "b.txt", "--config", "d.txt"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

// A batch file whose lines each leave a marker: labels shared with the
// others, jumps forward and back, an early end.
Lines MarkedBatch(const std::string& id) {
    // For c2 the path is start, after skip, loop, end; for c4 the IF holds and only start and end
    // remain. "skipped" may not appear in either. The lower-case goto loop has to find :LOOP.
    return {"ECHO " + id + " start >> D:\\LOG.TXT",
            "IF \"" + id + "\"==\"c4\" GOTO END",
            "GOTO SKIP",
            "ECHO " + id + " skipped >> D:\\LOG.TXT",
            ":LOOP",
            "ECHO " + id + " loop >> D:\\LOG.TXT",
            "GOTO END",
            ":SKIP",
            "ECHO " + id + " after skip >> D:\\LOG.TXT",
            "goto loop",
            ":END",
            "ECHO " + id + " end >> D:\\LOG.TXT"};
}

}  // namespace

namespace {

// The block names the root CONFIG.SYS's menu offers, in order.
Lines MenuBlocks(const Drive& drive) {
    Lines blocks;
    std::istringstream in(drive.tmp.read("c/CONFIG.SYS"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("MENUITEM=", 0) == 0) blocks.push_back(line.substr(9, line.find(',') - 9));
    return blocks;
}

}  // namespace

TEST(MenuInDos, AnExportedAutoexecRunsExactlyTheChosenConfigurationsLines) {
    Drive drive;
    for (const char* id : {"c2", "c3", "c4"}) drive.add(std::string("Set-up ") + id, MarkedBatch(id));
    drive.add("Labels of the export", {":CONFIG2", "ECHO c5 >> D:\\LOG.TXT", "GOTO MENUEND", "ECHO c5 bad >> D:\\LOG.TXT",
                                       ":MENUEND", "ECHO c5 end >> D:\\LOG.TXT"});
    // An imported menu whose blocks are named as the export names its own.
    drive.add("One", {"@SET CONFIG=CONFIG1", "GOTO %CONFIG%", ":CONFIG1", "ECHO one >> D:\\LOG.TXT", "GOTO END",
                      ":CONFIG2", "ECHO two >> D:\\LOG.TXT", ":END"});
    drive.add("Two", {"@SET CONFIG=CONFIG2", "GOTO %CONFIG%", ":CONFIG1", "ECHO one >> D:\\LOG.TXT", "GOTO END",
                      ":CONFIG2", "ECHO two >> D:\\LOG.TXT", ":END"});
    const auto r = drive.run({"export-menu", "2", "3", "4", "5", "6", "7", "--default", "3", "--to-root"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines blocks = MenuBlocks(drive);
    ASSERT_EQ(blocks.size(), 6u);

    // Each choice, CONFIG unset (an emulator that skips CONFIG.SYS), then
    // each configuration's own batch file.
    Lines commands;
    for (const std::string& block : blocks) {
        commands.push_back("SET CONFIG=" + block);
        commands.push_back("CALL C:\\AUTOEXEC.BAT");
    }
    commands.push_back("SET CONFIG=");
    commands.push_back("CALL C:\\AUTOEXEC.BAT");
    for (int n = 2; n <= 7; ++n) {
        commands.push_back("SET CONFIG=");
        commands.push_back("CALL C:\\B_AUTO" + std::to_string(n) + ".BAT");
    }
    const std::vector<std::string> runs = RunInDos(drive.c, drive.d, commands);
    ASSERT_EQ(runs.size(), 26u);
    EXPECT_EQ(runs[1], "c2 start\nc2 after skip\nc2 loop\nc2 end\n");
    EXPECT_EQ(runs[11], "two\n");
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("configuration " + std::to_string(i + 2));
        EXPECT_NE(runs[2 * i + 1], "");
        EXPECT_EQ(runs[2 * i + 1], runs[15 + 2 * i]) << "the menu's section against the configuration's own batch file";
    }
    EXPECT_EQ(runs[13], runs[17]) << "CONFIG unset: the default's section";
}

TEST(MenuInDos, AnImportedConfigurationsBatchRunsWhatTheMenusAutoexecRunsForItsChoice) {
    Drive drive;
    drive.tmp.write("c/CONFIG.SYS", DosLines({"[MENU]", "MENUITEM=WIN, Windows", "SUBMENU=GAMES, Games", "MENUITEM=PLAIN",
                                         "[GAMES]", "MENUITEM=DOOM", "MENUITEM=Keen, Commander", "[COMMON]", "FILES=30",
                                         "[WIN]", "[DOOM]", "[KEEN]", "[PLAIN]"}));
    drive.tmp.write("c/AUTOEXEC.BAT",
                    DosLines({"@ECHO OFF", "ECHO common >> D:\\LOG.TXT", "IF \"%CONFIG%\"==\"KEEN\" ECHO keen test >> D:\\LOG.TXT",
                         "GOTO %CONFIG%", ":WIN", "ECHO win >> D:\\LOG.TXT", "GOTO END", ":DOOM", ":KEEN",
                         "ECHO game %CONFIG% >> D:\\LOG.TXT", "GOTO END", ":PLAIN", "ECHO plain >> D:\\LOG.TXT", ":END",
                         "ECHO done >> D:\\LOG.TXT"}));
    const auto r = drive.run({"import-menu"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("configuration 5: PLAIN"), std::string::npos) << r.out;
    // Again, each batch file holding only what runs for its choice: 6 to 9.
    ASSERT_EQ(drive.run({"import-menu", "--split-batch"}).status, 0);

    // DOS sets CONFIG to the block's name in capitals.
    const Lines blocks = {"WIN", "DOOM", "KEEN", "PLAIN"};
    Lines commands;
    for (const std::string& b : blocks) {
        commands.push_back("SET CONFIG=" + b);
        commands.push_back("CALL C:\\AUTOEXEC.BAT");
    }
    for (int n = 2; n <= 9; ++n) {
        commands.push_back("SET CONFIG=");
        commands.push_back("CALL C:\\B_AUTO" + std::to_string(n) + ".BAT");
    }
    const std::vector<std::string> runs = RunInDos(drive.c, drive.d, commands);
    ASSERT_EQ(runs.size(), 24u);
    EXPECT_EQ(runs[5], "common\nkeen test\ngame KEEN\ndone\n");
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(blocks[i]);
        EXPECT_EQ(runs[2 * i + 1], runs[9 + 2 * i]);
        EXPECT_EQ(runs[2 * i + 1], runs[17 + 2 * i]) << "split";
        EXPECT_LT(drive.tmp.read("c/B_AUTO" + std::to_string(6 + i) + ".bat").size(),
                  drive.tmp.read("c/B_AUTO" + std::to_string(2 + i) + ".bat").size());
    }
}

TEST(MenuInDos, AFreedosExportRunsExactlyTheChosenDigitsLines) {
    Drive drive;
    for (const char* id : {"c2", "c3", "c4"}) drive.add(std::string("Set-up ") + id, MarkedBatch(id));
    // Labels the export would take for its own, and a batch file as a FreeDOS import makes it.
    drive.add("Labels of the export", {":BDFD1", "ECHO c5 >> D:\\LOG.TXT", "GOTO BDFDEND", "ECHO c5 bad >> D:\\LOG.TXT",
                                       ":BDFDEND", "ECHO c5 end >> D:\\LOG.TXT"});
    drive.add("Imported", {"@SET CONFIG=2", "IF \"%CONFIG%\"==\"2\" GOTO TWO", "ECHO c6 not two >> D:\\LOG.TXT",
                           ":TWO", "ECHO c6 two >> D:\\LOG.TXT"});
    const auto r = drive.run({"export-menu", "2", "3", "4", "5", "6", "--default", "3", "--to-root", "--freedos"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fs::exists(drive.c / "FDCONFIG.SYS"));

    // CONFIG as FreeDOS sets it for each digit, then unset, then each
    // configuration's own batch file.
    Lines commands;
    for (int digit = 1; digit <= 5; ++digit) {
        commands.push_back("SET CONFIG=" + std::to_string(digit));
        commands.push_back("CALL C:\\AUTOEXEC.BAT");
    }
    commands.push_back("SET CONFIG=");
    commands.push_back("CALL C:\\AUTOEXEC.BAT");
    for (int n = 2; n <= 6; ++n) {
        commands.push_back("SET CONFIG=");
        commands.push_back("CALL C:\\B_AUTO" + std::to_string(n) + ".BAT");
    }
    const std::vector<std::string> runs = RunInDos(drive.c, drive.d, commands);
    ASSERT_EQ(runs.size(), 22u);
    EXPECT_EQ(runs[7], "c5\nc5 end\n");
    EXPECT_EQ(runs[9], "c6 two\n");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("configuration " + std::to_string(i + 2));
        EXPECT_NE(runs[2 * i + 1], "");
        EXPECT_EQ(runs[2 * i + 1], runs[13 + 2 * i]) << "the menu's section against the configuration's own batch file";
    }
    EXPECT_EQ(runs[11], runs[15]) << "CONFIG unset: the default's section";
}
