// `check 2` of two 200-line files on a folder against the same files on a
// FAT16 image: the median wall time of whole runs of the program, and the
// folder run's host calls (strace): opens, folder reads, and the reads of a
// folder's listing (an open of "." beneath a folder descriptor).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bench_timing.h"
#include "tests/support/fat_fixture.h"
#include "tests/support/temp_dir.h"

// Builds one drive in two forms and times the same check on both. MakeDrive fills a temporary
// folder, partly by running the program itself, and main then copies that folder into the image,
// so the folder must be complete before the copy. The timed runs come first, one untimed run on
// each drive compares the reports, and Trace repeats the folder check under strace last, which
// keeps the cost of tracing out of the medians.
extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 15;

std::string Crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// A driver file and a batch file of 200 lines each: names that are there
// (some spelled in lower case), names missing from folders that are there,
// and names in folders that are not.
std::string DriverFile() {
    std::vector<std::string> l = {"DEVICE=C:\\DOS\\HIMEM.SYS", "DEVICE=C:\\DOS\\EMM386.EXE NOEMS", "DOS=HIGH,UMB",
                                  "FILES=30", "BUFFERS=20", "SHELL=C:\\COMMAND.COM C:\\ /P"};
    // The bound is the size of the list, not i: the 6 opening lines count towards the 200, so i
    // runs from 0 to 193.
    for (int i = 0; l.size() < 200; ++i) {
        switch (i % 6) {
        case 0: l.push_back("DEVICE=C:\\DRIVERS\\CD" + std::to_string(i) + ".SYS /D:MSCD001"); break;
        case 1: l.push_back("devicehigh=c:\\dos\\ansi.sys"); break;
        case 2: l.push_back("DEVICEHIGH /L:1 =C:\\DOS\\NET" + std::to_string(i) + ".SYS"); break;
        // i is odd in this case, so i % 40 is odd too: 45 gives Tool5.exe. MakeDrive makes only
        // even-numbered tools, so these names are missing from a folder that is there.
        case 3: l.push_back("INSTALL=C:\\Util\\Tool" + std::to_string(i % 40) + ".exe"); break;
        case 4: l.push_back("REM line " + std::to_string(i)); break;
        case 5: l.push_back("DEVICE=SND" + std::to_string(i) + ".SYS"); break;
        }
    }
    return Crlf(l);
}

std::string BatchFile() {
    std::vector<std::string> l = {"@ECHO OFF", "PROMPT $P$G", "PATH C:\\DOS;C:\\UTIL;C:\\GAMES;C:\\WINDOWS"};
    for (int i = 0; l.size() < 200; ++i) {
        switch (i % 6) {
        case 0: l.push_back("C:\\MOUSE\\MOUSE"); break;
        case 1: l.push_back("LH c:\\dos\\doskey"); break;
        // Here i is even, so the name is one of MakeDrive's tools: 44 gives TOOL4, which is on the
        // drive as TOOL4.EXE. The line leaves the extension out.
        case 2: l.push_back("C:\\UTIL\\TOOL" + std::to_string(i % 40)); break;
        case 3: l.push_back("SET PATH=%PATH%;C:\\GAMES" + std::to_string(i)); break;
        case 4: l.push_back("ECHO step " + std::to_string(i)); break;
        case 5: l.push_back("CALL C:\\BIN\\SETUP" + std::to_string(i) + ".BAT"); break;
        }
    }
    return Crlf(l);
}

