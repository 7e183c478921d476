#include "cli/run_command.h"

#include "codes/exit_status.h"
#include "store/change_set.h"

namespace {

// Finishes a change an earlier run left half done; false with the result to
// end with (a command that holds the drive shared is run again alone).
bool NothingPending(bool driveHeldAlone, CommandResult& r) {
    if (!ChangesPending()) return true;
    // A command that only reads holds the drive shared: it is run again
    // holding it alone, which lets it finish the change first.
    if (!driveHeldAlone) {
        r.needsDriveAlone = true;
        return false;
    }
    const ChangeResult finished = FinishPendingChanges();
    if (finished.outcome == ChangeOutcome::Done) return true;
    r.status = kExitChangePending;
    r.err = "boot-deck: a change that an earlier run left half done cannot be finished (" + finished.fault + ")\n";
    return false;
}

}  // namespace

CommandResult RunCommand(const Invocation& invocation, bool driveHeldAlone) {
    CommandResult r;
    // fsck works beneath a change left half done: it is not finished first.
    if (invocation.command->fileSystem) return invocation.command->run(invocation.args);
    return NothingPending(driveHeldAlone, r) ? invocation.command->run(invocation.args) : r;
}

CommandResult RunAgain(const CommandResult& first) {
    CommandResult r;
    return NothingPending(true, r) ? first.again() : r;
}
