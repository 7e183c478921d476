/*
 * Ends the program by turning the process into a shell that runs the command in BOOTDECK_RESTART.
 * If that is unset or empty, or the shell cannot be started, it prints a notice and exits with
 * kExitRestartPending.
 */
#include "platform/restart_command.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"

void RunRestartCommand(const std::filesystem::path& startDir, std::string_view failedCopies) {
    ::sync();
    if (!failedCopies.empty())
        std::fprintf(stderr, "boot-deck: not replaced: %.*s\n", static_cast<int>(failedCopies.size()),
                     failedCopies.data());
    // A successful exec discards whatever is still in the stdio buffers, so they are emptied
    // first.
    std::fflush(stdout);
    std::fflush(stderr);
    const char* command = std::getenv("BOOTDECK_RESTART");
    if (command != nullptr && *command != '\0') {
        if (chdir(startDir.c_str()) != 0)
            std::fprintf(stderr, "boot-deck: cannot return to %s: %s\n", startDir.c_str(), std::strerror(errno));
        // The command starts with the usual dispositions of the signals
        // the program ignores.
        for (int sig : {SIGPIPE, SIGXFSZ, SIGTSTP}) signal(sig, SIG_DFL);
        // Returns only on failure, and control then falls through to the notice below.
        execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        std::fprintf(stderr, "boot-deck: cannot run the restart command: %s\n", std::strerror(errno));
    }
    std::printf("The chosen configuration is installed: restart the machine to start with it.\n");
    std::fflush(stdout);
    std::exit(kExitRestartPending);
}
