#include "store/change_set.h"

#include <algorithm>
#include <map>
#include <set>

#include "dos/dos_text.h"
#include "store/config_files.h"
#include "store/journal.h"
#include "codes/dos_errors.h"
#include "services/file_services.h"
#include "services/library_state.h"

std::string FileFault(const std::string& name, int err) {
    if (IsSpecialFile(name) || FolderExists(name))
        return name + ": not a regular file (a folder, device, FIFO or socket is never written)";
    return name + ": " + ErrorText(static_cast<int16_t>(err));
}

namespace {

// The root batch files that the drive's own start-up files name in SHELL
// lines, which a journal may name too.
std::set<std::string> DrivesShellBatches() {
    std::set<std::string> names;
    for (const char* driver : {kRootDriverFile, kFreedosDriverFile}) {
        std::string bytes;
        if (ReadWholeFile(driver, bytes, kJournalFileMost) == 0) ShellBatchFiles(bytes, names);
    }
    return names;
}

// ReadJournal, with the drive's SHELL batch files read only when needed.
std::string CheckJournal(std::string_view bytes, ChangeSet& changes) {
    std::string found = ReadJournal(bytes, changes);
    if (!found.empty()) {
        const std::set<std::string> batches = DrivesShellBatches();
        if (!batches.empty()) found = ReadJournal(bytes, changes, batches);
    }
    return found;
}

// Every file of the set can be changed now: "" or why not.
std::string CheckAll(const ChangeSet& changes) {
    for (const FileChange& c : changes) {
        if (!c.bytes && !FileExists(c.name)) {
            if (LastError()) return FileFault(c.name, LastError());
            // A folder, device or FIFO of that name is not a file that is gone.
            if (NameTaken(c.name)) return FileFault(c.name, dos::kAccessDenied);
            continue;
        }
        if (int err = CheckReplaceable(c.name)) return FileFault(c.name, err);
    }
    return {};
}

// Puts the files of the set in place, written and deleted as one batch (on
// an image a few mtools processes for them all); every step can be made
// again. Where a name comes more than once, its last change alone is made:
// the files end as the changes one after the other would leave them.
// `left`: the changes not made.
ChangeResult Make(const ChangeSet& changes, ChangeSet& left) {
    left.clear();
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < changes.size(); ++i) {
        last[UpperAscii(changes[i].name)] = i;
    }
    std::vector<size_t> kept;
    for (const auto& [name, i] : last) kept.push_back(i);
    std::sort(kept.begin(), kept.end());
    std::vector<FileBatchItem> batch;
    std::vector<size_t> of;
    for (size_t i : kept) {
        const FileChange& c = changes[i];
        if (!c.bytes && !FileExists(c.name)) {
            if (!LastError()) continue;   // gone already
            return {ChangeOutcome::HalfDone, FileFault(c.name, LastError())};
        }
        FileBatchItem item{c.name, std::nullopt};
        if (c.bytes) item.bytes = std::string_view(*c.bytes);
        if (c.keep) item.keep = &*c.keep;
        batch.push_back(item);
        of.push_back(i);
    }
    ChangeFiles(batch);
    ChangeResult r;
    for (size_t k = 0; k < batch.size(); ++k) {
        if (!batch[k].error) continue;
        if (r.outcome == ChangeOutcome::Done) r = {ChangeOutcome::HalfDone, FileFault(batch[k].name, batch[k].error)};
        left.push_back(changes[of[k]]);
    }
    return r;
}

// A journal that stopped part way keeps only what is left, so that the
// next start makes no change a second time (when the journal can be
// rewritten; else it is made again).
void KeepWhatIsLeft(const ChangeSet& all, const ChangeSet& left) {
    if (left.size() < all.size() && !left.empty()) ReplaceFile(kJournalFile, JournalBytes(left));
}

