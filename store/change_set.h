// Changes of several files on the drive that happen as a whole: the new
// contents of every file are first written to a journal (B_CONFIG.JNL),
// then put in place one file after the other, then the journal goes. A run
// that ends in between leaves the journal, and the next start puts its
// files in place again before it does anything else.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct FileChange {
    std::string name;
    std::optional<std::string> bytes;   // none: the file is deleted
};
using ChangeSet = std::vector<FileChange>;

enum class ChangeOutcome {
    Done,
    NotStarted,   // refused before anything was written: `fault` says why
    HalfDone,     // stopped after the journal was written: the next start finishes it
};

struct ChangeResult {
    ChangeOutcome outcome = ChangeOutcome::Done;
    std::string fault;
};

// Checks that every file can be replaced or deleted, writes the journal and
// makes the changes. A single change is made without a journal.
ChangeResult ApplyChanges(const ChangeSet& changes);

// Finishes a change that an earlier run left half done (a journal on the
// drive): Done also when there was none; a journal that is not whole was
// never acted on and is removed.
ChangeResult FinishPendingChanges();

// A journal is on the drive.
bool ChangesPending();

// The journal's bytes for a change set, and back (false: not a whole journal).
std::string JournalBytes(const ChangeSet& changes);
bool ParseJournal(const std::string& bytes, ChangeSet& changes);

// What a failed write of `name` says: the DOS error's text, or that the
// name is a device, FIFO or socket.
std::string FileFault(const std::string& name, int err);
