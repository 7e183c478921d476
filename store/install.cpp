/*
 * Puts a configuration's two files over the root pair, first keeping a root pair that no
 * configuration holds. InstallConfiguration copies the files straight over the root and beeps at a
 * fault. InstallWhole, InstallWholePair and InstallWholeBytes lead to InstallSteps, which checks
 * both files, keeps the old pair and then hands the changes to ApplyChanges as one set.
 * PlanInstall foretells the result without writing. The comparing helpers give -1 for unreadable
 * and leave the reason in LastError, which has to be read before another file call can replace it.
 */
#include "store/install.h"

#include <array>
#include <functional>
#include <optional>

#include "codes/dos_errors.h"
#include "services/console.h"
#include "services/file_compare.h"
#include "services/file_services.h"
#include "services/library_state.h"
#include "store/change_set.h"
#include "store/config_files.h"
#include "store/journal.h"
#include "store/select_record.h"

namespace {

// Whether configuration n holds the root pair: true, false, or -1 unreadable.
int HoldsRootPair(int n, const RootPair& root) {
    // Different batch files settle the answer, so the driver files are compared only after batch
    // files that match.
    const Sameness batch = CompareFiles(BatchFileName(n), root.batch);
    if (batch == Sameness::Unreadable) return -1;
    if (batch == Sameness::Different) return 0;
    const Sameness driver = CompareFiles(DriverFileName(n), root.driver);
    if (driver == Sameness::Unreadable) return -1;
    return driver == Sameness::Same;
}

// The first configuration that holds the root pair: 0 none, -1 unreadable.
int RootHolder(const ConfigCatalog& catalog, const RootPair& root) {
    for (int n = 1; n <= catalog.count; ++n) {
        const int holds = HoldsRootPair(n, root);
        // The lowest number wins. An unreadable file ends the search with -1, even if a later
        // configuration would match.
        if (holds != 0) return holds < 0 ? -1 : n;
    }
    return 0;
}

// Whether installing `source` over `rootName` changes it: 1, 0, or -1
// unreadable. A missing source changes nothing, or, when it `removes`, a
// root file that exists.
int ChangesRootFile(const std::string& source, const std::string& rootName, bool removes) {
    if (!FileExists(source)) {
        // FileExists gives 0 for a missing file and also for a failed look; LastError tells the
        // two apart, here and in the checks below.
        if (LastError()) return -1;
        if (!removes) return 0;
        const bool root = FileExists(rootName) != 0;
        return LastError() ? -1 : root;
    }
    const Sameness same = CompareFiles(source, rootName);
    return same == Sameness::Unreadable ? -1 : same == Sameness::Different;
}

// Deletes just the files whose flags are set, so each flag must be set as soon as its copy has
// succeeded.
void DropPair(const KeptPair& pair) {
    if (pair.hasBatch) DeleteFile(pair.batch);
    if (pair.hasDriver) DeleteFile(pair.driver);
}

// What became of keeping the root pair. All defaults mean that nothing had to be kept, a nonzero
// `error` that the install must not go on, and `kept` that `pair` names the new copies.
struct Keep {
    static Keep Failed(int16_t err) {
        Keep k;
        k.error = err;
        return k;
    }
    int16_t error = 0;
    bool full = false;
    bool kept = false;
    KeptPair pair;
};

// Keeps the root pair as a new numbered pair if the install changes it and
// no configuration holds it. `changes(i)`: whether the install changes root
// file i (0 the batch file, 1 the driver file): 1, 0, or -1 unreadable.
Keep KeepUnheldRootPair(const ConfigCatalog& catalog, const std::function<int(size_t)>& changes,
                        const RootPair& root) {
    Keep keep;
    const bool batchThere = FileExists(root.batch) != 0;
    if (LastError()) return Keep::Failed(LastError());
    const bool driverThere = FileExists(root.driver) != 0;
    if (LastError()) return Keep::Failed(LastError());
    if (!batchThere && !driverThere) return keep;
    const int batch = changes(0);
    // After an unreadable batch file the driver file is not looked at, so LastError still holds
    // the batch file's reason for the next line.
    const int driver = batch < 0 ? 0 : changes(1);
    if (batch < 0 || driver < 0) return Keep::Failed(LastError());
    if (!batch && !driver) return keep;
    const int holder = RootHolder(catalog, root);
    if (holder < 0) return Keep::Failed(LastError());
    // A configuration already holds these bytes, so replacing the root loses nothing.
    if (holder > 0) return keep;
    std::vector<KeptPair> pairs;
    if (!ListKeptPairs(pairs)) return Keep::Failed(LastError());
    const int k = FreeKeptNumber(pairs);
    // 0 means no number is free. `error` is set along with `full`, so a caller that tests `error`
    // alone stops too.
    if (k == 0) {
        keep.full = true;
        keep.error = dos::kAccessDenied;
        return keep;
    }
    keep.pair = NewKeptPair(k, root.freedos);
    if (batchThere) {
        if (CopyFile(root.batch, keep.pair.batch) != 0) return Keep::Failed(LastError());
        keep.pair.hasBatch = true;
    }
    if (driverThere) {
        if (CopyFile(root.driver, keep.pair.driver) != 0) {
            // Saved first, because the deletion in DropPair may change LastError. Dropping the
            // batch copy keeps half a pair from staying behind.
            const int16_t err = LastError();
            DropPair(keep.pair);
            return Keep::Failed(err);
        }
        keep.pair.hasDriver = true;
    }
    keep.kept = true;
    return keep;
}

void AddName(std::string& names, const std::string& name) {
    if (!names.empty()) names += ", ";
    names += name;
}

// Copies configuration f's pair over the root pair, both together.
void Install(int f, InstallResult& result) {
    std::vector<FileCopy> copies = {{BatchFileName(f), kRootBatchFile}, {DriverFileName(f), kRootDriverFile}};
    CopyFiles(copies);
    // Each copy carries its own error, so one file can be replaced while the other is not, and the
    // result names both cases.
    for (size_t i = 0; i < copies.size(); ++i) {
        const char* shown = i == 0 ? kRootBatchShown : kRootDriverShown;
        if (copies[i].error) {
            ConsoleBeep();
            AddName(result.notReplaced, shown);
        } else {
            AddName(result.replaced, shown);
        }
    }
}

// One root file of the command line's install: its new bytes, or its
// removal when the configuration has no such file. The bytes come from the
// file `source`, or are `given` (a new file's time and bits).
struct RootStep {
    std::string source;
    std::optional<std::string> given;
    std::string root;
    // Set by check(), which must run before changesRoot() and change(). With these defaults
    // change() would add nothing, and the install would do nothing without a word.
    bool hasSource = false, rootThere = false;
    std::string bytes;
    std::optional<FileKeep> keep;

