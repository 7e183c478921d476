// Renaming a file within its folder, on a folder drive.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/drive/drive.h"
#include "platform/drive/drive_detail.h"

int Drive::rename(std::string_view dosName, std::string_view newName) {
    if (image_) return dos::kAccessDenied;
    if (int err = beginWrite()) return err;
    if (HasWildcard(dosName) || HasWildcard(newName)) return dos::kFileNotFound;
    if (newName.empty() || newName.find_first_of("\\/:") != std::string_view::npos || newName == "." ||
        newName == "..")
        return dos::kPathNotFound;
    Entry e = find(dosName, false);
    if (e.error) return e.error;
    if (!e.exists || e.name.empty()) return dos::kFileNotFound;
    if (!S_ISREG(e.mode)) return dos::kAccessDenied;
    // The new name as it is spelled on disk, when a file of it exists.
    std::string folder;
    for (const std::string& f : e.folders) folder += "\\" + f;
    Entry to = find(folder + "\\" + std::string(newName), false);
    if (to.error) return to.error;
    if (to.exists && !S_ISREG(to.mode)) return dos::kAccessDenied;
    if (int err = hook(DriveCall::Rename)) return err;
    if (::renameat(e.dir.get(), e.name.c_str(), to.dir.get(), to.name.c_str()) != 0) return DosErrorFromErrno(errno);
    return 0;
}
