// fsck [--repair]: the image's file system as fsck.fat finds it, repaired
// in place on request.
#include <algorithm>

#include "cli/command_table.h"
#include "codes/exit_status.h"
#include "services/file_services.h"

namespace {

// Runs the file system check on the disk image and turns its answer into an exit status and text:
// for 0 and 1 the report goes to standard output as it is, for 2 it goes line by line to standard
// error with the program's prefix.
CommandResult RunFsck(const CommandArgs& args) {
    CommandResult r;
    std::string report;
    const int found = CheckFileSystem(args.given("--repair"), report);
    r.status = found == 0 ? kExitQuit : found == 1 ? kExitFsckDamaged : kExitFsckNotChecked;
    if (found != 2) {
        r.out = report;
        return r;
    }
    for (size_t at = 0; at < report.size();) {
        // With no newline left, find gives npos, which min turns into the report's size, so an
        // unended last line is still copied.
        const size_t end = std::min(report.find('\n', at), report.size());
        r.err += "boot-deck: " + report.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return r;
}

}  // namespace

CommandEntry FsckEntry() {
    return {.name = "fsck",
            .usage = {{"[--repair]",
                       "the disk image's file system as fsck.fat -n finds it:\nstatus 0 clean, 1 damaged, 2 not checked; --repair\nmends it in place, the sectors it changes kept first\nin a new file beside the image"}},
            .options = {{"--repair", OptionKind::Flag}},
            .writes = [](const CommandArgs& a) { return a.given("--repair"); },
            .run = RunFsck,
            .fileSystem = true};
}
