/*
 * Turns the given URLs into rows and the rows into a plan's first slots. Each URL becomes one row.
 * When the given id is found in the timeline, the rows wait until the walk over the timeline
 * reaches that slot; otherwise they are grouped into new slots, which go in ahead of the
 * timeline's own.
 */
#include "Import/ImportPlanOpening.h"

#include "Import/ImportPlanner.h"
#include "Playback/VideoFileSupport.h"

#include <algorithm>
#include <utility>

ImportPlanOpening ImportPlanOpening::of(const QList<QUrl>& urls, const VideoTimeline& timeline,
                                        const std::optional<QUuid>& slotID) {
    std::vector<ImportPlanRow> rows;
    rows.reserve(static_cast<size_t>(urls.size()));
    for (const QUrl& url : urls) {
        ImportPlanRow row;
        // A fresh id per row keeps the same URL listed twice apart as two rows.
        row.id = QUuid::createUuid();
        row.url = url;
        row.inspection = VideoFileSupport::isMovieFile(url)
                             ? ImportPlanRow::Inspection::pending()
                             : ImportPlanRow::Inspection::notAVideo();
        row.episodeNumber = ImportPlanner::episodeNumber(url.fileName());
        rows.push_back(std::move(row));
    }

    ImportPlanOpening opening;
    // An id the timeline does not hold falls back to grouping, so the files still enter the plan.
    const bool targetsSlot = slotID && timeline.index(*slotID).has_value();
    if (!targetsSlot) {
        opening.slotList = ImportPlanner::groupIntoSlots(rows);
        for (const ImportPlanSlot& slot : opening.slotList) {
            if (slot.versions.size() >= 2) {
                opening.groupedSlots.emplace(slot.id, slot.versionIDsInOrder());
            }
        }
    }
    for (size_t p = 0; p < timeline.items.size(); ++p) {
        const PictureSlot& timelineSlot = timeline.items[p];
        ImportPlanSlot slot;
        slot.id = timelineSlot.id;
        slot.kind = ImportPlanSlot::Kind::existing(timelineSlot.id);
        if (targetsSlot && timelineSlot.id == *slotID) {
            // Only the first slot with the id takes the files, so no row sits in two slots.
            slot.versions = ImportPlanner::naturallyOrdered(std::exchange(rows, {}));
        }
        // back() needs a file, so an empty slot gets a random id that names no row.
        slot.activeVersionID =
            slot.versions.empty() ? QUuid::createUuid() : slot.versions.back().id;
        slot.startTimecode = timelineSlot.startTimecode;
        // False for a slot without files.
        slot.isChecked = std::ranges::any_of(slot.versions, &ImportPlanRow::isImportable);
        slot.existingTitle = timelineSlot.title();
        slot.existingNumber = static_cast<int>(p + 1);
        slot.normalizeVersionPointers();
        opening.slotList.push_back(std::move(slot));
    }
    return opening;
}
