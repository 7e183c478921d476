// Each command on a FAT image against the same command on a folder: the
// median wall time of several runs of the whole program on the test
// platform (whose clock does not wait), and the mtools processes it ran.
// Also the start-up on an image: finding the file system, opening it (the
// root listing) and taking the drive lock, in the process and as the real
// program's `list` command.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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
#include "tests/support/bench_timing.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/test_platform.h"

// Measures the cost of an image in two ways. For each FAT kind, main plays the scripts of Commands
// against an in-process TestPlatform, once on a folder and once on an image, and carries the drive
// left by one script into the next, so the order of the scripts matters. CommandLineRows then
// starts the real program as a child process, with RunMedian and FolderMedian giving each run that
// changes a drive a fresh copy. Time is taken first and mtools processes are counted in a separate
// run, because the counting wrappers add work of their own.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// The heading in CommandLineRows spells out "median of 7", so a change here has to be made there
// as well.
constexpr int kRuns = 7;

using Script = std::function<void(TestPlatform&)>;

// The script finishes before RunProgram starts, so its keys must already be waiting in the host.
// ProgramEnd is an expected way for the program to stop and is swallowed here, which lets the
// caller go on to take the time; other exceptions pass through.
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

// main runs these in list order, each on the drive the one before it left. Edit and Select send
// Down before Enter to reach a second entry, and Add is what creates it, so moving Add behind them
// would change what they measure. The static list is built once, which keeps the returned
// reference valid.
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

// The probe's result tells open where the file system lies, so the two steps cannot be swapped.
// main times both as part of the image's figures.
std::unique_ptr<FatImage> Open(const fs::path& p) {
    DiskImage where = ProbeDiskImage(p.string(), 0);
    std::string error;
    return FatImage::open(p.string(), where, error);
}

// --- Whole runs of the command line, beside the bare mtools script.

// The mtools processes of a run: it runs once more with PATH leading to
// wrappers that note each call before they start the real tool.
int CountMtools(const fs::path& tmp, const std::vector<std::string>& args) {
    const fs::path wrap = tmp / "wrap", log = tmp / "calls.log";
    // The wrappers are made once for each tmp folder and reused by later calls. A tool that is not
    // in this list runs without being counted.
    if (!fs::exists(wrap)) {
        fs::create_directory(wrap);
        for (const char* tool : {"mdir", "mattrib", "mcopy", "mdel", "mren", "mmove", "mrd", "mdeltree", "mtype"}) {
            const fs::path script = wrap / tool;
            // The real tool is started by its full path, because a search through PATH would find
            // the wrapper again. exec hands over the process, so the caller gets the tool's own
            // exit status.
            std::ofstream(script) << "#!/bin/sh\necho " << tool << " >> " << Quote(log.string()) << "\nexec /usr/bin/"
                                  << tool << " \"$@\"\n";
            fs::permissions(script, fs::perms::owner_all);
        }
    }
    // The wrappers append, so a log left from an earlier call would be added to this count.
    fs::remove(log);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0) envText.push_back(*e);
    const char* path = std::getenv("PATH");
    envText.push_back("PATH=" + wrap.string() + ":" + (path ? path : "/usr/bin:/bin"));
    std::vector<char*> env;
    // The pointers are taken only once envText is complete: a later push_back could move the
    // strings and leave these pointers dangling. The list has to end with a null pointer.
    for (auto& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    TimedRun(args, env.data());
    std::ifstream in(log);
    int n = 0;
    // Each call left one line. If no tool ran there is no log, the stream does not open, and the
    // result is 0.
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// A drive of `count` configurations made by the program's add command, the
// root pair being configuration 1's; the names as the program spells them.
void MakeCatalogue(const std::string& binary, const fs::path& folder, const fs::path& tmp, int count) {
    fs::create_directories(folder);
    std::ofstream(folder / "AUTOEXEC.BAT", std::ios::binary) << kAutoexec;
    std::ofstream(folder / "CONFIG.SYS", std::ios::binary) << kConfigSys;
    TimedRun({binary, "--drive", folder.string(), "list"});
    TimedRun({binary, "--drive", folder.string(), "select", "1"});
    // Configuration 1 comes from the root pair, so a count of 2 means a single add and 50 means
    // 49.
    for (int n = 2; n <= count; ++n) {
        const fs::path a = tmp / "a.txt", c = tmp / "c.txt";
        std::ofstream(a) << "@ECHO OFF\nREM configuration " << n << "\nPATH C:\\DOS;C:\\GAME" << n << "\n";
        // The sum is formed before it is printed: n = 2 writes FILES=22. Both streams are closed
        // at the end of their statements, so the files are complete when add reads them.
        std::ofstream(c) << "FILES=" << 20 + n << "\nBUFFERS=20\n";
        TimedRun({binary, "--drive", folder.string(), "add", "--title", "Configuration " + std::to_string(n),
                  "--autoexec", a.string(), "--config", c.string()});
    }
}

// The same folder with every name in upper case, as DOS writes them.
void UpperCaseCopy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    // Works on a flat folder only: copy_file throws on a subfolder, and also when two names differ
    // in nothing but case, since the second target would exist already.
    for (const auto& e : fs::directory_iterator(from)) {
        std::string name = e.path().filename().string();
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        fs::copy_file(e.path(), to / name);
    }
}