    // 0 or the DOS error; `what` then says what was tried (-1: says it all).
    int check(std::string& what) {
        if (given) return checkGiven(what);
        hasSource = FileExists(source) != 0;
        // The comma sets `what` first and then returns the value to its right; the returns below
        // work the same way.
        if (LastError()) return what = source, LastError();
        // A folder, device, FIFO or socket in the configuration's place is
        // no missing file: nothing is installed from it.
        if (!hasSource && NameTaken(source))
            return what = source + " is not a regular file (a folder, device, FIFO, socket or a link out of the drive)", -1;
        rootThere = FileExists(root) != 0;
        if (LastError()) return what = root, LastError();
        if (hasSource) {
            what = source + " cannot be read";
            FileKeep copied;
            // One byte over the limit is asked for, so a file of exactly kJournalFileMost bytes
            // passes and a longer one is refused by the size test.
            if (int err = ReadFileToCopy(source, bytes, copied, kJournalFileMost + 1)) return err;
            keep = copied;
            if (bytes.size() > kJournalFileMost) return what = source + " is larger than a start-up file can be", -1;
        }
        // Set ahead of the last check, whose error code needs this text beside it.
        what = root + (hasSource ? " cannot be replaced" : " cannot be removed");
        // With neither a source nor a root file there is nothing to write or remove, so the root
        // name is not tested.
        return hasSource || rootThere ? CheckReplaceable(root) : 0;
    }
    int checkGiven(std::string& what) {
        // Given bytes count as a source, so that change() writes them; `keep` stays empty, as
        // there is no file to take time and bits from.
        hasSource = true;
        bytes = *given;
        if (bytes.size() > kJournalFileMost) return what = "the new " + root + " is larger than a start-up file can be", -1;
        rootThere = FileExists(root) != 0;
        if (LastError()) return what = root, LastError();
        what = root + " cannot be replaced";
        return CheckReplaceable(root);
    }
    // Whether the install changes the root file: 1, 0, or -1 unreadable.
    int changesRoot() const {
        if (!given) return ChangesRootFile(source, root, true);
        // Making a root file that is not there counts as a change, even when the given bytes are
        // empty.
        if (!rootThere) return 1;
        std::string old;
        // One byte more than the new size is enough to compare. For 100 new bytes and a root file
        // of 5000, 101 are asked for and the two differ.
        if (int err = ReadWholeFile(root, old, bytes.size() + 1)) {
            // The code came back as a return value; callers that see -1 look for it in LastError.
            SetLastError(static_cast<int16_t>(err));
            return -1;
        }
        return old != bytes;
    }
    void change(ChangeSet& changes) const {
        // A source is written even when the root already equals it; without one, nullopt stands
        // for removal, and only of a file that is there.
        if (hasSource) changes.push_back({root, bytes, keep});
        else if (rootThere) changes.push_back({root, std::nullopt});
    }
};

std::string Why(const std::string& what, int err) { return what + ": " + ErrorText(static_cast<int16_t>(err)); }

}  // namespace

