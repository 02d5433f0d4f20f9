/*
 * Turns the stored snapshot into a timeline position for a host time, extrapolating from the
 * anchor while playing, and announces each stored snapshot.
 */
#include "Waveform/VisualTimelinePositionProvider.h"

#include <cmath>

std::optional<double> VisualTimelineSnapshot::assetTimeSeconds(uint64_t hostTimeNanoseconds) const {
    if (const Positioned* positioned = asPositioned()) {
        const double seconds = positioned->assetTime.seconds();
        if (!std::isfinite(seconds)) {
            return std::nullopt;
        }
        return seconds;
    }
    if (const Playing* playing = asPlaying()) {
        const double anchorSeconds = playing->anchorAssetTime.seconds();
        if (!std::isfinite(anchorSeconds)) {
            return std::nullopt;
        }
        // Both times are unsigned, so subtracting a later anchor would wrap round to a huge
        // elapsed time.
        const uint64_t elapsed = hostTimeNanoseconds >= playing->anchorHostTimeNanoseconds
                                     ? hostTimeNanoseconds - playing->anchorHostTimeNanoseconds
                                     : 0;
        // An anchor at 10 s with rate 2 and 500,000,000 ns elapsed gives 11 s.
        return anchorSeconds + playing->rate * (static_cast<double>(elapsed) / 1'000'000'000.0);
    }
    return std::nullopt;
}

VisualTimelinePositionProvider::VisualTimelinePositionProvider(QObject* parent)
    : QObject(parent) {}

void VisualTimelinePositionProvider::setSnapshot(const VisualTimelineSnapshot& snapshot) {
    m_snapshot = snapshot;
    emit snapshotChanged(m_snapshot);
}
