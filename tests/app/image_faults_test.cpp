// Add, Edit and Select on a FAT image with every mtools call they make
// failed in turn, once as an error the command sees and once as a run that
// is killed right there and started again: each file is always in a state
// that the command without faults gave it, no temporary file outlives the
// next start, and the image stays clean for fsck.fat.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/drive/disk_image.h"
#include "platform/drive/fat_image.h"
#include "platform/pc_keys.h"
#include "services/library_state.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/test_platform.h"
#include "tests/support/catalog_record.h"
#include "widgets/display_setup.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

const std::string kAutoexec = "PROMPT $P$G\r\nPATH C:\\DOS\r\n";
const std::string kConfigSys = "FILES=30\r\nBUFFERS=20\r\n";

struct Scenario {
    const char* what;
    bool two;   // configurations 1 and 2 on the drive; else a first run
    std::function<void(TestPlatform&)> script;
    void (*command)(AppState&);
    bool unheldRoot = false;   // the root pair is no configuration's: Select keeps it first
};

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> all = {
        {"Add", true,
         [](TestPlatform& h) {
             h.type("Title\r");
             h.ext(scan::F1);
             h.ext(scan::F1);
         },
         AddConfiguration},
        {"Edit", true,
         [](TestPlatform& h) {
             h.ext(scan::Down);
             h.type("\r\r");
             h.ext(scan::F1);
             h.ext(scan::F1);
         },
         EditConfiguration},
        {"Select on a first run", false, [](TestPlatform& h) { h.type("\r"); }, SelectConfiguration},
        // Both root files replaced together.
        {"Select 2", true,
         [](TestPlatform& h) {
             h.ext(scan::Down);
             h.type("\r");
         },
         SelectConfiguration},
        {"Select 2, keeping the root pair", true,
         [](TestPlatform& h) {
             h.ext(scan::Down);
             h.type("\r");
         },
         SelectConfiguration, true},
    };
    return all;
}

// Every file in the root, by one mcopy of them all to a host folder.
Files Snapshot(const FatImageFile& image, const fs::path& scratch) {
    fs::remove_all(scratch);
    fs::create_directory(scratch);
    Sh("mcopy -n -i " + image.at() + " '::*' " + Quote(scratch.string() + "/"));
    Files out;
    for (const auto& e : fs::directory_iterator(scratch)) {
        std::string name = e.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out[name] = ReadHostFile(e.path());
    }
    return out;
}

struct Outcome {
    Files files;
    std::vector<Files> history;   // before each mtools call that writes, and at the end
    int calls = 0;
    int signals = 0;
    bool ended = false;
    int status = 0;
};

class ImageFaults : public ::testing::TestWithParam<std::tuple<FatKind, int>> {
protected:
    TempDir tmp;

    const Scenario& scenario() const { return Scenarios()[static_cast<size_t>(std::get<1>(GetParam()))]; }

    // The drive before the command: made once, copied for each run.
    FatImageFile fresh() {
        const fs::path made = tmp.path() / "made.img", p = tmp.path() / "c.img";
        if (!fs::exists(made)) {
            FatImageFile image = MakeFatImage(made, std::get<0>(GetParam()));
            fill(image);
        }
        fs::remove(p);
        Sh("cp --sparse=always " + Quote(made.string()) + " " + Quote(p.string()));
        return {p, std::get<0>(GetParam()), std::get<0>(GetParam()).startSector * 512ull};
    }

    void fill(const FatImageFile& image) {
        image.put("AUTOEXEC.BAT", scenario().unheldRoot ? "REM held by none\r\n" : kAutoexec);
        image.put("CONFIG.SYS", kConfigSys);
        if (scenario().two) {
            image.put("B_CONFIG.DAT", Record("DEFAULT SYSTEM CONFIGURATION", 1) + Record("Two", 2));
            image.put("B_AUTO1.BAT", kAutoexec);
            image.put("B_CONF1.SYS", kConfigSys);
            image.put("B_AUTO2.BAT", "@ECHO OFF\r\nREM two\r\n\x1a");
            image.put("B_CONF2.SYS", "\r\nFILES=2\r\n\x1a");
        }
    }

