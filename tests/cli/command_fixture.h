// Commands of the command line run on the test platform over a temporary
// drive, beside the full program on a second drive for the reference bytes.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "cli/command_line.h"
#include "cli/run_command.h"
#include "platform/pc_keys.h"
#include "services/library_state.h"
#include "tests/support/catalog_record.h"
#include "tests/support/test_machine.h"
#include "tests/support/test_platform.h"
#include "widgets/display_setup.h"

namespace cmdtest {

namespace fs = std::filesystem;

inline const std::string kAutoexec = "PROMPT $P$G\r\nPATH C:\\DOS\r\n";
inline const std::string kConfigSys = "FILES=30\r\nBUFFERS=20\r\n";

// Every file of a folder by name, with its bytes (a folder is marked).
using Snapshot = std::map<std::string, std::string>;

inline Snapshot Files(const fs::path& dir) {
    Snapshot files;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) {
            files[e.path().filename().string()] = "(not a file)";
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A drive with the root start-up files. Tests use two at once (the full
// screen's and the command's), so each run attaches the library again.
struct TestDrive : TestMachine<> {
    explicit TestDrive(const std::string& autoexec = kAutoexec, const std::string& config = kConfigSys) {
        tmp.write("AUTOEXEC.BAT", autoexec);
        tmp.write("CONFIG.SYS", config);
        setMtime("AUTOEXEC.BAT", 800000000);
        setMtime("CONFIG.SYS", 800000001);
    }

    void setMtime(const std::string& rel, time_t seconds) const {
        timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (tmp.path() / rel).c_str(), times, 0), 0);
    }

    // Runs one command line on this drive.
    CommandResult run(const std::vector<std::string>& args) {
        Invocation command;
        std::string error;
        CommandResult r;
        if (!ParseCommandLine(args, command, error)) {
            r.status = 2;
            r.err = error;
            return r;
        }
        AttachLibrary(host);
        r = RunCommand(command);
        LibraryCleanup();
        return r;
    }

    // Runs the full program with this script (the menu opens on Quit; the
    // script ends the run with a restart or Quit).
    ProgramEnd runProgram() { return RunToEnd([&] { RunProgram(host); }).value_or(ProgramEnd{}); }

    // The full screen's Select of the nth item of the pick list; the
    // restart if there was one.
    std::optional<ProgramEnd> selectOnScreen(int item) {
        AttachLibrary(host);
        AppState app;
        SetupDisplay(app.ui);
        ResetWindow(app.ui);
        for (int i = 1; i < item; ++i) host.ext(scan::Down);
        host.type("\r");
        return RunToEnd([&] { SelectConfiguration(app); });
    }

    Snapshot files() const { return Files(tmp.path()); }
    // The same without select's record, which the full screen never writes.
    Snapshot filesButRecord() const {
        Snapshot f = files();
        f.erase("B_CONFIG.PRV");
        return f;
    }
    fs::file_time_type mtime(const std::string& rel) const { return fs::last_write_time(tmp.path() / rel); }
};

}  // namespace cmdtest