struct Timed {
    double ms = 0;
    // -1 means not counted, which is different from a run that started no mtools process (0).
    int mtools = -1;
};

// Median of kRuns whole runs, each on a fresh copy of `image` (when given).
Timed RunMedian(const fs::path& tmp, const fs::path& image, std::vector<std::string> args, bool count = true) {
    std::vector<double> times;
    const fs::path run = tmp / ("run" + image.extension().string());
    // The copy is flushed before the run: writing back a just-written
    // image is the copy's cost, not the run's.
    auto fresh = [&] {
        if (image.empty()) return;
        // copy_file throws if the target exists, so the copy of the previous run has to go first.
        fs::remove(run);
        fs::copy_file(image, run);
        const int fd = ::open(run.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) ::fsync(fd);
        if (fd >= 0) ::close(fd);
    };
    // Points the command at the copy, so the original image is never changed. Only an argument
    // equal to the whole path is replaced; a path with an offset attached would be missed, which
    // is why the bare script adds the offset itself.
    for (auto& a : args)
        if (!image.empty() && a == image.string()) a = run.string();
    for (int i = 0; i < kRuns; ++i) {
        fresh();
        times.push_back(TimedRun(args) * 1000);
    }
    Timed t{Median(times)};
    if (count) {
        // The last timed run may have changed the copy, so the counted run needs a new one to do
        // the same work.
        fresh();
        t.mtools = CountMtools(tmp, args);
    }
    return t;
}

// A command that changes many files of the folder `folder`, on a fresh
// copy each run: the median ms.
double FolderMedian(const fs::path& tmp, const fs::path& folder, const std::vector<std::string>& args,
                    const std::string& binary) {
    std::vector<double> times;
    const fs::path run = tmp / "run-folder";
    for (int i = 0; i < kRuns; ++i) {
        // Without this, files left by the previous run would still be there and fs::copy would
        // throw on the first name it met again. The copy takes only the files directly in the
        // folder, which is all a catalogue has.
        fs::remove_all(run);
        fs::copy(folder, run);
        std::vector<std::string> all = {binary, "--drive", run.string()};
        all.insert(all.end(), args.begin(), args.end());
        times.push_back(TimedRun(all) * 1000);
    }
    return Median(times);
}

