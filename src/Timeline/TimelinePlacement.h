#pragma once

#include "Timecode/FrameRate.h"

#include <QUuid>
#include <cstdint>

// One slot that can play, measured in frames of the timeline's rate. It covers the half-open
// range [startFrame, startFrame + frameSpan).
struct TimelinePlacement {
    QUuid id;
    // The slot's position in the timeline's list; the lower one plays where slots overlap.
    int64_t itemIndex = 0;
    int64_t startFrame = 0;
    // At least 1.
    int64_t frameSpan = 1;
    // The rate of the slot's movie.
    FrameRate itemFrameRate;

    int64_t endFrameExclusive() const;

    bool operator==(const TimelinePlacement&) const = default;
};