// Replaces a file that is already there. The stream is a temporary closed at the end of its
// statement, so the bytes are written out before the next run of the program starts.
void Put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// The drive's files and 50 configurations as the program made them, with
// configuration 2's files replaced by the 200-line ones (under the
// program's own spelling).
void MakeDrive(const std::string& binary, const fs::path& root, const fs::path& tmp) {
    Put(root / "AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    Put(root / "CONFIG.SYS", "FILES=30\r\n");
    Put(root / "COMMAND.COM", "x");
    for (const char* name : {"HIMEM.SYS", "EMM386.EXE", "ANSI.SYS", "DOSKEY.COM", "SMARTDRV.EXE", "MSCDEX.EXE",
                             "EDIT.COM", "QBASIC.EXE", "MEM.EXE", "FORMAT.COM", "SYS.COM", "XCOPY.EXE"})
        Put(root / "DOS" / name, "x");
    for (int i = 0; i < 40; i += 2) Put(root / "UTIL" / ("TOOL" + std::to_string(i) + ".EXE"), "x");
    fs::create_directories(root / "GAMES");
    fs::create_directories(root / "WINDOWS");
    TimedRun({binary, "--drive", root.string(), "select", "1"});
    const fs::path a = tmp / "a.txt", c = tmp / "c.txt";
    Put(a, "@ECHO OFF\n");
    Put(c, "FILES=30\n");
    for (int n = 2; n <= 50; ++n)
        TimedRun({binary, "--drive", root.string(), "add", "--title", "Configuration " + std::to_string(n), "--autoexec",
                  a.string(), "--config", c.string()});
    for (const auto& e : fs::directory_iterator(root)) {
        // Only this copy of the name is changed; e.path() keeps the spelling on disk, so Put
        // overwrites the program's file instead of making a second one beside it. The whole name
        // must match: B_AUTO20.BAT would be passed over.
        std::string upper = e.path().filename().string();
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (upper == "B_AUTO2.BAT") Put(e.path(), BatchFile());
        if (upper == "B_CONF2.SYS") Put(e.path(), DriverFile());
    }
}

// The host calls of one run, from strace's log.
struct Calls {
    // An open of "." counts in both opens and listings, so the two must not be added up. opens is
    // -1 when strace left no log.
    int opens = 0, folderReads = 0, listings = 0;
};

Calls Trace(const fs::path& tmp, const std::vector<std::string>& args) {
    const fs::path log = tmp / "strace.log";
    // -f follows child processes, and -o keeps the trace out of the program's own output. The
    // traced command has to come after these options.
    std::vector<std::string> traced = {"strace", "-f", "-qq", "-e", "trace=open,openat,getdents64", "-o", log.string()};
    traced.insert(traced.end(), args.begin(), args.end());
    TimedRun(traced);
    Calls c;
    // Without a log the stream below does not open and the loop reads nothing, so the -1 reaches
    // main unchanged.
    if (!fs::exists(log)) c.opens = -1;   // no strace
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        // Both searches are needed, as "openat(" does not contain "open(". Failed opens are logged
        // and counted too.
        if (line.find("openat(") != std::string::npos || line.find("open(") != std::string::npos) ++c.opens;
        if (line.find("openat(") != std::string::npos && line.find(", \".\",") != std::string::npos) ++c.listings;
        // A folder is read until getdents64 returns 0, so one full listing normally takes two
        // calls or more.
        if (line.find("getdents64(") != std::string::npos) ++c.folderReads;
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary = argc > 1 ? argv[1] : BOOTDECK_BINARY;
    TempDir tmp;
    const fs::path folder = tmp.path() / "drive", image = tmp.path() / "fat16.img";
    MakeDrive(binary, folder, tmp.path());
    FatImageFile img = MakeFatImage(image, FatKinds()[1]);
    std::string files;
    for (const auto& e : fs::directory_iterator(folder)) files += " " + Quote(e.path().string());
    // -s brings DOS, UTIL and the other subfolders along. MTOOLS_NO_VFAT stops a mixed-case name
    // that fits 8.3 from getting a long-name entry.
    Sh("MTOOLS_NO_VFAT=1 mcopy -s -m -i " + img.at() + files + " ::/");

    const std::vector<std::string> onFolder = {binary, "--drive", folder.string(), "check", "2"};
    const std::vector<std::string> onImage = {binary, "--drive", image.string(), "check", "2"};
    std::vector<double> f, i;
    // The two drives take turns, so a slow spell of the machine falls on both lists rather than on
    // one.
    for (int run = 0; run < kRuns; ++run) {
        f.push_back(TimedRun(onFolder) * 1000);
        i.push_back(TimedRun(onImage) * 1000);
    }
    const double fm = Median(f), im = Median(i);
    // The same findings on both (the folder spells file names as on disk).
    auto report = [&](const fs::path& drive) {
        std::string out = Sh(Quote(binary) + " --drive " + Quote(drive.string()) + " check 2");
        for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return out;
    };
    const std::string folderReport = report(folder), imageReport = report(image);
    if (folderReport != imageReport) std::printf("the folder's findings differ from the image's\n");
    const long findings = std::count(folderReport.begin(), folderReport.end(), '\n');
    std::printf("check 2, 200-line files, %ld findings (median of %d whole runs)\n", findings, kRuns);
    std::printf("%-26s %10s\n", "drive", "ms");
    std::printf("%-26s %10.2f\n", "folder", fm);
    std::printf("%-26s %10.2f\n", img.kind.label, im);
    // For example, 3 ms on the folder against 4 ms on the image gives 0.75, which meets the goal.
    std::printf("%-26s %10.2f  (goal: at most 1)\n", "folder / image", fm / im);
    const Calls c = Trace(tmp.path(), onFolder);
    if (c.opens < 0) {
        std::printf("\nno strace: the host calls are not counted\n");
        return 0;
    }
    std::printf("\nfolder run's host calls (strace -f)\n");
    std::printf("%-26s %10d\n", "opens", c.opens);
    std::printf("%-26s %10d\n", "folder listings", c.listings);
    std::printf("%-26s %10d\n", "getdents64", c.folderReads);
    return 0;
}
