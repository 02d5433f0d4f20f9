/*
 * Checks the navigator's playhead, which follows a position provider and publishes the frame at
 * the start of the current timecode second. Rig joins a real provider to a fake host clock, so a
 * test sets a snapshot or moves now, fires the sampling timer by hand and reads the published
 * frame. Standing positions are shown without sampling; a playing clock is sampled by the timer,
 * and only while the playhead is visible. The count of clock reads shows how much work the
 * playhead does.
 */
#include "Navigator/PictureNavigatorPlayhead.h"

#include "Waveform/VisualTimelinePositionProvider.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr uint64_t kSecond = 1'000'000'000ULL;
constexpr uint64_t kAnchorHost = 100 * kSecond;

// A clock on a fake host time that counts how often the playhead reads it.
struct Rig {
    explicit Rig(const FrameRate& rate = FrameRate::fps24())
        : playhead(provider, rate, [this] {
            ++reads;
            return now;
        }) {}

    void positionAt(int64_t frame) {
        provider.setSnapshot(VisualTimelineSnapshot::positioned(frame, MediaTime(frame, 24)));
    }
    // Playing from frame 0 at real speed, anchored at kAnchorHost.
    void play(MediaTime anchorTime = MediaTime(0, 24)) {
        provider.setSnapshot(VisualTimelineSnapshot::playing(0, anchorTime, kAnchorHost, 1.0));
    }
    // What the sampling timer does when it fires.
    void fireTimer() {
        // No event loop runs in these tests, so the timer would not fire by itself.
        // QTimer::timeout is a private signal that outside code cannot emit directly, hence the
        // call by name.
        auto* timer = playhead.findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        QMetaObject::invokeMethod(timer, "timeout");
    }

    VisualTimelinePositionProvider provider;
    uint64_t now = kAnchorHost;
    int reads = 0;
    // Declared last because members are built in order and destroyed in reverse: the playhead
    // holds on to the provider and its clock reads now and reads.
    PictureNavigatorPlayhead playhead;
};

} // namespace

TEST(PictureNavigatorPlayheadTest, PublishesWholeTimecodeSecondsOfAStandingClock) {
    Rig rig;
    rig.playhead.setVisible(true);
    QSignalSpy changes(&rig.playhead, &PictureNavigatorPlayhead::timelineFrameChanged);
    struct Step {
        int64_t frame;
        int64_t shown;
    };
    // 01:00:02:11 at 24 fps is frame 86459; it shows 01:00:02:00.
    for (const Step step : {Step{59, 48}, Step{71, 48}, Step{72, 72}, Step{86459, 86448}}) {
        rig.positionAt(step.frame);
        EXPECT_EQ(rig.playhead.timelineFrame(), step.shown) << step.frame;
        EXPECT_FALSE(rig.playhead.isSampling());
    }
    // Four positions but three signals: 59 and 71 both show second 2, frame 48, and an unchanged
    // value is not announced.
    EXPECT_EQ(changes.count(), 3);
}

TEST(PictureNavigatorPlayheadTest, DoesNothingWhileHidden) {
    Rig rig;
    rig.positionAt(100);
    EXPECT_EQ(rig.playhead.timelineFrame(), std::nullopt);
    rig.play();
    EXPECT_FALSE(rig.playhead.isSampling());
    // While hidden, even a playing snapshot must not cost a clock read.
    EXPECT_EQ(rig.reads, 0);

    rig.playhead.setVisible(true);
    EXPECT_TRUE(rig.playhead.isSampling());
    EXPECT_EQ(rig.playhead.timelineFrame(), 0);
    rig.playhead.setVisible(true);
    EXPECT_EQ(rig.reads, 1) << "an unchanged visibility applies nothing";

    rig.playhead.setVisible(false);
    EXPECT_FALSE(rig.playhead.isSampling());
    EXPECT_EQ(rig.playhead.timelineFrame(), std::nullopt);

    rig.now = kAnchorHost + 3 * kSecond;
    rig.playhead.setVisible(true);
    // Showing the playhead again takes the current time, not the last one shown: 3 seconds × 24 =
    // 72.
    EXPECT_EQ(rig.playhead.timelineFrame(), 72);
    EXPECT_TRUE(rig.playhead.isSampling());
}

TEST(PictureNavigatorPlayheadTest, SamplesAPlayingClockTwiceASecondNotPerFrame) {
    Rig rig;
    rig.playhead.setVisible(true);
    rig.play();
    QSignalSpy changes(&rig.playhead, &PictureNavigatorPlayhead::timelineFrameChanged);
    auto* timer = rig.playhead.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    // Half a second between samples is enough for a display that changes once per second.
    EXPECT_EQ(timer->interval(), 500);
    // Ten seconds of playing, sampled at every firing of the timer.
    for (int firing = 1; firing <= 20; ++firing) {
        rig.now = kAnchorHost + static_cast<uint64_t>(firing) * kSecond / 2;
        rig.fireTimer();
    }
    EXPECT_EQ(rig.playhead.timelineFrame(), 240);
    // Twenty firings cover ten seconds, and only every second one enters a new timecode second.
    EXPECT_EQ(changes.count(), 10);
    // One read when play() sets the snapshot, plus one for each of the twenty firings.
    EXPECT_EQ(rig.reads, 21);
    EXPECT_TRUE(rig.playhead.isSampling());

    // Standing still stops the sampling; a later firing already queued does nothing.
    rig.positionAt(30);
    EXPECT_FALSE(rig.playhead.isSampling());
    EXPECT_EQ(rig.playhead.timelineFrame(), 24);
}

TEST(PictureNavigatorPlayheadTest, AClockWithoutAFiniteTimeShowsNothingButKeepsSampling) {
    Rig rig;
    rig.playhead.setVisible(true);
    rig.positionAt(48);
    rig.play(MediaTime::indefinite());
    EXPECT_EQ(rig.playhead.timelineFrame(), std::nullopt);
    // The snapshot still counts as playing, so sampling goes on although there is no frame to
    // show.
    EXPECT_TRUE(rig.playhead.isSampling());

    rig.provider.setSnapshot(VisualTimelineSnapshot::unavailable());
    EXPECT_EQ(rig.playhead.timelineFrame(), std::nullopt);
    EXPECT_FALSE(rig.playhead.isSampling());
}

TEST(PictureNavigatorPlayheadTest, ANewRateRequantisesAtOnce) {
    Rig rig;
    rig.playhead.setVisible(true);
    rig.positionAt(59);
    const int reads = rig.reads;
    QSignalSpy changes(&rig.playhead, &PictureNavigatorPlayhead::timelineFrameChanged);
    rig.playhead.setFrameRate(FrameRate::fps24());
    // Frame 59 shows as 48 at 24 fps, and setting the same rate again announces nothing.
    EXPECT_EQ(changes.count(), 0);

    rig.playhead.setFrameRate(FrameRate::fps25());
    // At 25 fps frame 59 is still in second 2, which now starts at 2 × 25 = 50.
    EXPECT_EQ(rig.playhead.timelineFrame(), 50);
    EXPECT_EQ(changes.count(), 1);

    // A damaged rate without a timecode base counts every frame as a second.
    FrameRate damaged = FrameRate::fps25();
    damaged.timecodeBase = 0;
    rig.playhead.setFrameRate(damaged);
    EXPECT_EQ(rig.playhead.timelineFrame(), 59);
    // None of the rate changes reads the host clock.
    EXPECT_EQ(rig.reads, reads);
}
