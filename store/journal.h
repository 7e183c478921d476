// The journal of a change of several files: its bytes, and the check a
// journal found on a drive passes before any of it is acted on. A drive may
// come from anyone, so a journal names only files the program itself
// writes, in the drive's root, with sizes it could have written.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "store/change_set.h"

// The most bytes one file of a journal holds, and a whole journal: the
// catalogue and 51 pairs of such files, with room for their lines.
constexpr size_t kJournalFileMost = size_t{1} << 20;
constexpr size_t kJournalMost = 103 * kJournalFileMost;

std::string JournalBytes(const ChangeSet& changes);

// Reads a journal's bytes into `changes`: empty when it is whole and
// names only the program's own files (a name may come again: its last
// entry is what the file becomes); else what is wrong with it (and
// `changes` is empty). `shellBatches`: root batch files that the drive's
// own start-up files name, which it may name too.
std::string ReadJournal(std::string_view bytes, ChangeSet& changes, const std::set<std::string>& shellBatches = {});

// The root batch files (upper case) that the SHELL lines of a start-up
// file's bytes name (/P=NAME.BAT), into `names`.
void ShellBatchFiles(std::string_view bytes, std::set<std::string>& names);