    // fail: the mtools call of the command to fail (0: none); killed: the
    // command stops there. Then the image is opened again as at a start.
    Outcome run(int fail, bool killed, bool record) {
        FatImageFile image = fresh();
        DiskImage where = ProbeDiskImage(image.path.string(), 0);
        std::string error;
        auto img = FatImage::open(image.path.string(), where, error);
        EXPECT_TRUE(img) << error;
        if (!img) return {};
        FatImage* engine = img.get();
        const int base = engine->calls();
        Outcome out;
        {
            TestPlatform host(image.path, std::move(img));
            host.idleBudget = 20;
            AttachLibrary(host);
            AppState app;
            SetupDisplay(app.ui);
            ResetWindow(app.ui);
            if (record) {
                host.drive().faults.hook = [&](DriveCall call) {
                    if (call == DriveCall::Rename || call == DriveCall::Remove)
                        out.history.push_back(Snapshot(image, tmp.path() / "snap"));
                    return 0;
                };
            }
            if (fail > 0) {
                engine->failCall = base + fail;
                engine->stopAfterFault = killed;
            }
            scenario().script(host);
            try {
                scenario().command(app);
            } catch (const ProgramEnd& end) {
                out.ended = true;
                out.status = end.status;
            }
            host.drive().faults.hook = nullptr;
            out.calls = engine->calls() - base;
            out.signals = host.count(SoundKind::ConsoleBeep) + host.count(SoundKind::Effect, 11) +
                          host.count(SoundKind::RejectTone);
        }
        // The next start, which finishes what a stopped replacement left.
        {
            auto again = FatImage::open(image.path.string(), where, error);
            EXPECT_TRUE(again) << error;
            if (again) {
                EXPECT_EQ(again->completeLeftovers(), 0);
            }
        }
        out.files = Snapshot(image, tmp.path() / "snap");
        out.history.push_back(out.files);
        EXPECT_EQ(image.fsck(), "");
        return out;
    }
};

}  // namespace

TEST_P(ImageFaults, EveryMtoolsCallFailedOrKilledInTurn) {
    const Outcome clean = run(0, false, true);
    ASSERT_GT(clean.calls, 0);
    EXPECT_EQ(clean.signals, 0);
    int injected = 0;
    for (bool killed : {false, true}) {
        for (int call = 1; call <= clean.calls; ++call) {
            SCOPED_TRACE((killed ? "killed at mtools call " : "failed mtools call ") + std::to_string(call));
            const Outcome o = run(call, killed, false);
            ++injected;
            Files names = clean.files;
            names.insert(o.files.begin(), o.files.end());
            for (const auto& entry : clean.history.front()) names.insert(entry);
            for (const auto& [name, unused] : names) {
                EXPECT_FALSE(FatImage::ScratchName(name)) << name;
                auto is = o.files.find(name);
                bool seen = false;
                for (const Files& h : clean.history) {
                    auto then = h.find(name);
                    seen = seen || (is == o.files.end() ? then == h.end() : then != h.end() && then->second == is->second);
                }
                // A default file that could not be read gives a template
                // without its lines, saved whole, after the user was told.
                const bool told = o.signals > clean.signals || o.ended != clean.ended || o.status != clean.status;
                const bool savedWhole = told && !clean.history.front().count(name) && is != o.files.end() &&
                                        !is->second.empty() && is->second.back() == '\x1a';
                EXPECT_TRUE(seen || savedWhole) << name << " is in a state the command never gave it";
            }
        }
    }
    std::printf("[ faults   ] %s, %s: %d mtools calls, %d faults injected\n", std::get<0>(GetParam()).label,
                scenario().what, clean.calls, injected);
}

std::string FaultName(const ::testing::TestParamInfo<std::tuple<FatKind, int>>& info) {
    const char* names[] = {"Add", "Edit", "SelectFirstRun", "Select2", "Select2Keeping"};
    return "FAT" + std::to_string(std::get<0>(info.param).bits) + "_" + names[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImageFaults,
                         ::testing::Combine(::testing::ValuesIn(FatKinds()), ::testing::Values(0, 1, 2, 3, 4)), FaultName);