// The journal renamed kSetAsideJournalFile (or copied, where the drive
// cannot rename), never acted on.
ChangeResult SetAside(const std::string& found, const std::string& bytes, bool whole) {
    const std::string what = std::string(kJournalFile) + " on the drive is no journal of boot-deck's (" + found + ")";
    int err = RenameFile(kJournalFile, kSetAsideJournalFile);
    if (err && whole && ReplaceFile(kSetAsideJournalFile, bytes) == 0) err = DeleteFile(kJournalFile) == 0 ? 0 : LastError();
    if (!err)
        return {ChangeOutcome::SetAside, what + "; it was set aside as " + kSetAsideJournalFile +
                                             " in the drive's root, never acted on (it is text: look at it with a pager)"};
    // Where it cannot be set aside (that name taken by a folder, say), it goes.
    if (DeleteFile(kJournalFile) == 0) return {ChangeOutcome::SetAside, what + "; it was removed, never acted on"};
    return {ChangeOutcome::HalfDone, what + " and can be neither set aside nor removed (" +
                                         FileFault(kJournalFile, LastError()) + ")"};
}

}  // namespace

ChangeResult ApplyChanges(const ChangeSet& changes) {
    if (std::string why = CheckAll(changes); !why.empty()) return {ChangeOutcome::NotStarted, why};
    ChangeSet left;
    if (changes.size() == 1) {
        ChangeResult r = Make(changes, left);
        if (r.outcome == ChangeOutcome::HalfDone) r.outcome = ChangeOutcome::NotStarted;
        return r;
    }
    const std::string journal = JournalBytes(changes);
    // A journal the next start would not act on is never written.
    if (ChangeSet back; !CheckJournal(journal, back).empty())
        return {ChangeOutcome::NotStarted, "a change of files boot-deck does not write: " + CheckJournal(journal, back)};
    // A batch the drive makes all or nothing by itself needs no journal.
    {
        std::vector<FileBatchItem> batch;
        for (const FileChange& c : changes)
            batch.push_back({c.name, c.bytes ? std::optional<std::string_view>(*c.bytes) : std::nullopt});
        if (ChangesGoAsOne(batch)) return Make(changes, left);
    }
    if (int err = ReplaceFile(kJournalFile, journal))
        return {ChangeOutcome::NotStarted, FileFault(kJournalFile, err)};
    ChangeResult r = Make(changes, left);
    if (r.outcome != ChangeOutcome::Done) {
        KeepWhatIsLeft(changes, left);
        return r;
    }
    if (DeleteFile(kJournalFile) != 0) return {ChangeOutcome::HalfDone, FileFault(kJournalFile, LastError())};
    return r;
}

bool ChangesPending() { return FileExists(kJournalFile) != 0; }

ChangeResult FinishPendingChanges() {
    if (!ChangesPending()) return {};
    int64_t size = 0;
    if (int err = FileSizeOf(kJournalFile, size)) return {ChangeOutcome::HalfDone, FileFault(kJournalFile, err)};
    if (size < 0 || static_cast<uint64_t>(size) > kJournalMost) return SetAside("it is larger than a journal can be", {}, false);
    std::string bytes;
    if (int err = ReadWholeFile(kJournalFile, bytes, kJournalMost + 1))
        return {ChangeOutcome::HalfDone, FileFault(kJournalFile, err)};
    ChangeSet changes;
    if (std::string found = CheckJournal(bytes, changes); !found.empty()) return SetAside(found, bytes, true);
    // Nothing is made unless all of it can be.
    if (std::string why = CheckAll(changes); !why.empty()) return {ChangeOutcome::HalfDone, why};
    ChangeSet left;
    ChangeResult r = Make(changes, left);
    if (r.outcome != ChangeOutcome::Done) {
        KeepWhatIsLeft(changes, left);
        return r;
    }
    if (DeleteFile(kJournalFile) != 0) return {ChangeOutcome::HalfDone, FileFault(kJournalFile, LastError())};
    return {};
}

bool ReadAsPendingChangesLeaveIt() {
    std::string bytes;
    ChangeSet changes;
    if (ReadWholeFile(kJournalFile, bytes, kJournalMost + 1) != 0 || bytes.size() > kJournalMost ||
        !CheckJournal(bytes, changes).empty())
        return false;
    std::map<std::string, std::optional<std::string>> files;
    for (const FileChange& c : changes) {
        files[UpperAscii(c.name)] = c.bytes;   // the last entry of a name is what it becomes
    }
    OverlayFiles(std::move(files));
    return true;
}
