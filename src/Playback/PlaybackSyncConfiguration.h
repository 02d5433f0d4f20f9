#pragma once

#include <cstdint>

// Every threshold of following the DAW: when a run of positions counts as
// playing, when silence counts as a stop, and how much drift is tolerated.
struct PlaybackSyncConfiguration {
    int64_t requiredSequentialDeltas = 0;
    uint64_t stopTimeoutNanoseconds = 0;
    double minimumPlaybackRate = 0;
    double maximumPlaybackRate = 0;
    int64_t maximumSequentialFrameStep = 0;
    double driftDeadZoneFrames = 0;
    double hardResyncThresholdFrames = 0;
    int64_t hardResyncConfirmations = 0;
    uint64_t hardResyncCooldownNanoseconds = 0;

    bool operator==(const PlaybackSyncConfiguration&) const = default;

    // The one configuration the program uses.
    static const PlaybackSyncConfiguration& conservativeInitial();
};
