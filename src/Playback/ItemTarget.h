#pragma once

#include "Platform/MediaTime.h"

#include <QUuid>
#include <cstdint>

// Where one DAW position lands inside an item: the item, the time and frame of its movie
// there, and the timeline frame the DAW reported. The four travel together from the
// resolution of a position to the seek, play start, drift measurement or stop it leads to,
// as one value, so that a movie frame and a timeline frame cannot trade places.
struct ItemTarget {
    QUuid itemID;
    // The time since the item's start, counted in timeline frames.
    MediaTime localTime;
    // The frame of the item's movie at the movie's own rate.
    int64_t localFrame = 0;
    int64_t timelineFrame = 0;

    bool operator==(const ItemTarget&) const = default;
};
