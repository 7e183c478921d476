// Seconds on the steady clock, for deadlines and durations in tests.
#pragma once

#include <chrono>

inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
