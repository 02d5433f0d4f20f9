#pragma once

#include "Timeline/VideoTimeline.h"

#include <QUuid>
#include <cstdint>
#include <map>
#include <vector>

// What an applied plan hands to the timeline's owner in one step.
struct ImportPlanApplication {
    // The host's timeline as it was at the apply, with versions added to its slots and the new
    // slots after all of them, in plan order.
    VideoTimeline timeline;
    // Every version the import added, in plan order.
    std::vector<QUuid> addedVersionIDs;
    // A version keeps its planned file's id, so every key maps to itself.
    std::map<QUuid, QUuid> versionIDsByRowID;
    int64_t newSlotCount = 0;
    // Versions added to slots the timeline already had; new slots' versions are not counted.
    int64_t newVersionCount = 0;

    bool operator==(const ImportPlanApplication&) const = default;
};
