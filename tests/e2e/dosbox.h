// DOSBox, headless: runs a list of DOS commands with host folders and disk
// images mounted, and returns once DOSBox has ended (or its time limit has
// killed it).
//
//   DosBoxRun run = RunInDosBox({{'C', image, DosDrive::HardDisk}, {'D', out.path()}},
//                               {"C:", "CALL \\AUTOEXEC.BAT", "COPY C:\\*.* D:\\"});
//   ASSERT_TRUE(run.ok()) << run.report();
//
// The commands are the lines of the [autoexec] section, after the mounts and
// before a final EXIT; run a batch file with CALL, so that the list goes on
// after it. DOSBox starts with SDL's dummy video and audio drivers, no sound
// devices and a HOME of its own, so it needs no display and writes nothing
// outside its work folder and the mounts. Drive Y: is the helper's own.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

enum class DosDrive {
    Folder,     // MOUNT X PATH
    Floppy,     // IMGMOUNT X PATH -t floppy
    HardDisk,   // IMGMOUNT X PATH -t hdd -fs fat: 16 heads, 63 sectors, whole cylinders
};

struct DosMount {
    char letter;
    std::filesystem::path path;
    DosDrive kind = DosDrive::Folder;
};

struct DosBoxRun {
    bool ended = false;                  // DOSBox ended by itself within the time limit
    bool finished = false;               // ... after the last command
    std::vector<std::string> mountErrors;   // what DOSBox said for each mount that failed
    std::string log;                     // DOSBox's own output
    bool ok() const { return ended && finished && mountErrors.empty(); }
    std::string report() const;          // all of it, for a failure message
};

DosBoxRun RunInDosBox(const std::vector<DosMount>& mounts, const std::vector<std::string>& commands,
                      double timeoutSeconds = 30);

}  // namespace e2e
