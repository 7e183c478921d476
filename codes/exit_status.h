// The exit statuses of the program.
#pragma once

constexpr int kExitQuit = 0;
constexpr int kExitSaveFailed = 1;
// A command refused what it was asked, with the reason on standard error;
// nothing changed. diff: the files differ.
constexpr int kExitRefused = 1;
constexpr int kExitBadStart = 2;
// diff: the files could not be compared.
constexpr int kExitDiffTrouble = 2;
// check: a fault would keep the configuration from booting as meant.
constexpr int kExitCheckFound = 1;
// check: the check could not be made (no such configuration, a file that
// cannot be read), as diff.
constexpr int kExitCheckTrouble = 2;
// fsck: the image's file system is damaged (or was not repaired whole).
constexpr int kExitFsckDamaged = 1;
// fsck: it could not be checked (a folder drive, no fsck.fat).
constexpr int kExitFsckNotChecked = 2;
constexpr int kExitRestartPending = 3;
// A change of several files stopped half way; the next start finishes it.
constexpr int kExitChangePending = 5;
