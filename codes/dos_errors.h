// The LastError values of DOS and device errors that the drive gives and
// the program tests for.
#pragma once

namespace dos {
constexpr int kNotReady = 2;          // device: drive not ready
constexpr int kWriteFault = 10;       // device: write fault (or disk full)
constexpr int kGeneralFailure = 12;   // device: general failure
constexpr int kWriteProtectedDisk = 255;   // a disk only read: a damaged or unchecked image
constexpr int kFileNotFound = 258;
constexpr int kPathNotFound = 259;
constexpr int kTooManyFiles = 260;
constexpr int kAccessDenied = 261;
constexpr int kInvalidHandle = 262;
constexpr int kInvalidDrive = 271;
constexpr int kWriteProtected = 275;
constexpr int kSharingViolation = 288;   // the drive is locked by another program
constexpr int kInvalidDiskChange = 290;  // the image's path names another file now
}  // namespace dos
