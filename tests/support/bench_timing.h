// Timing for the benchmarks: the median of a run's figures, and one
// program's run timed with its output dropped.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/seconds.h"

extern char** environ;

inline double Median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Seconds the program `args` names took, run to its end; -1 when it could
// not start.
inline double TimedRun(const std::vector<std::string>& args, char** env = environ) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const double t0 = Now();
    pid_t pid;
    const bool started = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), env) == 0;
    posix_spawn_file_actions_destroy(&fa);
    if (!started) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return Now() - t0;
}
