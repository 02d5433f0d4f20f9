#pragma once

#include "Timecode/FrameRate.h"

#include <QUuid>
#include <optional>
#include <vector>

// What is wrong with or notable about one slot of the timeline.
struct TimelineItemDiagnostics {
    // No active version, or it has not been (or could not be) inspected.
    bool isUnavailable = false;
    // The start text does not parse at the timeline's rate.
    bool hasInvalidStartTimecode = false;
    bool isDisabled = false;
    // The movie's rate when it differs from the timeline's.
    std::optional<FrameRate> mismatchedFrameRate;
    bool isVariableFrameRate = false;
    // The other placed slots whose ranges overlap this one, in the timeline's list order.
    std::vector<QUuid> overlappingItemIDs;

    bool operator==(const TimelineItemDiagnostics&) const = default;
};
