#pragma once

#include "Platform/MediaTime.h"

#include <cstdint>

// The mapping of a timed start: item time `itemTime` falls on host time
// `hostTimeNanoseconds`, and item time then moves `rate` times as fast as the host
// clock. Before the anchor's host time the item time stays at the anchor.
struct PlaybackAnchor {
    MediaTime itemTime;
    uint64_t hostTimeNanoseconds = 0;
    double rate = 1.0;

    // The elapsed host nanoseconds (times the rate, rounded) added to the anchor time:
    // exact when the anchor's timescale and nanoseconds share a 32-bit timescale (25,
    // 50, 1000 …), otherwise rounded to the nanosecond.
    MediaTime itemTimeAt(uint64_t hostTimeNanoseconds) const;
    // The host time at which the item time reaches `time`; the anchor's own host time
    // for times at or before the anchor or for a rate that is not positive.
    uint64_t hostTimeFor(MediaTime time) const;

    bool operator==(const PlaybackAnchor&) const = default;
};
