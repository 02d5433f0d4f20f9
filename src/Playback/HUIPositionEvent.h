#pragma once

#include "Timecode/SMPTETimecode.h"

#include <cstdint>

// One DAW position: the time display's timecode at the timeline's rate, and the
// host time (HostClock nanoseconds) at which the MIDI packet carrying it arrived.
struct HUIPositionEvent {
    SMPTETimecode timecode;
    uint64_t hostTimeNanoseconds = 0;

    bool operator==(const HUIPositionEvent&) const = default;
};
