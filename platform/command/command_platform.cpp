/*
 * Gives a command the drive, a clock and its ways to end, without a terminal. Opening first builds
 * the object, then locks the drive, and installs the signal handlers only once the lock is held.
 * All timing is counted from the moment of construction, and the BIOS ticks are derived from that
 * same clock.
 */
#include "platform/command/command_platform.h"

#include "platform/drive/fat_image.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <time.h>

#include "platform/restart_command.h"

namespace {

// About 18.2 ticks per second, the rate of the PC's BIOS timer.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// This clock does not jump when the system time is set.
double Monotonic() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void OnEndingSignal(int sig) {
    RemovePendingTempFiles();
    // With the default action restored, the raised signal ends the process once the handler
    // returns, and the parent sees which signal it was.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

std::unique_ptr<CommandPlatform> CommandPlatform::open(const std::filesystem::path& root,
                                                       const std::filesystem::path& startDir, DriveLock lock,
                                                       std::string& error) {
    return open(root, startDir, lock, error, nullptr);
}

std::unique_ptr<CommandPlatform> CommandPlatform::open(const std::filesystem::path& root,
                                                       const std::filesystem::path& startDir, DriveLock lock,
                                                       std::string& error, std::unique_ptr<FatImage> image) {
    std::unique_ptr<CommandPlatform> platform(new CommandPlatform(root, startDir, std::move(image)));
    if (int err = platform->drive_.lock(lock)) {
        error = err == dos::kSharingViolation
                    ? "the drive is in use by another boot-deck (" + root.string() + ")"
                    : "cannot use the drive folder (" + root.string() + ")";
        return nullptr;
    }
    struct sigaction sa {};
    sa.sa_handler = OnEndingSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE})
        sigaction(sig, &sa, nullptr);
    // Ignored, the signal gives way to a failed write with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    return platform;
}

CommandPlatform::CommandPlatform(const std::filesystem::path& root, const std::filesystem::path& startDir,
                                 std::unique_ptr<FatImage> image)
    : drive_(root, std::move(image), false), startDir_(startDir), video_(80 * 25 * 2, 0), startTime_(Monotonic()) {}

double CommandPlatform::clockSeconds() { return Monotonic() - startTime_; }

uint32_t CommandPlatform::biosTicks() {
    // Going through 64 bits lets a large count wrap around; converting an out-of-range double
    // directly is undefined.
    return static_cast<uint32_t>(static_cast<uint64_t>(clockSeconds() * kTicksPerSecond));
}

// Sleeps to the start of the next tick: at 1.00 s the count is 18, so it waits until tick 19, at
// about 1.04 s.
void CommandPlatform::waitTickChange() { sleepUntil((biosTicks() + 1) / kTicksPerSecond); }

void CommandPlatform::sleepUntil(double seconds) {
    // A signal can cut nanosleep short, so the remaining time is worked out again. A moment
    // already past returns at once.
    for (double left = seconds - clockSeconds(); left > 0; left = seconds - clockSeconds()) {
        timespec ts{static_cast<time_t>(left), static_cast<long>((left - static_cast<time_t>(left)) * 1e9)};
        nanosleep(&ts, nullptr);
    }
}

void CommandPlatform::restart(std::string_view failedCopies) { RunRestartCommand(startDir_, failedCopies); }

void CommandPlatform::endProgram(int status, std::string_view message) {
    // The length is passed along because a string_view need not end in a null byte.
    if (!message.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stdout);
    std::exit(status);
}
