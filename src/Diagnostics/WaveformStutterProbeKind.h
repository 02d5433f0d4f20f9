#pragma once

#include <cstdint>

// The kinds of line in the waveform stutter log.
enum class WaveformStutterProbeKind : uint8_t {
    session,
    second,
    slowWork,
    lateTick,
    trace,
};
