/*
 * Answers which placement covers a timeline frame, with a binary search on the start frames and
 * then a short walk back. The constructor derives the largest span, the outer bounds and the
 * overlap flag once; resolve uses the bounds to answer early and the span to end its walk, so its
 * result depends on the sorted order the caller supplies. The winner's elapsed timeline frames
 * then become a media time and, through localFrame, a frame of its movie.
 */
#include "Timeline/ResolvedTimeline.h"

#include <algorithm>
#include <limits>

namespace {

// d × a, saturated to the 64-bit range: only a damaged span gets near it.
int64_t saturatingMultiply(int64_t d, int64_t a) {
    int64_t product = 0;
    // An overflowing product is never zero, so the signs of the factors alone tell which limit it
    // passed.
    if (__builtin_mul_overflow(d, a, &product)) {
        return (d < 0) != (a < 0) ? std::numeric_limits<int64_t>::min()
                                  : std::numeric_limits<int64_t>::max();
    }
    return product;
}

} // namespace

ResolvedTimeline::ResolvedTimeline(FrameRate frameRate, std::vector<TimelinePlacement> placements,
                                   QHash<QUuid, TimelineItemDiagnostics> diagnostics)
    : m_frameRate(frameRate)
    , m_placements(std::move(placements))
    , m_diagnostics(std::move(diagnostics)) {
    if (!m_placements.empty()) {
        // The sort order makes the front start the smallest. Ends are not sorted, so they need the
        // loop: with [0, 100) and [10, 15) the last end is 100, not 15.
        m_firstStartFrame = m_placements.front().startFrame;
        m_lastEndFrameExclusive = std::numeric_limits<int64_t>::min();
        for (const auto& placement : m_placements) {
            m_maximumSpan = std::max(m_maximumSpan, placement.frameSpan);
            m_lastEndFrameExclusive =
                std::max(m_lastEndFrameExclusive, placement.endFrameExclusive());
        }
    }
    // Taken from the diagnostics, not from the placements: the caller has to have recorded the
    // overlaps there.
    m_hasOverlap = std::any_of(
        m_diagnostics.cbegin(), m_diagnostics.cend(),
        [](const TimelineItemDiagnostics& entry) { return !entry.overlappingItemIDs.empty(); });
}

ResolvedTimeline ResolvedTimeline::empty() {
    return ResolvedTimeline(FrameRate::fps25(), {}, {});
}

TimelineResolution ResolvedTimeline::resolve(int64_t timelineFrame) const {
    using Kind = TimelineResolution::Kind;
    const int64_t f = timelineFrame;
    if (m_placements.empty()) {
        return TimelineResolution::of(Kind::empty);
    }
    if (f < m_firstStartFrame) {
        return TimelineResolution::of(Kind::beforeFirst);
    }
    if (f >= m_lastEndFrameExclusive) {
        return TimelineResolution::of(Kind::afterLast);
    }

    // The last placement starting at or before f.
    const auto after = std::upper_bound(m_placements.begin(), m_placements.end(), f,
                                        [](int64_t frame, const TimelinePlacement& placement) {
                                            return frame < placement.startFrame;
                                        });
    if (after == m_placements.begin()) {
        return TimelineResolution::of(Kind::gap);
    }

    // Walk back while a placement can still reach f: one that starts maximumSpan or more
    // frames before f ends at or before it, and so does every placement before it.
    const __int128 reachLimit = static_cast<__int128>(f) - m_maximumSpan;
    const TimelinePlacement* winner = nullptr;
    for (auto position = after; position != m_placements.begin();) {
        --position;
        // With a largest span of 100 and f = 250 the limit is 150: a placement starting at 150
        // ends at 250 at the latest, which is exclusive. The limit is 128 bits wide because the
        // subtraction could pass the 64-bit minimum.
        if (position->startFrame <= reachLimit) {
            break;
        }
        // A hit does not end the walk, since a placement that starts earlier may stand earlier in
        // the list. If item 1 starts at 100 and item 0 covers [50, 150), frame 120 belongs to item
        // 0.
        if (f < position->endFrameExclusive() &&
            (winner == nullptr || position->itemIndex < winner->itemIndex)) {
            winner = &*position;
        }
    }
    if (winner == nullptr) {
        return TimelineResolution::of(Kind::gap);
    }
    // A frame lasts denominator / numerator seconds: at 30000/1001, 30 frames give 30030/30000,
    // which is 1.001 s.
    const int64_t sinceStart = f - winner->startFrame;
    const MediaTime localTime(saturatingMultiply(sinceStart, m_frameRate.denominator),
                              m_frameRate.numerator);
    return TimelineResolution::item(winner->id, localTime, localFrame(*winner, f));
}

