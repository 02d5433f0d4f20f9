/*
 * Holds the timeline's segments sorted by start and derives everything else from them on request:
 * the end, the edges inside a span and an identity for the content. The constructor sorts once,
 * and the other methods here only read.
 */
#include "Waveform/WaveformTimelineMap.h"

#include "Platform/HashCombine.h"

#include <algorithm>
#include <random>

namespace {

// Chosen once per process, so that identities are never mistaken for stored values.
size_t processSeed() {
    static const size_t seed = [] {
        std::random_device device;
        // Two draws fill the upper and lower halves of a 64-bit seed.
        return (static_cast<size_t>(device()) << 32) ^ static_cast<size_t>(device());
    }();
    return seed;
}

} // namespace

bool WaveformTimelineSegment::operator==(const WaveformTimelineSegment& other) const {
    if (itemID != other.itemID || startSeconds != other.startSeconds ||
        durationSeconds != other.durationSeconds) {
        return false;
    }
    // Two missing analyses are equal, and one missing makes the segments differ; past this point
    // both can be dereferenced.
    if (!analysis || !other.analysis) {
        return !analysis && !other.analysis;
    }
    // The pointers are compared first, so a shared analysis skips the comparison of all its
    // samples.
    return analysis == other.analysis || *analysis == *other.analysis;
}

WaveformTimelineMap::WaveformTimelineMap(std::vector<WaveformTimelineSegment> segments)
    : m_segments(std::move(segments)) {
    // Stable, so segments with the same start keep the order they were given in, which also
    // decides the identity.
    std::stable_sort(m_segments.begin(), m_segments.end(),
                     [](const WaveformTimelineSegment& a, const WaveformTimelineSegment& b) {
                         return a.startSeconds < b.startSeconds;
                     });
}

const WaveformTimelineMap& WaveformTimelineMap::empty() {
    static const WaveformTimelineMap map;
    return map;
}

double WaveformTimelineMap::endSeconds() const {
    if (m_segments.empty()) {
        return 0;
    }
    double end = m_segments.front().startSeconds + m_segments.front().durationSeconds;
    // Every segment is checked because an early long one can outlast the last to start: 0 ... 10
    // and 2 ... 5 end at 10.
    for (const auto& segment : m_segments) {
        const double segmentEnd = segment.startSeconds + segment.durationSeconds;
        if (segmentEnd > end) {
            end = segmentEnd;
        }
    }
    return end;
}

int64_t WaveformTimelineMap::renderIdentity() const {
    size_t hash = processSeed();
    for (const auto& segment : m_segments) {
        HashCombine::add(hash, qHash(segment.itemID));
        HashCombine::add(hash, segment.startSeconds);
        // Adding zero turns a negative zero into a positive one; both draw the same.
        HashCombine::add(hash, segment.durationSeconds + 0.0);
        HashCombine::add(hash, segment.analysis != nullptr);
        if (segment.analysis) {
            // The analysis's own identity stands in for its samples, so a finished re-analysis
            // changes the result without hashing the data.
            HashCombine::add(hash, qHash(segment.analysis->renderIdentity));
        }
    }
    return static_cast<int64_t>(hash);
}

std::vector<double> WaveformTimelineMap::boundaries(double from, double to) const {
    std::vector<double> result;
    const auto addIfInside = [&](double value) {
        // Adjoining segments share an edge, which is kept once if the values are exactly equal: 0
        // ... 4 and 4 ... 6, asked for 0 to 6, give 0 and 4.
        if (from <= value && value < to &&
            std::find(result.begin(), result.end(), value) == result.end()) {
            result.push_back(value);
        }
    };
    for (const auto& segment : m_segments) {
        addIfInside(segment.startSeconds);
        addIfInside(segment.startSeconds + segment.durationSeconds);
    }
    std::sort(result.begin(), result.end());
    return result;
}
