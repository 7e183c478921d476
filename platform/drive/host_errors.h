// Host errno values as the drive layer's DOS error codes.
#pragma once

#include "codes/dos_errors.h"

// The LastError value for a host errno (EINTR is the caller's to retry).
// folderMissing: ENOENT because a folder on the way is missing.
int DosErrorFromErrno(int err, bool folderMissing = false);
