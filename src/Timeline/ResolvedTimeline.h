#pragma once

#include "Timecode/FrameRate.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/TimelineItemDiagnostics.h"
#include "Timeline/TimelinePlacement.h"
#include "Timeline/TimelineResolution.h"

#include <QHash>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

// The timeline resolved into placements sorted by start (then list position), with the
// diagnostics of every slot. It answers, for any timeline frame, what plays there; that
// question comes for every DAW frame, so it never scans all placements.
class ResolvedTimeline {
public:
    // The placements must already be sorted by start, then by item index.
    ResolvedTimeline(FrameRate frameRate, std::vector<TimelinePlacement> placements,
                     QHash<QUuid, TimelineItemDiagnostics> diagnostics);

    // At 25 fps with nothing placed: what stands before any timeline was resolved.
    static ResolvedTimeline empty();

    const FrameRate& frameRate() const { return m_frameRate; }
    const std::vector<TimelinePlacement>& placements() const { return m_placements; }
    const QHash<QUuid, TimelineItemDiagnostics>& diagnosticsByID() const { return m_diagnostics; }
    // The largest span; 0 without placements.
    int64_t maximumSpan() const { return m_maximumSpan; }
    // The smallest start; 0 without placements.
    int64_t firstStartFrame() const { return m_firstStartFrame; }
    // The largest end; 0 without placements.
    int64_t lastEndFrameExclusive() const { return m_lastEndFrameExclusive; }

    // Where placements overlap, the slot earlier in the timeline's list wins.
    TimelineResolution resolve(int64_t timelineFrame) const;
    // Empty when the timecode is at another rate than the timeline's.
    TimelineResolution resolve(const SMPTETimecode& timecode) const;
    // The frame of the placement's movie, at the movie's own rate, shown at a timeline frame.
    int64_t localFrame(const TimelinePlacement& in, int64_t timelineFrame) const;
    // Among equal starts, the one earliest in the list.
    std::optional<TimelinePlacement> firstPlacement(int64_t startingAtOrAfter) const;
    // The next placement in sorted order.
    std::optional<TimelinePlacement> placementAfter(const QUuid& id) const;
    bool hasOverlap() const { return m_hasOverlap; }
    // The empty diagnostics for an id that is not in the timeline.
    TimelineItemDiagnostics diagnostics(const QUuid& of) const;

    bool operator==(const ResolvedTimeline&) const = default;

private:
    FrameRate m_frameRate;
    std::vector<TimelinePlacement> m_placements;
    QHash<QUuid, TimelineItemDiagnostics> m_diagnostics;
    int64_t m_maximumSpan = 0;
    int64_t m_firstStartFrame = 0;
    int64_t m_lastEndFrameExclusive = 0;
    bool m_hasOverlap = false;
};
