// Each command on a FAT image against the same command on a folder: the
// median wall time of several runs of the whole program on the test
// platform (whose clock does not wait), and the mtools processes it ran.
// Also the start-up on an image: finding the file system, opening it (the
// root listing) and taking the drive lock, in the process and as the real
// program's `list` command.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/drive/disk_image.h"
#include "platform/drive/fat_image.h"
#include "platform/pc_keys.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/test_platform.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 7;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

using Script = std::function<void(TestPlatform&)>;

void RunScript(TestPlatform& host, const Script& script) {
    script(host);
    host.idleBudget = 50;
    try {
        RunProgram(host);
    } catch (const ProgramEnd&) {
    }
}

void Keys(TestPlatform& h, const std::string& s) { h.type(s); }
void F1(TestPlatform& h) { h.ext(scan::F1); }

struct Command {
    const char* name;
    Script script;
};

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"start and Quit", [](TestPlatform& h) { Keys(h, "\x1b"); }},
        {"first run (Select, Esc)", [](TestPlatform& h) { Keys(h, "s\r\x1b\x1b"); }},
        {"Add (two F1 saves)",
         [](TestPlatform& h) {
             Keys(h, "a\rSecond\r");
             F1(h);
             F1(h);
             Keys(h, "\x1b");
         }},
        {"Edit (title, two F1 saves)",
         [](TestPlatform& h) {
             Keys(h, "e\r");
             h.ext(scan::Down);
             Keys(h, "\r\r");
             F1(h);
             F1(h);
             Keys(h, "\x1b");
         }},
        {"Select (two copies, restart)",
         [](TestPlatform& h) {
             Keys(h, "s\r");
             h.ext(scan::Down);
             Keys(h, "\r");
         }},
    };
    return commands;
}

const std::string kAutoexec = "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS;C:\\UTIL\r\n";
const std::string kConfigSys = "FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\HIMEM.SYS\r\n";

std::unique_ptr<FatImage> Open(const fs::path& p) {
    DiskImage where = ProbeDiskImage(p.string(), 0);
    std::string error;
    return FatImage::open(p.string(), where, error);
}

double RunProgramSeconds(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    double t0 = Seconds();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&fa);
    return Seconds() - t0;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("%-30s %-22s %10s %10s %6s %7s\n", "command", "image", "folder ms", "image ms", "ratio", "mtools");
    for (const FatKind& kind : FatKinds()) {
        TempDir tmp;
        // The states each command starts from: before the first command,
        // then after each one, on a folder and on an image.
        const fs::path folderBase = tmp.path() / "folder0", imageBase = tmp.path() / "image0.img";
        fs::create_directory(folderBase);
        {
            std::ofstream(folderBase / "AUTOEXEC.BAT", std::ios::binary) << kAutoexec;
            std::ofstream(folderBase / "CONFIG.SYS", std::ios::binary) << kConfigSys;
        }
        FatImageFile base = MakeFatImage(imageBase, kind);
        base.put("AUTOEXEC.BAT", kAutoexec);
        base.put("CONFIG.SYS", kConfigSys);

        fs::path folderState = folderBase, imageState = imageBase;
        int step = 0;
        for (const Command& c : Commands()) {
            std::vector<double> folderTimes, imageTimes;
            int calls = 0;
            for (int run = 0; run < kRuns; ++run) {
                const fs::path f = tmp.path() / ("f" + std::to_string(step) + "-" + std::to_string(run));
                const fs::path i = tmp.path() / ("i" + std::to_string(step) + "-" + std::to_string(run) + ".img");
                fs::copy(folderState, f);
                fs::copy_file(imageState, i);
                {
                    TestPlatform host(f);
                    double t0 = Seconds();
                    host.drive().lock(DriveLock::Exclusive);
                    RunScript(host, c.script);
                    folderTimes.push_back(Seconds() - t0);
                }
                {
                    double t0 = Seconds();
                    auto img = Open(i);
                    FatImage* engine = img.get();
                    TestPlatform host(i, std::move(img));
                    host.drive().lock(DriveLock::Exclusive);
                    RunScript(host, c.script);
                    imageTimes.push_back(Seconds() - t0);
                    calls = engine->calls();
                }
            }
            const double fm = Median(folderTimes) * 1000, im = Median(imageTimes) * 1000;
            std::printf("%-30s %-22s %10.2f %10.2f %6.1f %7d\n", c.name, kind.label, fm, im, im / fm, calls);
            folderState = tmp.path() / ("f" + std::to_string(step) + "-0");
            imageState = tmp.path() / ("i" + std::to_string(step) + "-0.img");
            ++step;
        }

        // Start-up alone, and the real program's list command.
        std::vector<double> opens, lists;
        for (int run = 0; run < kRuns; ++run) {
            {
                double t0 = Seconds();
                auto img = Open(imageState);
                Drive d(imageState, std::move(img), false);
                d.lock(DriveLock::Exclusive);
                opens.push_back(Seconds() - t0);
            }
            if (argc > 1) lists.push_back(RunProgramSeconds({argv[1], "--drive", imageState.string(), "list"}));
        }
        std::printf("%-30s %-22s %10s %10.2f\n", "start-up (probe, open, lock)", kind.label, "", Median(opens) * 1000);
        if (argc > 1)
            std::printf("%-30s %-22s %10s %10.2f\n", "boot-deck list (whole run)", kind.label, "",
                        Median(lists) * 1000);
    }
    return 0;
}
