#pragma once

#include "Diagnostics/WaveformStutterProbeFlags.h"

#include <cstdint>

// What one piece of the waveform band's work cost, step by step, and what it changed. The
// band fills it while it works and passes it with its report.
struct WaveformStutterProbeWorkTiming {
    uint64_t geometryNanos = 0;
    uint64_t ensureTilesNanos = 0;
    uint64_t keyBuildNanos = 0;
    uint64_t pruneNanos = 0;
    uint64_t installNanos = 0;
    uint64_t positionNanos = 0;
    uint64_t commitNanos = 0;
    WaveformStutterProbeFlags flags;
    // The visible range of tile indices.
    int64_t tileFirst = 0;
    int64_t tileLast = 0;
    // Tile layers installed and removed; the per-second totals are 32-bit counts.
    int32_t installs = 0;
    int32_t removes = 0;

    bool operator==(const WaveformStutterProbeWorkTiming&) const = default;
};
