#pragma once

#include "Waveform/WaveformModels.h"

#include <QUuid>
#include <cstdint>
#include <memory>
#include <vector>

// One slot's movie placed on the picture timeline, in timeline seconds, with the analysis of its
// audio once there is one. It covers [startSeconds, startSeconds + durationSeconds).
struct WaveformTimelineSegment {
    QUuid itemID;
    double startSeconds = 0;
    double durationSeconds = 0;
    // Shared with the controller and the views: an analysis is never changed once made.
    std::shared_ptr<const WaveformAnalysisData> analysis;

    // The analyses compare by value, not by which copy is held.
    bool operator==(const WaveformTimelineSegment& other) const;
};

// Which analysis is drawn where on the picture timeline. Segments may overlap and leave gaps;
// they are kept in ascending start order and never merged or clipped.
class WaveformTimelineMap {
public:
    WaveformTimelineMap() = default;
    // Sorted by start; segments with equal starts keep the order they were given in.
    explicit WaveformTimelineMap(std::vector<WaveformTimelineSegment> segments);

    static const WaveformTimelineMap& empty();

    const std::vector<WaveformTimelineSegment>& segments() const { return m_segments; }

    // The end of the latest-ending segment; 0 without segments.
    double endSeconds() const;
    // Changes with anything that changes the drawing (a segment's place, length, item, or
    // analysis identity), so that tiles drawn for an older map are never reused. Stable within
    // one run of the program only: never store it.
    int64_t renderIdentity() const;
    // The segment starts and ends in [from, to), each once, ascending.
    std::vector<double> boundaries(double from, double to) const;

    bool operator==(const WaveformTimelineMap&) const = default;

private:
    std::vector<WaveformTimelineSegment> m_segments;
};
