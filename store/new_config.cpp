/*
 * Builds the starting text of a numbered configuration's two files and puts a new configuration on
 * the drive. Its files are written first and its catalogue record last, so that no record is made
 * for a pair that is not there. The caller has already counted the new configuration in
 * `cat.count`; each way of failing takes that count back once.
 */
#include "store/new_config.h"

#include <algorithm>
#include <utility>

#include "services/file_services.h"
#include "store/change_set.h"
#include "store/config_files.h"

namespace {

// Both files of number n exist; otherwise the one that does is deleted.
bool BothFilesSaved(int n) {
    // Both are looked at before either is deleted, so the result tells what was there on entry.
    const bool batch = FileExists(BatchFileName(n)) != 0;
    const bool driver = FileExists(DriverFileName(n)) != 0;
    if (batch && !driver) DeleteFile(BatchFileName(n));
    if (driver && !batch) DeleteFile(DriverFileName(n));
    return batch && driver;
}

void DeleteBothFiles(int n) {
    DeleteFile(BatchFileName(n));
    DeleteFile(DriverFileName(n));
}

}  // namespace

// A number that is not negative gets a blank where the minus would stand, so 7 gives " 7" and the
// heading reads "Autoexec.bat :  7 - " with two blanks.
std::string NumberText(int n) { return (n < 0 ? "" : " ") + std::to_string(n); }

std::vector<std::string> BatchTemplateHead(int n, const std::string& title) {
    return {"@ECHO OFF", "REM  Autoexec.bat : " + NumberText(n) + " - " + title, "REM " + std::string(72, '*')};
}

std::vector<std::string> DriverTemplateHead(int n, const std::string& title) {
    return {"", "REM   Config.sys : " + NumberText(n) + " - " + title};
}

LineArray TemplateLines(const std::vector<std::string>& head) {
    LineArray lines(kLineArrayLast + 1);
    std::copy(head.begin(), head.begin() + static_cast<long>(std::min(head.size(), lines.size())), lines.begin());
    return lines;
}

std::string ConfigFileBytes(const std::vector<std::string>& head, const std::vector<std::string>& body) {
    LineArray lines = TemplateLines(head);
    const size_t at = std::min(head.size(), lines.size());
    std::copy(body.begin(), body.begin() + static_cast<long>(std::min(body.size(), lines.size() - at)),
              lines.begin() + static_cast<long>(at));
    // As F1 saves them: up to one empty element after the last line in use
    // (element 0 counts as in use).
    size_t used = lines.size();
    while (used > 1 && lines[used - 1].empty()) --used;
    // A head of three lines and a body of two leave `used` at 5 and six elements kept, the last
    // one empty; a full array has no room for the extra one.
    lines.resize(std::min(used + 1, lines.size()));
    return FileBytes(lines);
}

std::string FileBytes(const std::vector<std::string>& lines) {
    return lines.empty() ? std::string("\x1A") : LineArrayText(lines, static_cast<int32_t>(lines.size()));
}

// Drops empty lines from the end, but not below `room`: of 12 lines with the last four empty, room
// 10 leaves 10 and room 5 leaves 8.
size_t CountedLines(const std::vector<std::string>& lines, size_t room) {
    size_t used = lines.size();
    while (used > room && lines[used - 1].empty()) --used;
    return used;
}

bool WriteNewConfiguration(ConfigCatalog& cat, int n, const std::string& batchBytes, const std::string& driverBytes,
                           std::string& fault) {
    // All three names are tried before anything is written, so a refusal here has no files to
    // delete and only takes the count back.
    for (const std::string& name : {BatchFileName(n), DriverFileName(n), std::string(kCatalogFile)})
        if (int err = CheckReplaceable(name)) {
            fault = FileFault(name, err);
            --cat.count;
            return false;
        }
    for (const auto& [name, bytes] : {std::pair{BatchFileName(n), &batchBytes}, std::pair{DriverFileName(n), &driverBytes}})
        if (int err = ReplaceFile(name, *bytes)) {
            fault = name + ": " + ErrorText(static_cast<int16_t>(err));
            AbandonNewConfiguration(cat, n);
            return false;
        }
    // On failure RecordNewConfiguration has already lowered the count; lowering it here too would
    // drop another configuration.
    if (RecordNewConfiguration(cat, n)) return true;
    fault = std::string("cannot write the catalogue ") + kCatalogFile;
    return false;
}

bool RecordNewConfiguration(ConfigCatalog& cat, int n) {
    if (!BothFilesSaved(n)) {
        --cat.count;
        return false;
    }
    if (!AppendConfigRecord(cat)) {
        // The record could not be written (AppendConfigRecord has beeped):
        // the files must not stay behind without it.
        AbandonNewConfiguration(cat, n);
        return false;
    }
    return true;
}

// Call it once for a failed configuration, since each call lowers the count; it may run when only
// one file, or neither, was written.
void AbandonNewConfiguration(ConfigCatalog& cat, int n) {
    DeleteBothFiles(n);
    --cat.count;
}
