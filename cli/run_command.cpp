#include "cli/run_command.h"

#include "codes/exit_status.h"
#include "store/change_set.h"

namespace {

// Finishes a change an earlier run left half done; false with the result to
// end with (a command that holds the drive shared is run again alone).
// `note`: a journal that failed its check was set aside, which the
// command's result says first.
bool NothingPending(bool driveHeldAlone, bool reads, CommandResult& r, std::string& note) {
    if (!ChangesPending()) return true;
    // A command that only reads holds the drive shared: it is run again
    // holding it alone, which lets it finish the change first.
    if (!driveHeldAlone) {
        r.needsDriveAlone = true;
        return false;
    }
    const ChangeResult finished = FinishPendingChanges();
    if (finished.outcome == ChangeOutcome::SetAside) note = "boot-deck: " + finished.fault + "\n";
    if (finished.outcome != ChangeOutcome::HalfDone) return true;
    // A command that only reads sees the drive as the change will leave it.
    if (reads && ReadAsPendingChangesLeaveIt()) {
        note += "boot-deck: a change left half done could not be finished (" + finished.fault +
                "); showing the drive as it will be when it is\n";
        return true;
    }
    r.status = kExitChangePending;
    r.err = "boot-deck: a change that an earlier run left half done cannot be finished (" + finished.fault + ")\n";
    return false;
}

CommandResult Noted(CommandResult r, const std::string& note) {
    r.err = note + r.err;
    return r;
}

}  // namespace

CommandResult RunCommand(const Invocation& invocation, bool driveHeldAlone) {
    CommandResult r;
    // fsck works beneath a change left half done: it is not finished first.
    if (invocation.command->fileSystem) return invocation.command->run(invocation.args);
    std::string note;
    if (!NothingPending(driveHeldAlone, !Writes(invocation), r, note)) return r;
    return Noted(invocation.command->run(invocation.args), note);
}

CommandResult RunAgain(const CommandResult& first) {
    CommandResult r;
    std::string note;
    return NothingPending(true, false, r, note) ? Noted(first.again(), note) : r;
}
