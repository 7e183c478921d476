/*
 * Parses the one-line record and works out what it must say after a renumbering, handing the new
 * bytes back as a FileChange instead of writing them itself.
 */
#include "store/select_record.h"

#include <algorithm>
#include <cctype>

#include "codes/dos_errors.h"
#include "services/file_services.h"
#include "store/config_files.h"

namespace {

constexpr const char* kRemoved = "removed";

}  // namespace

std::string PreviousRecordBytes(int n) { return std::to_string(n) + "\r\n"; }

PreviousRecord ReadPreviousRecord() {
    PreviousRecord record;
    std::string bytes;
    const int err = ReadWholeFile(kPreviousFile, bytes, 64);
    if (err == dos::kFileNotFound) return record;
    record.exists = true;
    if (err) {
        record.error = err;
        return record;
    }
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == '\x1A'))
        bytes.pop_back();
    // At most four digits keep std::stoi from overflowing; an empty, longer or mixed text leaves
    // number unset, though the record still counts as existing.
    const bool digits = !bytes.empty() && bytes.size() <= 4 &&
                        std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return std::isdigit(c); });
    if (digits) record.number = std::stoi(bytes);
    record.removed = bytes == kRemoved;
    return record;
}

bool RenumberedPreviousRecord(const std::vector<int>& order, std::optional<FileChange>& change, int& err) {
    change.reset();
    err = 0;
    const PreviousRecord record = ReadPreviousRecord();
    if (record.error) {
        err = record.error;
        return false;
    }
    // 0 names no configuration, so no renumbering touches it; a record without a number stays too.
    if (!record.number || *record.number == 0) return true;
    const auto at = std::find(order.begin(), order.end(), *record.number);
    if (at == order.end()) {
        change = FileChange{kPreviousFile, std::string(kRemoved) + "\r\n"};
        return true;
    }
    // order counts from 0, configurations from 1: with order {3, 1, 2}, a record of 3 is found at
    // index 0 and becomes 1.
    const int now = static_cast<int>(at - order.begin()) + 1;
    if (now != *record.number) change = FileChange{kPreviousFile, PreviousRecordBytes(now)};
    return true;
}
