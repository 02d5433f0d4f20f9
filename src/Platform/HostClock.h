#pragma once

#include <cstdint>
#include <functional>

// The one host clock of the program: MIDI packet times, the signal tick, the
// movement detector, play starts and the playhead all read it, so their
// differences are meaningful. Monotonic, in nanoseconds since boot.
class HostClock {
public:
    using NowFunction = std::function<uint64_t()>;

    static uint64_t nowNanoseconds();
    // The same clock in seconds, for durations that are logged.
    static double nowSeconds() { return static_cast<double>(nowNanoseconds()) / 1e9; }

    // The real clock as an injectable now-function; tests pass their own.
    static NowFunction system() { return &HostClock::nowNanoseconds; }
};
