// fsck [--repair]: the image's file system as fsck.fat finds it, repaired
// in place on request.
#include "cli/command_table.h"
#include "codes/exit_status.h"
#include "services/file_services.h"

namespace {

CommandResult RunFsck(const CommandArgs& args) {
    CommandResult r;
    std::string report;
    const int found = CheckFileSystem(args.given("--repair"), report);
    r.status = found == 0 ? kExitQuit : found == 1 ? kExitFsckDamaged : kExitFsckNotChecked;
    (found == 2 ? r.err : r.out) += report;
    return r;
}

}  // namespace

CommandEntry FsckEntry() {
    return {.name = "fsck",
            .usage = {{"[--repair]",
                       "the disk image's file system as fsck.fat -n finds it:\nstatus 0 clean, 1 damaged, 2 not checked; --repair\nmends it in place, the sectors it changes kept first\nin a new file beside the image"}},
            .options = {{"--repair", OptionKind::Flag}},
            .writes = [](const CommandArgs& a) { return a.given("--repair"); },
            .run = RunFsck};
}
