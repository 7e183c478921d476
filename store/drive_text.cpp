/*
 * Reads one drive file whole and splits it into lines, taking a missing file as success without
 * lines.
 */
#include "store/drive_text.h"

#include "codes/dos_errors.h"
#include "services/file_services.h"

bool ReadDriveText(const std::string& name, LineRule rule, std::vector<std::string>& lines, bool& missing,
                   std::string& error, std::string* bytesRead) {
    lines.clear();
    std::string own;
    std::string& bytes = bytesRead ? *bytesRead : own;
    bytes.clear();
    // Asks for one byte past the limit, so that a file too large shows by its size and is not
    // taken for one that just fits.
    const int err = ReadWholeFile(name, bytes, kDriveTextLimit + 1);
    missing = err == dos::kFileNotFound;
    if (missing) return true;
    if (err) {
        error = DiskSpelling(name) + ": " + ErrorText(static_cast<int16_t>(err));
        return false;
    }
    if (bytes.size() > kDriveTextLimit) {
        error = DiskSpelling(name) + ": larger than " + std::to_string(kDriveTextLimit) + " bytes";
        return false;
    }
    lines = SplitLines(bytes, rule);
    return true;
}
