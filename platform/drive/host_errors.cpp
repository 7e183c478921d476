/*
 * Folds many host errno values into a few DOS codes with a single switch. Only ENOENT has two
 * answers, chosen by folderMissing; a value without a case becomes the general failure.
 */
#include "platform/drive/host_errors.h"

#include <cerrno>

int DosErrorFromErrno(int err, bool folderMissing) {
    switch (err) {
    case 0: return 0;
    case ENOENT: return folderMissing ? dos::kPathNotFound : dos::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV: return dos::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return dos::kAccessDenied;
    case EMFILE:
    case ENFILE: return dos::kTooManyFiles;
    case EROFS: return dos::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dos::kWriteFault;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return dos::kNotReady;
    default: return dos::kGeneralFailure;
    }
}
