#pragma once

#include "Playback/VideoSurfaceState.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/ResolvedTimeline.h"

#include <cstdint>
#include <optional>

// Decides what the picture area shows from the resolved timeline and the DAW's
// position. Pure; the picture area has no memory of its own.
struct VideoSurfaceStateEvaluator {
    // itemCount: slots in the timeline, enabled or not. A DAW timecode at another
    // rate than the timeline's is not resolved: the first placement's movie decides.
    VideoSurfaceState evaluate(const ResolvedTimeline& timeline, int64_t itemCount,
                               const std::optional<SMPTETimecode>& proToolsTimecode) const;
};
