// The exit statuses of the program.
#pragma once

constexpr int kExitQuit = 0;
constexpr int kExitSaveFailed = 1;
constexpr int kExitBadStart = 2;
constexpr int kExitRestartPending = 3;
