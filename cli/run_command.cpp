#include "cli/run_command.h"

#include "codes/exit_status.h"
#include "store/change_set.h"

CommandResult RunCommand(const Invocation& invocation, bool driveHeldAlone) {
    CommandResult r;
    if (!invocation.command->fileSystem && ChangesPending()) {
        // A command that only reads holds the drive shared: it is run again
        // holding it alone, which lets it finish the change first.
        if (!driveHeldAlone) {
            r.needsDriveAlone = true;
            return r;
        }
        const ChangeResult finished = FinishPendingChanges();
        if (finished.outcome != ChangeOutcome::Done) {
            r.status = kExitChangePending;
            r.err = "boot-deck: a change that an earlier run left half done cannot be finished (" + finished.fault +
                    ")\n";
            return r;
        }
    }
    return invocation.command->run(invocation.args);
}
