// The restart after a Select, on the host.
#pragma once

#include <filesystem>
#include <string_view>

// Flushes the files to disk, names the root files not replaced
// (failedCopies, empty: none) on stderr, then runs BOOTDECK_RESTART through
// /bin/sh in startDir; without it (or if it cannot run) says that the
// machine must be restarted and exits with status 3.
[[noreturn]] void RunRestartCommand(const std::filesystem::path& startDir, std::string_view failedCopies);