int FirstWithTitle(const ConfigCatalog& catalog, const std::string& title) {
    const std::vector<int> all = AllWithTitle(catalog, title);
    return all.empty() ? 0 : all.front();
}

std::vector<int> AllWithTitle(const ConfigCatalog& catalog, const std::string& title) {
    std::vector<int> all;
    // Slots count from 1, like the configurations. Titles are compared exactly as titleText()
    // gives them, padding and letter case included.
    for (int n = 1; n <= catalog.count; ++n)
        if (catalog.slots[n].titleText() == title) all.push_back(n);
    return all;
}

int InstalledConfigurations(const ConfigCatalog& catalog, std::vector<int>& installed,
                            const std::function<bool(int, RootPair&)>& rootOf) {
    installed.clear();
    for (int n = 1; n <= catalog.count; ++n) {
        RootPair root;
        // rootOf can name another root pair for each configuration, or leave one out by returning
        // false. Without it, each is compared with the default pair.
        if (rootOf && !rootOf(n, root)) continue;
        const int holds = HoldsRootPair(n, root);
        // The number returned is the configuration that could not be read; `installed` then holds
        // those found before it.
        if (holds < 0) return n;
        // A configuration with neither file is no installed pair, even
        // beside a root with neither; one missing file on both sides is
        // (a drive without CONFIG.SYS).
        const bool any = holds && (FileExists(BatchFileName(n)) || FileExists(DriverFileName(n)));
        if (LastError()) return n;
        if (any) installed.push_back(n);
    }
    return 0;
}

void PrefetchConfigurationFiles(int f) {
    if (!PrefetchHelps()) return;
    // -1 marks a root file whose size could not be had; sameSize matches nothing against it.
    int64_t rootBatch = -1, rootDriver = -1, size = 0;
    if (FileSizeOf(kRootBatchFile, size) == 0) rootBatch = size;
    if (FileSizeOf(kRootDriverFile, size) == 0) rootDriver = size;
    // Files of different sizes cannot be equal, so only those of the root file's size are worth
    // fetching for the comparison.
    auto sameSize = [](const std::string& name, int64_t root) {
        int64_t s = 0;
        return root >= 0 && FileSizeOf(name, s) == 0 && s == root;
    };
    std::vector<std::string> names = {kCatalogFile};
    bool batch = f > 0, driver = f > 0;   // the root files
    if (f > 0) names.insert(names.end(), {BatchFileName(f), DriverFileName(f)});
    // As InstalledConfigurations compares: the driver files only after batch files that match.
    for (int n = 1; n <= kMaxConfigs; ++n) {
        // No catalogue is at hand here, so the numbers up to kMaxConfigs are tried, in use or not.
        if (!sameSize(BatchFileName(n), rootBatch)) continue;
        names.push_back(BatchFileName(n));
        batch = true;
        if (!sameSize(DriverFileName(n), rootDriver)) continue;
        names.push_back(DriverFileName(n));
        driver = true;
    }
    if (batch) names.push_back(kRootBatchFile);
    if (driver) names.push_back(kRootDriverFile);
    PrefetchFiles(names);
}

