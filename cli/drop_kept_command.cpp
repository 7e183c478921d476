// drop-kept K: a kept pair goes.
#include "cli/command_support.h"
#include "cli/command_table.h"

namespace {

CommandResult RunDropKept(const CommandArgs& args) {
    CommandResult r;
    KeptPair pair;
    if (!ChosenKeptPair(args.nth(0), pair, r)) return r;
    // Only the files the pair has are listed, with nullopt in place of new contents to mark a
    // removal. Both go to Conclude in one set, not as two separate changes.
    ChangeSet changes;
    if (pair.hasBatch) changes.push_back({pair.batch, std::nullopt});
    if (pair.hasDriver) changes.push_back({pair.driver, std::nullopt});
    return Conclude(r, changes, "dropped kept pair " + std::to_string(pair.number) + " (" + KeptPairFiles(pair) + ")");
}

}  // namespace

CommandEntry DropKeptEntry() {
    return {.name = "drop-kept",
            .usage = {{"K", "kept pair K goes"}},
            .leastNumbers = 1,
            .mostNumbers = 1,
            .writes = AlwaysWrites,
            .run = RunDropKept};
}
