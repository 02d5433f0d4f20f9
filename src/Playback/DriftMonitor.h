#pragma once

#include "Playback/PlaybackSyncConfiguration.h"

#include <QString>
#include <cstdint>
#include <optional>

// Judges each drift measurement while the picture plays on its own clock: small
// drift is ignored, medium drift watched, and only a large drift that persists
// over several measurements in a row calls for a hard resync. Right after a
// hard resync the picture needs a moment to settle, so drift is not judged.
struct DriftMonitor {
    enum class Decision { insideDeadZone, observe, hardResync, cooldown };

    explicit DriftMonitor(const PlaybackSyncConfiguration& configuration)
        : configuration(configuration) {}

    Decision observe(double driftFrames, uint64_t hostTimeNanoseconds);
    void reset();

    static QString text(Decision decision);

    PlaybackSyncConfiguration configuration;
    int64_t consecutiveLargeMeasurements = 0;
    std::optional<uint64_t> lastHardResyncAtNanoseconds;
};
