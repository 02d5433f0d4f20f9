/*
 * Folds monotonic seconds and nanoseconds into one count: 2 s and 5 ns give 2,000,000,005.
 */
#include "Platform/HostClock.h"

#include <ctime>

uint64_t HostClock::nowNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}