TimelineResolution ResolvedTimeline::resolve(const SMPTETimecode& timecode) const {
    // Frame numbers of different rates stand for different times, so the rates are compared before
    // the timecode is reduced to a number.
    if (!(timecode.frameRate == m_frameRate)) {
        return TimelineResolution::of(TimelineResolution::Kind::empty);
    }
    return resolve(timecode.absoluteFrames());
}

int64_t ResolvedTimeline::localFrame(const TimelinePlacement& in, int64_t timelineFrame) const {
    const int64_t sinceStart = timelineFrame - in.startFrame;
    if (in.itemFrameRate == m_frameRate) {
        return sinceStart;
    }
    int64_t timeValue = 0;
    // The elapsed time is floored to the movie's frames: 10 frames at 25 fps are 0.4 s, which is
    // 9.6 frames at 24 fps and so frame 9.
    if (!__builtin_mul_overflow(sinceStart, static_cast<int64_t>(m_frameRate.denominator),
                                &timeValue)) {
        return in.itemFrameRate.frameIndex(MediaTime(timeValue, m_frameRate.numerator)).value_or(0);
    }
    // Past the 64-bit range of a media time: the same floor, in 128-bit arithmetic.
    const __int128 numerator =
        static_cast<__int128>(sinceStart) * m_frameRate.denominator * in.itemFrameRate.numerator;
    const __int128 denominator =
        static_cast<__int128>(m_frameRate.numerator) * in.itemFrameRate.denominator;
    // Rules out a division by zero, and a positive denominator gives the remainder below the sign
    // of the numerator.
    if (m_frameRate.numerator < 1 || denominator < 1) {
        return 0;
    }
    __int128 quotient = numerator / denominator;
    // Integer division truncates toward zero, so a negative quotient with a remainder is one too
    // high for a floor: -7 / 2 gives -3, and the floor is -4.
    if (numerator % denominator < 0) {
        --quotient;
    }
    if (quotient > std::numeric_limits<int64_t>::max()) {
        return std::numeric_limits<int64_t>::max();
    }
    if (quotient < std::numeric_limits<int64_t>::min()) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(quotient);
}

std::optional<TimelinePlacement> ResolvedTimeline::firstPlacement(int64_t startingAtOrAfter) const {
    const auto found = std::lower_bound(m_placements.begin(), m_placements.end(), startingAtOrAfter,
                                        [](const TimelinePlacement& placement, int64_t frame) {
                                            return placement.startFrame < frame;
                                        });
    if (found == m_placements.end()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<TimelinePlacement> ResolvedTimeline::placementAfter(const QUuid& id) const {
    // The order is by start, not by id, so this is a linear search. An unknown id and the last
    // placement both give none.
    const auto found =
        std::find_if(m_placements.begin(), m_placements.end(),
                     [&](const TimelinePlacement& placement) { return placement.id == id; });
    if (found == m_placements.end() || std::next(found) == m_placements.end()) {
        return std::nullopt;
    }
    return *std::next(found);
}

TimelineItemDiagnostics ResolvedTimeline::diagnostics(const QUuid& of) const {
    return m_diagnostics.value(of);
}
