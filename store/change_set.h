// Changes of several files on the drive that happen as a whole: the new
// contents of every file are first written to a journal (B_CONFIG.JNL),
// then put in place, then the journal goes. A run that ends in between
// leaves the journal, and the next start puts its files in place again
// before it does anything else. A journal found on the drive is checked
// whole first (journal.h): one that fails is set aside, never acted on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services/file_services.h"

struct FileChange {
    std::string name;
    std::optional<std::string> bytes;   // none: the file is deleted
    std::optional<FileKeep> keep = std::nullopt;   // the time and bits the file gets, as a copy's
};
using ChangeSet = std::vector<FileChange>;

enum class ChangeOutcome {
    Done,
    NotStarted,   // refused before anything was written: `fault` says why
    HalfDone,     // stopped after the journal was written: the next start finishes it
    SetAside,     // the journal on the drive failed its check: `fault` says what was found
};

struct ChangeResult {
    ChangeOutcome outcome = ChangeOutcome::Done;
    std::string fault;
};

// Checks that every file can be replaced or deleted, writes the journal and
// makes the changes. A single change, and a batch the drive makes all or
// nothing by itself (ChangesGoAsOne), are made without a journal.
ChangeResult ApplyChanges(const ChangeSet& changes);

// Finishes a change that an earlier run left half done (a journal on the
// drive): Done also when there was none. A journal that fails its check is
// renamed kSetAsideJournalFile (SetAside). One that cannot be finished now
// is HalfDone and keeps only the entries not yet made.
ChangeResult FinishPendingChanges();

// Reads of the files a journal on the drive names (one that passes its
// check) see them as it will leave them, for a command that only reads
// beside a journal it cannot finish now. False when there is no such
// journal.
bool ReadAsPendingChangesLeaveIt();

// A journal is on the drive.
bool ChangesPending();

// What a failed write of `name` says: the DOS error's text, or that the
// name is a device, FIFO or socket.
std::string FileFault(const std::string& name, int err);
