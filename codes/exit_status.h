// The exit statuses of the program.
#pragma once

constexpr int kExitQuit = 0;
constexpr int kExitSaveFailed = 1;
constexpr int kExitBadStart = 2;
constexpr int kExitRestartPending = 3;
// select: the second root file could not be replaced and the first could
// not be put back either, so the root pair is mixed.
constexpr int kExitRootPairMixed = 4;
// A change of several files stopped half way; the next start finishes it.
constexpr int kExitChangePending = 5;
