#pragma once

#include "Platform/MediaTime.h"

#include <QUuid>
#include <cstdint>

// What lies at one timeline frame.
struct TimelineResolution {
    enum class Kind {
        // The frame lies in the placement of slot id.
        item,
        // Between placements.
        gap,
        // Before the first placement's start.
        beforeFirst,
        // At or after the end of the last-ending placement.
        afterLast,
        // No placements (or a timecode at another rate was asked about).
        empty
    };

    Kind kind = Kind::empty;
    // For item only: the slot, the time since its start counted in timeline frames, and the
    // frame of its movie at the movie's own rate.
    QUuid id;
    MediaTime localTime;
    int64_t localFrame = 0;

    static TimelineResolution item(const QUuid& id, MediaTime localTime, int64_t localFrame) {
        return {Kind::item, id, localTime, localFrame};
    }
    static TimelineResolution of(Kind kind) { return {kind, {}, {}, 0}; }

    bool operator==(const TimelineResolution&) const = default;
};
