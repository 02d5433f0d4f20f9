/*
 * Drives a card drag through its states without any widget: start from a card, feed it pointer
 * travel with drag(), perhaps cancel(), then ask finishedRequest() for the new start timecode. The
 * tests build their sessions with session() and pass in the plain Card and Geometry structs, whose
 * members the session reads by name. Travel turns into a free frame through a scale that is fixed
 * once, and the snapped frame follows from the free one.
 */
#include "Navigator/PictureNavigatorDrag.h"

#include <gtest/gtest.h>

namespace {

const QUuid kSlot = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));

// The strip's geometry as the drag reads it.
struct Geometry {
    double width;
    int64_t rangeStartFrame;
    int64_t rangeEndFrame;
};
struct Card {
    QUuid slotID;
    int64_t startFrame;
    int64_t frameSpan;
};

// An hour of 25 fps over 900 points: 100 frames per point.
const Geometry kHourStrip{900, 0, 90000};

// The card's span of -10 frames has to arrive in the session as 0, which StartsAtTheCardsOrigin
// checks.
PictureNavigatorDragSession session(int64_t origin = 45000,
                                    PictureNavigatorSnap step = PictureNavigatorSnap::oneMinute) {
    return PictureNavigatorDragSession::starting(Card{kSlot, origin, -10}, step,
                                                 FrameRate::fps25());
}

TEST(PictureNavigatorDragTest, StartsAtTheCardsOrigin) {
    const PictureNavigatorDragSession s = session();
    EXPECT_EQ(s.slotID, kSlot);
    EXPECT_EQ(s.frameSpan, 0);
    EXPECT_EQ(s.freeFrame, 45000);
    EXPECT_EQ(s.snappedFrame, 45000);
    EXPECT_TRUE(s.isPointerInsideStrip);
    EXPECT_FALSE(s.framesPerPoint.has_value());
    EXPECT_EQ(s.finishedRequest(), std::nullopt);
}

TEST(PictureNavigatorDragTest, TurnsTotalTravelIntoFreeAndSnappedFrames) {
    struct Case {
        double points;
        int64_t freeFrame;
        int64_t snappedFrame;
    };
    // 100 frames per point; a minute at 25 fps is 1500 frames.
    const Case cases[] = {
        {10, 46000, 46500},     {16, 46600, 46500}, {0.025, 45003, 45000},
        {-0.025, 44997, 45000}, {-1000, 0, 0},      {-449.99, 1, 0},
    };
    // 10 points give 46000, or 30.67 minutes, which snaps to 31 × 1500 = 46500. 0.025 points are
    // 2.5 frames, rounded away from zero both ways: 45003 and 44997. -1000 points would reach
    // -55000 and stop at 0.
    for (const Case& c : cases) {
        PictureNavigatorDragSession s = session();
        s.drag(c.points, kHourStrip, true);
        EXPECT_EQ(s.freeFrame, c.freeFrame) << c.points;
        EXPECT_EQ(s.snappedFrame, c.snappedFrame) << c.points;
    }
}

TEST(PictureNavigatorDragTest, KeepsTheFirstUsableScale) {
    PictureNavigatorDragSession s = session();
    // Neither a zero width nor an empty range yields a scale, so the card stays at its origin
    // while the pointer flag still follows each call.
    s.drag(10, Geometry{0, 0, 90000}, false);
    EXPECT_FALSE(s.framesPerPoint.has_value());
    EXPECT_FALSE(s.isPointerInsideStrip);
    EXPECT_EQ(s.freeFrame, 45000);
    s.drag(10, Geometry{900, 5, 5}, true);
    EXPECT_FALSE(s.framesPerPoint.has_value());
    s.drag(10, kHourStrip, true);
    ASSERT_TRUE(s.framesPerPoint.has_value());
    EXPECT_EQ(*s.framesPerPoint, 100);
    // The strip relays out wider mid-drag; the scale stays.
    s.drag(20, Geometry{1800, 0, 90000}, true);
    // Travel is the total since the start, not an increment: 45000 + 20 × 100. At the wider
    // strip's own 50 frames per point it would be 46000.
    EXPECT_EQ(s.freeFrame, 47000);
}

TEST(PictureNavigatorDragTest, CancelledSessionMovesNothingAndAsksForNothing) {
    PictureNavigatorDragSession s = session();
    s.drag(30, kHourStrip, true);
    s.cancel();
    EXPECT_EQ(s.freeFrame, 45000);
    EXPECT_EQ(s.snappedFrame, 45000);
    // After cancel() only the pointer flag still changes.
    s.drag(60, kHourStrip, false);
    EXPECT_FALSE(s.isPointerInsideStrip);
    EXPECT_EQ(s.freeFrame, 45000);
    EXPECT_EQ(s.finishedRequest(), std::nullopt);
}

TEST(PictureNavigatorDragTest, FinishedInsideTheStripGivesTheNewStartTimecode) {
    PictureNavigatorDragSession s = session(45000, PictureNavigatorSnap::tenMinutes);
    s.drag(160, kHourStrip, true);
    // 45000 + 16000 = 61000 → nearest ten minutes (15000 frames) is 60000 = 00:40:00:00.
    EXPECT_EQ(s.finishedRequest(), (PictureNavigatorDragRequest{kSlot, "00:40:00:00"}));
    s.drag(160, kHourStrip, false);
    EXPECT_EQ(s.finishedRequest(), std::nullopt);
    // A small travel that snaps back to the origin changes nothing.
    PictureNavigatorDragSession small = session(45000, PictureNavigatorSnap::tenMinutes);
    // 500 frames of travel give 45500, whose nearest ten minutes is 45000 again.
    small.drag(5, kHourStrip, true);
    EXPECT_EQ(small.finishedRequest(), std::nullopt);
}

} // namespace
