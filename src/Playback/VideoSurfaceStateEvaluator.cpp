/*
 * Picks the state through early returns: no slots, then nothing placed, then the DAW's position
 * resolved against the timeline. Without a position at the timeline's rate, the first placement
 * decides.
 */
#include "Playback/VideoSurfaceStateEvaluator.h"

#include <algorithm>

namespace {

VideoSurfaceState stateOfSlot(const ResolvedTimeline& timeline, const QUuid& slotID) {
    return timeline.diagnostics(slotID).isVariableFrameRate ? VideoSurfaceState::variableFrameRate()
                                                            : VideoSurfaceState::ready();
}

// A boundary timecode, or a gap when the frame has no timecode (out of range).
VideoSurfaceState boundary(int64_t frame, const FrameRate& rate, bool isStart) {
    const auto timecode = SMPTETimecode::fromAbsoluteFrames(frame, rate);
    if (!timecode) {
        return VideoSurfaceState::gap();
    }
    return isStart ? VideoSurfaceState::beforeStart(*timecode)
                   : VideoSurfaceState::afterEnd(*timecode);
}

} // namespace

VideoSurfaceState
VideoSurfaceStateEvaluator::evaluate(const ResolvedTimeline& timeline, int64_t itemCount,
                                     const std::optional<SMPTETimecode>& proToolsTimecode) const {
    using Kind = TimelineResolution::Kind;
    if (itemCount < 1) {
        return VideoSurfaceState::noVideo();
    }
    // Slots exist but none is placed: a gap, not noVideo. This return also guards front() at the
    // end, which needs a non-empty list.
    if (timeline.placements().empty()) {
        return VideoSurfaceState::gap();
    }
    if (proToolsTimecode && proToolsTimecode->frameRate == timeline.frameRate()) {
        const TimelineResolution resolution = timeline.resolve(*proToolsTimecode);
        switch (resolution.kind) {
        case Kind::item:
            return stateOfSlot(timeline, resolution.id);
        case Kind::gap:
        case Kind::empty:
            return VideoSurfaceState::gap();
        case Kind::beforeFirst:
            return boundary(timeline.firstStartFrame(), timeline.frameRate(), true);
        case Kind::afterLast:
            // The end is exclusive, so the last frame with picture lies one before it: an end of
            // 100 gives frame 99. The clamp turns an end of 0 into frame 0 instead of -1.
            return boundary(std::max<int64_t>(timeline.lastEndFrameExclusive() - 1, 0),
                            timeline.frameRate(), false);
        }
        // A kind not handled above counts as a gap.
        return VideoSurfaceState::gap();
    }
    return stateOfSlot(timeline, timeline.placements().front().id);
}
