/*
 * Builds the shared thresholds on the first call and returns a reference to that same constant
 * object from then on.
 */
#include "Playback/PlaybackSyncConfiguration.h"

const PlaybackSyncConfiguration& PlaybackSyncConfiguration::conservativeInitial() {
    // Designated initialisers must keep the order of the struct's fields. In milliseconds, the
    // stop timeout is 180 and the cooldown 1000.
    static const PlaybackSyncConfiguration configuration{
        .requiredSequentialDeltas = 3,
        .stopTimeoutNanoseconds = 180'000'000,
        .minimumPlaybackRate = 0.55,
        .maximumPlaybackRate = 1.8,
        .maximumSequentialFrameStep = 8,
        .driftDeadZoneFrames = 0.75,
        .hardResyncThresholdFrames = 2.0,
        .hardResyncConfirmations = 3,
        .hardResyncCooldownNanoseconds = 1'000'000'000,
    };
    return configuration;
}
