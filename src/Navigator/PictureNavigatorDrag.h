#pragma once

#include "Navigator/PictureNavigatorSnap.h"
#include "Timecode/FrameRate.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>

// What the application model makes of a finished card drag: the slot and its new
// start timecode "HH:MM:SS:FF".
struct PictureNavigatorDragRequest {
    QUuid slotID;
    QString startTimecode;

    bool operator==(const PictureNavigatorDragRequest&) const = default;
};

// One drag of a slot card along the navigator ruler, from the first pointer movement
// to the release. The translation handed to each step is the total travel since the
// drag began, so steps never accumulate rounding.
struct PictureNavigatorDragSession {
    QUuid slotID;
    // The card's start frame when the drag began.
    int64_t originFrame = 0;
    // The card's length in timeline frames, 0 when unknown; never negative.
    int64_t frameSpan = 0;
    // Fixed for the drag.
    PictureNavigatorSnap snap = PictureNavigatorSnap::tenMinutes;
    FrameRate frameRate;
    // The unsnapped candidate start, never below 0.
    int64_t freeFrame = 0;
    int64_t snappedFrame = 0;
    bool isPointerInsideStrip = true;
    bool isCancelled = false;
    // Frames per point of travel, taken from the first geometry that allows it and kept
    // for the rest of the drag even if the strip relays out.
    std::optional<double> framesPerPoint;

    static PictureNavigatorDragSession starting(QUuid slotID, int64_t originFrame,
                                                int64_t frameSpan, PictureNavigatorSnap snap,
                                                const FrameRate& frameRate);
    // From the dragged card of the strip's current geometry.
    template <class Card>
    static PictureNavigatorDragSession starting(const Card& card, PictureNavigatorSnap snap,
                                                const FrameRate& frameRate) {
        return starting(card.slotID, card.startFrame, card.frameSpan, snap, frameRate);
    }

    // One step: byPoints is the horizontal travel since the drag began (positive to the
    // right); the strip's width and frame range give the scale on the first usable step.
    void drag(double byPoints, double stripWidth, int64_t rangeStartFrame, int64_t rangeEndFrame,
              bool isPointerInsideStrip);
    template <class Geometry>
    void drag(double byPoints, const Geometry& in, bool isPointerInsideStrip) {
        drag(byPoints, in.width, in.rangeStartFrame, in.rangeEndFrame, isPointerInsideStrip);
    }

    // Escape: the card goes back where it was and later steps move nothing.
    void cancel();

    // The move a finished session asks for: none when it was cancelled, ended outside
    // the strip, did not change the start, or lands where no timecode can name it.
    std::optional<PictureNavigatorDragRequest> finishedRequest() const;

    bool operator==(const PictureNavigatorDragSession&) const = default;
};