void CommandLineRows(const std::string& binary) {
    std::printf("\n%-46s %-22s %8s %8s %6s\n", "whole run (median of 7)", "drive", "ms", "x bare", "mtools");
    TempDir tmp;
    const fs::path two = tmp.path() / "two", fifty = tmp.path() / "fifty", fiftyUpper = tmp.path() / "fifty-upper";
    MakeCatalogue(binary, two, tmp.path(), 2);
    MakeCatalogue(binary, fifty, tmp.path(), 50);
    UpperCaseCopy(fifty, fiftyUpper);
    for (const auto& [label, folder] : {std::pair{"folder, program's spelling", fifty}, {"folder, upper case", fiftyUpper}}) {
        Timed list = RunMedian(tmp.path(), {}, {binary, "--drive", folder.string(), "list"}, false);
        Timed json = RunMedian(tmp.path(), {}, {binary, "--drive", folder.string(), "list", "--json"}, false);
        std::printf("%-46s %-22s %8.2f\n", "list, 50 configurations", label, list.ms);
        std::printf("%-46s %-22s %8.2f %8s %6s  (%.2f x list)\n", "list --json, 50 configurations", label, json.ms, "", "",
                    json.ms / list.ms);
    }
    for (const FatKind& kind : FatKinds()) {
        const fs::path img2 = tmp.path() / "two.img", img50 = tmp.path() / "fifty.img";
        for (const auto& [img, folder] : {std::pair{img2, two}, {img50, fifty}}) {
            // Both image paths are used again for each FAT kind.
            fs::remove(img);
            FatImageFile f = MakeFatImage(img, kind);
            std::string files;
            for (const auto& e : fs::directory_iterator(folder)) files += " " + Quote(e.path().string());
            Sh("MTOOLS_NO_VFAT=1 mcopy -m -i " + f.at() + files + " ::/");
        }
        // Describes the finished two.img once more, since the f that made it is gone. The offset
        // is in bytes: a start sector of 63 would give 63 * 512 = 32256.
        FatImageFile image{img2, kind, static_cast<uint64_t>(kind.startSector) * 512};
        // The bare script: two mcopy -o, no temporary copy, no flush.
        const fs::path script = tmp.path() / "bare.sh", a = tmp.path() / "B_AUTO2.BAT", c = tmp.path() / "B_CONF2.SYS";
        fs::remove(a);
        fs::remove(c);
        // The source names must match the program's mixed-case spelling exactly on a
        // case-sensitive file system.
        fs::copy_file(two / "B_AUTO2.bat", a);
        fs::copy_file(two / "B_conf2.sys", c);
        // mtools takes a byte offset after "@@", so the script builds run.img@@32256 from its
        // first argument and an offset of 32256. -o overwrites the root files without asking.
        std::ofstream(script) << "img=\"$1@@" << image.offset << "\"\nmcopy -o -i \"$img\" " << Quote(a.string())
                              << " ::AUTOEXEC.BAT\nmcopy -o -i \"$img\" " << Quote(c.string()) << " ::CONFIG.SYS\n";
        Timed bare = RunMedian(tmp.path(), img2, {"sh", script.string(), img2.string()}, false);
        // Set by hand to match the two mcopy lines of the script; it must follow if the script
        // changes.
        bare.mtools = 2;
        Timed select = RunMedian(tmp.path(), img2, {binary, "--drive", img2.string(), "select", "2"});
        Timed list = RunMedian(tmp.path(), img50, {binary, "--drive", img50.string(), "list"});
        std::printf("%-46s %-22s %8.2f %8s %6d\n", "bare script: two mcopy -o", kind.label, bare.ms, "1.0", bare.mtools);
        std::printf("%-46s %-22s %8.2f %8.2f %6d\n", "boot-deck select 2", kind.label, select.ms, select.ms / bare.ms,
                    select.mtools);
        std::printf("%-46s %-22s %8.2f %8s %6d\n", "boot-deck list, 50 configurations", kind.label, list.ms, "",
                    list.mtools);
        // Changes of many files: the "x bare" column here is x the folder.
        for (const std::vector<std::string>& args : {std::vector<std::string>{"remove", "2"}, {"move", "2", "50"}}) {
            const double onFolder = FolderMedian(tmp.path(), fifty, args, binary);
            std::vector<std::string> all = {binary, "--drive", img50.string()};
            all.insert(all.end(), args.begin(), args.end());
            // RunMedian works on copies of img50, so move starts from all 50 configurations even
            // though remove ran before it.
            Timed many = RunMedian(tmp.path(), img50, all);
            const std::string what = "boot-deck " + args[0] + " " + args[1] + (args.size() > 2 ? " " + args[2] : "") +
                                     ", 50 configurations";
            std::printf("%-46s %-22s %8.2f %8s\n", what.c_str(), "folder", onFolder, "");
            std::printf("%-46s %-22s %8.2f %8.2f %6d\n", what.c_str(), kind.label, many.ms, many.ms / onFolder,
                        many.mtools);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --command-line: only the whole runs of the real program.
    const std::string binary = argc > 1 && argv[1][0] != '-' ? argv[1] : BOOTDECK_BINARY;
    // The option is looked for in the last place, so it works both alone and after a path to the
    // program.
    if (argc > 1 && std::string(argv[argc - 1]) == "--command-line") {
        CommandLineRows(binary);
        return 0;
    }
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
                // Each run keeps a drive of its own, named by step and run: the third run of the
                // first command uses f0-2.
                const fs::path f = tmp.path() / ("f" + std::to_string(step) + "-" + std::to_string(run));
                const fs::path i = tmp.path() / ("i" + std::to_string(step) + "-" + std::to_string(run) + ".img");
                fs::copy(folderState, f);
                fs::copy_file(imageState, i);
                {
                    TestPlatform host(f);
                    double t0 = Now();
                    host.drive().lock(DriveLock::Exclusive);
                    RunScript(host, c.script);
                    folderTimes.push_back(Now() - t0);
                }
                {
                    // The clock starts before the image is opened, so this figure includes the
                    // probe, the open and the making of the host. The folder's clock starts after
                    // its host is made.
                    double t0 = Now();
                    auto img = Open(i);
                    // The host takes ownership in the next step, so this plain pointer is kept to
                    // read the call count. It may be used only while the host lives, hence inside
                    // this block.
                    FatImage* engine = img.get();
                    TestPlatform host(i, std::move(img));
                    host.drive().lock(DriveLock::Exclusive);
                    RunScript(host, c.script);
                    imageTimes.push_back(Now() - t0);
                    calls = engine->calls();
                }
            }
            const double fm = Median(folderTimes) * 1000, im = Median(imageTimes) * 1000;
            std::printf("%-30s %-22s %10.2f %10.2f %6.1f %7d\n", c.name, kind.label, fm, im, im / fm, calls);
            // Run 0's result is where the next command starts: Add is step 2, so Edit begins from
            // f2-0 and i2-0.img. The drives of the other runs are not used again.
            folderState = tmp.path() / ("f" + std::to_string(step) + "-0");
            imageState = tmp.path() / ("i" + std::to_string(step) + "-0.img");
            ++step;
        }

        // Start-up alone, and the real program's list command.
        std::vector<double> opens, lists;
        for (int run = 0; run < kRuns; ++run) {
            {
                double t0 = Now();
                // These runs open the image the last command left, in place and without a copy, as
                // they run no script on it.
                auto img = Open(imageState);
                Drive d(imageState, std::move(img), false);
                d.lock(DriveLock::Exclusive);
                opens.push_back(Now() - t0);
            }
            // This row needs the program's path on the command line; without an argument it is
            // left out, while CommandLineRows below falls back to the built-in path.
            if (argc > 1) lists.push_back(TimedRun({argv[1], "--drive", imageState.string(), "list"}));
        }
        std::printf("%-30s %-22s %10s %10.2f\n", "start-up (probe, open, lock)", kind.label, "", Median(opens) * 1000);
        if (argc > 1)
            std::printf("%-30s %-22s %10s %10.2f\n", "boot-deck list (whole run)", kind.label, "",
                        Median(lists) * 1000);
    }
    CommandLineRows(binary);
    return 0;
}