InstallResult InstallConfiguration(const ConfigCatalog& catalog, int f) {
    InstallResult result;
    const RootPair root;
    // On this route `removes` is false: a file the configuration lacks leaves the root file alone
    // and counts as no change.
    const std::string sources[2] = {BatchFileName(f), DriverFileName(f)};
    const Keep keep = KeepUnheldRootPair(
        catalog, [&](size_t i) { return ChangesRootFile(sources[i], i ? root.driver : root.batch, false); }, root);
    result.keepError = keep.error;
    result.keepRoomFull = keep.full;
    result.kept = keep.kept;
    result.keptPair = keep.pair;
    // Stops before the root is touched, since its pair may exist nowhere else.
    if (result.keepError) {
        ConsoleBeep();
        return result;
    }
    Install(f, result);
    // Set even when a copy failed; notReplaced then names the files that were not replaced.
    result.installed = true;
    return result;
}

WholeInstall InstallWhole(const ConfigCatalog& catalog, int f, const RootPair& root, bool recordPrevious) {
    // A `selected` of 0 tells InstallSteps to write no select record.
    return InstallWholePair(catalog, BatchFileName(f), DriverFileName(f), root, recordPrevious ? f : 0);
}

InstallPlan PlanInstall(const ConfigCatalog& catalog, int f, const RootPair& root) {
    InstallPlan plan;
    auto fault = [&](const std::string& what) {
        // LastError is taken at once, while it still belongs to the call that failed. The plan
        // goes back as far as it was filled.
        plan.error = LastError();
        plan.what = what;
        return plan;
    };
    const std::string sources[2] = {BatchFileName(f), DriverFileName(f)};
    const std::string roots[2] = {root.batch, root.driver};
    const std::string shown[2] = {root.batchShown, root.driverShown};
    bool there[2] = {false, false}, changes = false;
    for (size_t i = 0; i < 2; ++i) {
        const bool source = FileExists(sources[i]) != 0;
        if (LastError()) return fault(sources[i]);
        there[i] = FileExists(roots[i]) != 0;
        if (LastError()) return fault(shown[i]);
        const int change = ChangesRootFile(sources[i], roots[i], true);
        if (change < 0) return fault(sources[i] + " or " + shown[i]);
        changes = changes || change;
        // As the install does: a file with a source is written, changed or not.
        if (source || there[i]) (source ? there[i] ? plan.replaced : plan.created : plan.removed).push_back(shown[i]);
    }
    // From here the tests follow KeepUnheldRootPair: a change, a root file to lose, no holder, a
    // free number. The two must stay in step, or the plan would differ from the install.
    if (!changes || (!there[0] && !there[1])) return plan;
    const int holder = RootHolder(catalog, root);
    if (holder < 0) return fault("the root files");
    if (holder > 0) return plan;
    std::vector<KeptPair> pairs;
    if (!ListKeptPairs(pairs)) return fault("the kept pairs");
    const int k = FreeKeptNumber(pairs);
    // Set even when no number is free; keepRoomFull then tells that the install would be refused.
    plan.keeps = true;
    plan.keepRoomFull = k == 0;
    if (k > 0) {
        plan.keptPair = NewKeptPair(k);
        // Nothing is copied here, so the flags come from the root files an install would copy.
        plan.keptPair.hasBatch = there[0];
        plan.keptPair.hasDriver = there[1];
    }
    return plan;
}

namespace {

// What became of each root file: replaced, created where there was none,
// removed where the configuration has none ("replaced AUTOEXEC.BAT and
// created CONFIG.SYS").
std::string DoneText(const std::array<RootStep, 2>& steps, const std::string shown[2]) {
    // Names are gathered by outcome: 0 replaced, 1 created, 2 removed.
    std::string done[3], text;
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].hasSource) AddName(done[steps[i].rootThere ? 0 : 1], shown[i]);
        else if (steps[i].rootThere) AddName(done[2], shown[i]);
    }
    const char* verbs[3] = {"replaced ", "created ", "removed "};
    for (size_t v = 0; v < 3; ++v) {
        if (done[v].empty()) continue;
        // Two steps give at most two names to a verb, so there is one comma at most:
        // "AUTOEXEC.BAT, CONFIG.SYS" becomes "AUTOEXEC.BAT and CONFIG.SYS".
        if (const size_t comma = done[v].find(", "); comma != std::string::npos) done[v].replace(comma, 2, " and ");
        text += std::string(text.empty() ? "" : " and ") + verbs[v] + done[v];
    }
    return text;
}

