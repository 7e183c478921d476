// The record that `select --previous` reads: the number of the configuration
// the root pair was before the last select of the command line, as a line of
// text in kPreviousFile ("0" when it was none, "removed" once that
// configuration went). Written with the install that changes it, renumbered
// by the changes that renumber configurations.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/change_set.h"

// The record's bytes for configuration n (0: the root pair was none).
std::string PreviousRecordBytes(int n);

struct PreviousRecord {
    bool exists = false;
    int error = 0;               // the DOS error of reading it
    std::optional<int> number;   // none: the record names no number
    bool removed = false;        // the configuration it named was removed
};
PreviousRecord ReadPreviousRecord();

// The record's change when configurations are renumbered: new number p holds
// old configuration order[p - 1]; a number not in `order` was removed. None
// when there is no record or it stays as it is; false with the DOS error in
// `err` when it cannot be read.
bool RenumberedPreviousRecord(const std::vector<int>& order, std::optional<FileChange>& change, int& err);
