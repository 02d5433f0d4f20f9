#include "Timeline/TimelineResolver.h"

#include "Timecode/SMPTETimecode.h"

#include <algorithm>

ResolvedTimeline TimelineResolver::resolve(const VideoTimeline& timeline) {
    const FrameRate& rate = timeline.frameRate;
    std::vector<TimelinePlacement> placements;
    QHash<QUuid, TimelineItemDiagnostics> diagnostics;
    diagnostics.reserve(static_cast<qsizetype>(timeline.items.size()));

    for (size_t i = 0; i < timeline.items.size(); ++i) {
        const PictureSlot& slot = timeline.items[i];
        TimelineItemDiagnostics entry;
        entry.isDisabled = !slot.isEnabled;
        const PictureVersion* active = slot.activeVersion();
        const MediaInfo* media =
            active != nullptr && active->mediaInfo ? &*active->mediaInfo : nullptr;
        entry.isUnavailable = media == nullptr;
        // Parsed exactly as stored: a start with a stray blank is not a start.
        const auto start = SMPTETimecode::parse(slot.startTimecode, rate);
        entry.hasInvalidStartTimecode = !start.has_value();
        if (media != nullptr) {
            if (!(media->frameRate == rate)) {
                entry.mismatchedFrameRate = media->frameRate;
            }
            entry.isVariableFrameRate =
                media->timingReliability == MediaInfo::TimingReliability::variableFrameRate;
        }
        if (slot.isEnabled && media != nullptr && start) {
            // Whole timeline frames covering the movie, whatever the movie's own rate.
            const int64_t span = rate.frameCount(media->duration);
            if (span >= 1) {
                placements.push_back({slot.id, static_cast<int64_t>(i), start->absoluteFrames(),
                                      span, media->frameRate});
            }
        }
        diagnostics.insert(slot.id, std::move(entry));
    }

    std::stable_sort(placements.begin(), placements.end(),
                     [](const TimelinePlacement& a, const TimelinePlacement& b) {
                         if (a.startFrame != b.startFrame) {
                             return a.startFrame < b.startFrame;
                         }
                         return a.itemIndex < b.itemIndex;
                     });

    // Sorted by start, a placement overlaps exactly the later-sorted ones that start before
    // it ends (each covers at least one frame), and the scan stops at the first that does
    // not. Each pair is found once and recorded on both sides.
    bool anyOverlap = false;
    for (size_t a = 0; a < placements.size(); ++a) {
        const int64_t end = placements[a].endFrameExclusive();
        for (size_t b = a + 1; b < placements.size() && placements[b].startFrame < end; ++b) {
            diagnostics[placements[a].id].overlappingItemIDs.push_back(placements[b].id);
            diagnostics[placements[b].id].overlappingItemIDs.push_back(placements[a].id);
            anyOverlap = true;
        }
    }

    if (anyOverlap) {
        // Each list in the timeline's list order, each slot once.
        QHash<QUuid, size_t> listPosition;
        listPosition.reserve(static_cast<qsizetype>(timeline.items.size()));
        for (size_t i = 0; i < timeline.items.size(); ++i) {
            if (!listPosition.contains(timeline.items[i].id)) {
                listPosition.insert(timeline.items[i].id, i);
            }
        }
        for (auto& entry : diagnostics) {
            auto& ids = entry.overlappingItemIDs;
            if (ids.size() < 2) {
                continue;
            }
            std::sort(ids.begin(), ids.end(), [&](const QUuid& x, const QUuid& y) {
                return listPosition.value(x) < listPosition.value(y);
            });
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        }
    }

    return ResolvedTimeline(rate, std::move(placements), std::move(diagnostics));
}
