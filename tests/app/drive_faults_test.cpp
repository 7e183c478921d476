// Every call that Add, Edit and Select make to the drive, failed in turn:
// each file is in a state that the command without faults gave it (as it
// was, as it became, or as it was between two of its steps), never half
// written or gone; no temporary file is left; the user is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "codes/key_codes.h"
#include "platform/pc_keys.h"
#include "services/library_state.h"
#include "tests/support/test_platform.h"
#include "tests/support/catalog_record.h"
#include "widgets/display_setup.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;   // name below the root -> bytes

const std::string kAutoexec = "PROMPT $P$G\r\nPATH C:\\DOS\r\n";
const std::string kConfigSys = "FILES=30\r\nBUFFERS=20\r\n";

struct Scenario {
    const char* what;
    Files drive;
    std::function<void(TestPlatform&)> script;
    void (*command)(AppState&);
};

// Catalogue and files of configurations 1 and 2.
Files TwoConfigurations() {
    return {{"AUTOEXEC.BAT", kAutoexec},
            {"CONFIG.SYS", kConfigSys},
            {"B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("Two", 2)},
            {"B_AUTO1.bat", kAutoexec},
            {"B_conf1.sys", kConfigSys},
            {"B_AUTO2.bat", "@ECHO OFF\r\nREM two\r\n\x1a"},
            {"B_conf2.sys", "\r\nFILES=2\r\n\x1a"}};
}

std::vector<Scenario> Scenarios() {
    auto saveTwice = [](TestPlatform& h) {
        h.type("Title\r");
        h.ext(scan::F1);
        h.ext(scan::F1);
    };
    return {
        {"Add on a first run", {{"AUTOEXEC.BAT", kAutoexec}, {"CONFIG.SYS", kConfigSys}}, saveTwice,
         AddConfiguration},
        {"Add", TwoConfigurations(), saveTwice, AddConfiguration},
        {"Edit",
         TwoConfigurations(),
         [](TestPlatform& h) {
             h.ext(scan::Down);
             h.type("\r");
             h.ext(scan::CtrlEnd, shiftbit::Ctrl);
             h.type("Renamed\r");
             h.ext(scan::F1);
             h.ext(scan::F1);
         },
         EditConfiguration},
        {"Select on a first run", {{"AUTOEXEC.BAT", kAutoexec}, {"CONFIG.SYS", kConfigSys}},
         [](TestPlatform& h) { h.type("\r"); }, SelectConfiguration},
        {"Select",
         TwoConfigurations(),
         [](TestPlatform& h) {
             h.ext(scan::Down);
             h.type("\r");
         },
         SelectConfiguration},
    };
}

Files Snapshot(const fs::path& root) {
    Files out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_directory()) continue;
        std::string rel = e.path().lexically_relative(root).string();
        out[rel] = ReadHostFile(e.path());
    }
    return out;
}

struct Outcome {
    Files files;
    std::vector<Files> history;   // the drive before each drive call, and at the end
    std::vector<DriveCall> calls;
    int signals = 0;   // beeps, refusals, reject tones
    std::optional<ProgramEnd> end;
};

// Runs the scenario's command on a fresh drive; `fail` is the index of the
// drive call to fail (-1: none).
Outcome RunCommand(const Scenario& sc, int fail) {
    static const std::map<DriveCall, int> kErrno = {
        {DriveCall::Open, EACCES},      {DriveCall::Read, EIO},        {DriveCall::Write, ENOSPC},
        {DriveCall::Flush, EIO},        {DriveCall::Rename, EIO},      {DriveCall::Close, EIO},
        {DriveCall::Attributes, EPERM}, {DriveCall::Time, EPERM},      {DriveCall::Remove, EACCES},
    };
    TempDir tmp;
    for (const auto& [name, bytes] : sc.drive) tmp.write(name, bytes);
    TestPlatform host(tmp.path());
    host.idleBudget = 20;
    AttachLibrary(host);
    AppState app;
    SetupDisplay(app.ui);
    ResetWindow(app.ui);
    Outcome out;
    host.drive().faults.hook = [&](DriveCall call) {
        if (fail < 0) out.history.push_back(Snapshot(tmp.path()));
        const bool failed = static_cast<int>(out.calls.size()) == fail;
        out.calls.push_back(call);
        return failed ? kErrno.at(call) : 0;
    };
    sc.script(host);
    try {
        sc.command(app);
    } catch (const ProgramEnd& end) {
        out.end = end;
    }
    host.drive().faults.hook = nullptr;
    out.signals = host.count(SoundKind::ConsoleBeep) + host.count(SoundKind::Effect, 11) +
                  host.count(SoundKind::RejectTone);
    out.files = Snapshot(tmp.path());
    out.history.push_back(out.files);
    return out;
}

const char* CallName(DriveCall c) {
    static const char* names[] = {"open", "read", "write", "flush", "rename", "close", "attributes", "time", "remove"};
    return names[static_cast<int>(c)];
}

}  // namespace

TEST(DriveFaults, EveryDriveCallOfAddEditAndSelectFailedInTurn) {
    int injected = 0;
    for (const Scenario& sc : Scenarios()) {
        SCOPED_TRACE(sc.what);
        const Outcome clean = RunCommand(sc, -1);
        ASSERT_FALSE(clean.calls.empty());
        EXPECT_EQ(clean.signals, 0);
        std::map<std::string, int> byKind;
        for (size_t i = 0; i < clean.calls.size(); ++i) {
            SCOPED_TRACE(std::string("failed call ") + std::to_string(i) + ": " + CallName(clean.calls[i]));
            const Outcome o = RunCommand(sc, static_cast<int>(i));
            ++injected;
            ++byKind[CallName(clean.calls[i])];
            const bool told = o.signals > clean.signals ||
                              (o.end && (!clean.end || o.end->status != clean.end->status ||
                                         o.end->failedCopies != clean.end->failedCopies));
            Files names = sc.drive;
            names.insert(clean.files.begin(), clean.files.end());
            names.insert(o.files.begin(), o.files.end());
            for (const auto& entry : names) {
                const std::string& name = entry.first;
                EXPECT_EQ(name.rfind(".bootdeck-", 0), std::string::npos) << "temporary file left: " << name;
                auto is = o.files.find(name);
                bool seen = false;
                for (const Files& h : clean.history) {
                    auto then = h.find(name);
                    seen = seen || (is == o.files.end() ? then == h.end() : then != h.end() && then->second == is->second);
                }
                // After an earlier refusal the editor may save other lines
                // into a new file (a template without the default file's
                // lines), but whole, up to its end-of-text byte.
                const bool savedWhole = told && !sc.drive.count(name) && is != o.files.end() &&
                                        !is->second.empty() && is->second.back() == '\x1a';
                EXPECT_TRUE(seen || savedWhole) << name << " is in a state the command never gave it";
            }
            EXPECT_TRUE(told) << "the user was not told";
        }
        std::string kinds;
        for (const auto& [k, n] : byKind) kinds += " " + k + " " + std::to_string(n);
        std::printf("%s: %d drive calls failed in turn:%s\n", sc.what, static_cast<int>(clean.calls.size()),
                    kinds.c_str());
    }
    std::printf("faults injected: %d\n", injected);
}