WholeInstall InstallSteps(const ConfigCatalog& catalog, std::array<RootStep, 2>& steps, const RootPair& root,
                          int selected) {
    WholeInstall result;
    auto refuse = [&](const std::string& reason) {
        result.outcome = WholeOutcome::Refused;
        result.reason = reason;
        return result;
    };
    steps[0].root = root.batch;
    steps[1].root = root.driver;
    const std::string shown[2] = {root.batchShown, root.driverShown};
    // Both files are checked before anything is written, so a fault in the driver file also leaves
    // the batch file as it was.
    for (RootStep& step : steps) {
        std::string what;
        if (int err = step.check(what)) return refuse((err < 0 ? what : Why(what, err)) + "; nothing installed");
    }
    // Select's record: which configuration the root pair is now.
    const int holder = selected > 0 ? RootHolder(catalog, root) : 0;
    if (holder < 0) return refuse(Why("the root files", LastError()) + "; nothing installed");
    const Keep keep = KeepUnheldRootPair(catalog, [&](size_t i) { return steps[i].changesRoot(); }, root);
    // Tested before `error`, which is set as well when the room is full; the other way round, this
    // longer message would never show.
    if (keep.full) {
        std::vector<KeptPair> pairs;
        ListKeptPairs(pairs);
        std::string names;
        for (const KeptPair& p : pairs) names += "\n  " + std::to_string(p.number) + ": " + KeptPairFiles(p);
        return refuse("the root files equal no configuration and would be kept, but " + std::to_string(kMostKeptPairs) +
                      " kept pairs exist already; make one a configuration (save-current --from-kept K) or drop "
                      "it (drop-kept K) first; nothing installed. The kept pairs:" + names);
    }
    if (keep.error)
        return refuse("cannot keep the root files as a kept pair (" + ErrorText(keep.error) + "); nothing installed");
    result.kept = keep.kept;
    result.keptPair = keep.pair;

    // Both root files, and select's record, change as a whole through the
    // journal: a run that stops between them leaves it, and the next start
    // finishes them.
    ChangeSet changes;
    for (const RootStep& step : steps) step.change(changes);
    // `holder` was found before the root pair changes. With configuration 2 in the root, selecting
    // 3 records 2; selecting 3 again adds no record, so the 2 stays. A holder of 0 records that no
    // configuration matched.
    if (selected > 0 && holder != selected) changes.push_back({kPreviousFile, PreviousRecordBytes(holder)});
    const ChangeResult made = ApplyChanges(changes);
    // The kept pair is not dropped here: the root files may have changed already, and it may be
    // the last copy of the old ones.
    if (made.outcome == ChangeOutcome::HalfDone) {
        result.outcome = WholeOutcome::Pending;
        result.reason = made.fault;
        return result;
    }
    // The root is unchanged on this path, so the pair just kept is a needless copy and would use
    // up a number.
    if (made.outcome != ChangeOutcome::Done) {
        if (keep.kept) DropPair(keep.pair);
        return refuse(made.fault + "; nothing installed");
    }
    // rootThere dates from check(), before the change, which is how a replaced file is told from a
    // created one.
    result.done = DoneText(steps, shown);
    return result;
}

}  // namespace

WholeInstall InstallWholePair(const ConfigCatalog& catalog, const std::string& batchSource,
                              const std::string& driverSource, const RootPair& root, int selected) {
    std::array<RootStep, 2> steps;
    // Index 0 is the batch file and 1 the driver file, the order InstallSteps uses for the root
    // names and the shown names.
    steps[0].source = batchSource;
    steps[1].source = driverSource;
    return InstallSteps(catalog, steps, root, selected);
}

WholeInstall InstallWholeBytes(const ConfigCatalog& catalog, const std::string& batchBytes,
                               const std::string& driverBytes, const RootPair& root) {
    std::array<RootStep, 2> steps;
    // `given` sends check() to checkGiven(), so `source` stays unused and both root files are
    // written, never removed.
    steps[0].given = batchBytes;
    steps[1].given = driverBytes;
    return InstallSteps(catalog, steps, root, 0);
}
