#pragma once

#include "Import/ImportPlanSlot.h"
#include "Timeline/VideoTimeline.h"

#include <QList>
#include <QUrl>
#include <QUuid>
#include <map>
#include <optional>
#include <vector>

// The files of one opening of the import planner, sorted into the plan's first slots: the new
// slots grouping makes of them (none when every file goes to one of the timeline's slots), then
// one slot for each of the timeline's slots, holding only the files the import adds to it.
struct ImportPlanOpening {
    std::vector<ImportPlanSlot> slotList;
    // Every new slot that grouping stacked two or more files into, with its rows in order.
    std::map<QUuid, std::vector<QUuid>> groupedSlots;

    // With a slot id that names a slot of the timeline every file becomes a version of that
    // slot, in natural order; otherwise the files are grouped into new slots. A file named as
    // a movie waits for its inspection; any other is not a video.
    static ImportPlanOpening of(const QList<QUrl>& urls, const VideoTimeline& timeline,
                                const std::optional<QUuid>& slotID);
};
