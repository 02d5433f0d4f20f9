/*
 * Follows a card drag from its start to the move it asks for. Each step turns the total travel
 * into a free frame and that into a snapped one, and the finished request names the last snapped
 * frame as a timecode. Cancelling puts both frames back and keeps later steps from changing them.
 */
#include "Navigator/PictureNavigatorDrag.h"

#include "Timecode/SMPTETimecode.h"

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kMaximumFrame = std::numeric_limits<int64_t>::max();

// A rounded frame delta, saturated so that a wild travel cannot overflow.
int64_t saturatedFrames(double frames) {
    const double rounded = std::round(frames);
    // Negated so that NaN, which fails every comparison, also ends here and never reaches the
    // cast.
    if (!(rounded > -9.2e18)) {
        return -kMaximumFrame;
    }
    if (rounded > 9.2e18) {
        return kMaximumFrame;
    }
    return static_cast<int64_t>(rounded);
}

} // namespace

PictureNavigatorDragSession PictureNavigatorDragSession::starting(QUuid slotID, int64_t originFrame,
                                                                  int64_t frameSpan,
                                                                  PictureNavigatorSnap snap,
                                                                  const FrameRate& frameRate) {
    PictureNavigatorDragSession session;
    session.slotID = slotID;
    session.originFrame = originFrame;
    session.frameSpan = frameSpan < 0 ? 0 : frameSpan;
    session.snap = snap;
    session.frameRate = frameRate;
    // Both frames begin at the origin, so a session released without a usable step asks for no
    // move.
    session.freeFrame = originFrame;
    session.snappedFrame = originFrame;
    return session;
}

void PictureNavigatorDragSession::drag(double byPoints, double stripWidth, int64_t rangeStartFrame,
                                       int64_t rangeEndFrame, bool pointerInsideStrip) {
    isPointerInsideStrip = pointerInsideStrip;
    if (isCancelled) {
        return;
    }
    if (!framesPerPoint) {
        if (!(stripWidth > 0)) {
            // The scale stays unset, so a later step with a usable strip can still fix it.
            return;
        }
        const double range =
            static_cast<double>(rangeEndFrame) - static_cast<double>(rangeStartFrame);
        if (range < 1) {
            return;
        }
        // For example, 180000 frames over 900 points give 200 frames per point, and a travel of 3
        // points then moves the card 600 frames.
        framesPerPoint = range / stripWidth;
    }
    const int64_t delta = saturatedFrames(*framesPerPoint * byPoints);
    int64_t candidate = 0;
    // A sum past 64 bits ends at the limit the travel points to instead of wrapping round.
    if (__builtin_add_overflow(originFrame, delta, &candidate)) {
        candidate = delta > 0 ? kMaximumFrame : 0;
    }
    freeFrame = candidate < 0 ? 0 : candidate;
    snappedFrame = PictureNavigatorSnaps::snap(snap, freeFrame, frameRate);
}

void PictureNavigatorDragSession::cancel() {
    isCancelled = true;
    freeFrame = originFrame;
    snappedFrame = originFrame;
}

std::optional<PictureNavigatorDragRequest> PictureNavigatorDragSession::finishedRequest() const {
    if (isCancelled || !isPointerInsideStrip || snappedFrame == originFrame) {
        return std::nullopt;
    }
    const auto timecode = SMPTETimecode::fromAbsoluteFrames(snappedFrame, frameRate);
    if (!timecode) {
        return std::nullopt;
    }
    return PictureNavigatorDragRequest{slotID, timecode->description()};
}
