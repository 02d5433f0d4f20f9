/*
 * Feeds frame numbers with timestamps to the movement detector and checks the action it returns.
 * Each new frame is compared with the previous one: step size, direction and rate decide whether
 * it is a mere position or part of steady movement, and three regular steps in a row begin
 * playback. Separate ticks notice when the frame has stopped changing. The detector keeps its last
 * frame, change time and state between calls, so the tests depend on the order of their calls.
 */
#include "Playback/MovementStateDetector.h"
#include "support/HostClockUnits.h"

#include <gtest/gtest.h>

using namespace HostClockUnits;

namespace {

using State = MovementStateDetector::State;
using Reason = MovementStateDetector::PositionReason;
using Action = MovementStateDetector::Action;

constexpr uint64_t t0 = 10'000 * ms;

MovementStateDetector detector() {
    return MovementStateDetector(PlaybackSyncConfiguration::conservativeInitial());
}

} // namespace

TEST(MovementStateDetector, FirstPositionIsInitial) {
    auto d = detector();
    const auto result = d.ingest(100, t0, FrameRate::fps25());
    // The state goes from stopped to positioning. Frame delta and rate stay empty because there is
    // no earlier frame to compare with.
    EXPECT_EQ(result, (MovementStateDetector::Result{State::stopped, State::positioning,
                                                     Action::position(Reason::initial),
                                                     std::nullopt, std::nullopt}));
    // Without the reset, frame 5 after frame 100 would be a backwards step.
    d.reset();
    EXPECT_EQ(d.ingest(5, t0, FrameRate::fps25()).action, Action::position(Reason::initial));
}

TEST(MovementStateDetector, RatesAtTheWindowEdges) {
    // At 25 fps one frame lasts 40 ms: rate = frames × 40 ms ÷ elapsed.
    struct Case {
        int64_t step;
        uint64_t elapsed;
        Action action;
        std::optional<double> rate;
    };
    // Two frames in 40 ms give 80 ÷ 40 = 2.0, which is too fast. Eight frames is the largest step
    // still judged by its rate; nine is a discontinuity even though 360 ms would make the rate
    // 1.0.
    const Case cases[] = {
        {1, 40 * ms, Action::position(Reason::sequentialCandidate), 1.0},
        {2, 40 * ms, Action::position(Reason::irregularRate), 2.0},
        {8, 320 * ms, Action::position(Reason::sequentialCandidate), 1.0},
        {9, 360 * ms, Action::position(Reason::discontinuity), std::nullopt},
        {1, 0, Action::position(Reason::irregularRate), std::nullopt}, // no time passed
        {-1, 40 * ms, Action::position(Reason::backwardsMovement), std::nullopt},
    };
    for (const auto& c : cases) {
        auto d = detector();
        d.ingest(1000, t0, FrameRate::fps25());
        const auto result = d.ingest(1000 + c.step, t0 + c.elapsed, FrameRate::fps25());
        EXPECT_EQ(result.action, c.action) << "step " << c.step;
        EXPECT_EQ(result.frameDelta, c.step);
        if (c.rate) {
            EXPECT_DOUBLE_EQ(*result.observedRate, *c.rate);
        }
    }
}

TEST(MovementStateDetector, RateBoundsAreInclusive) {
    // Rates chosen so one frame in one second is exactly 11/20 = 0.55 or 9/5 = 1.8.
    const FrameRate slow{20, 11, 20, FrameRate::CountingMode::nonDropFrame};
    const FrameRate fast{5, 9, 5, FrameRate::CountingMode::nonDropFrame};
    for (const FrameRate& rate : {slow, fast}) {
        auto d = detector();
        d.ingest(0, t0, rate);
        EXPECT_EQ(d.ingest(1, t0 + 1000 * ms, rate).action,
                  Action::position(Reason::sequentialCandidate))
            << rate.description().toStdString();
    }
    auto d = detector();
    d.ingest(0, t0, fast);
    // One millisecond less gives 1.8 ÷ 0.999, about 1.802, just over the upper bound.
    EXPECT_EQ(d.ingest(1, t0 + 999 * ms, fast).action, Action::position(Reason::irregularRate));
}

TEST(MovementStateDetector, RollAfterStandstillBeginsPlaybackOnTheFourthFrame) {
    auto d = detector();
    d.ingest(100, t0, FrameRate::fps25());
    // The first step after a long standstill is far too slow.
    EXPECT_EQ(d.ingest(101, t0 + 5000 * ms, FrameRate::fps25()).action,
              Action::position(Reason::irregularRate));
    uint64_t t = t0 + 5000 * ms;
    // The slow step to 101 had a rate of 40 ÷ 5000 = 0.008 and left the count at zero. Frames 102
    // and 103 are therefore candidates, 104 is the third regular step and begins playback, and 105
    // is a reference.
    const Action expected[] = {Action::position(Reason::sequentialCandidate),
                               Action::position(Reason::sequentialCandidate),
                               Action::beginPlayback(), Action::playbackReference()};
    int64_t frame = 101;
    for (const Action& action : expected) {
        t += 40 * ms;
        EXPECT_EQ(d.ingest(++frame, t, FrameRate::fps25()).action, action) << frame;
    }
    EXPECT_EQ(d.state, State::playing);
    // While playing even an 8-frame step after 1 ms is a reference.
    EXPECT_EQ(d.ingest(frame + 8, t + ms, FrameRate::fps25()).action, Action::playbackReference());
    // Playback tolerates uneven timing but not direction: going from 113 back to 112 ends it at
    // once.
    EXPECT_EQ(d.ingest(frame + 7, t + 2 * ms, FrameRate::fps25()).action,
              Action::position(Reason::backwardsMovement));
    EXPECT_EQ(d.state, State::positioning);
}

TEST(MovementStateDetector, IrregularStepRestartsTheCount) {
    auto d = detector();
    d.ingest(0, t0, FrameRate::fps25());
    EXPECT_EQ(d.ingest(1, t0 + 40 * ms, FrameRate::fps25()).action,
              Action::position(Reason::sequentialCandidate));
    EXPECT_EQ(d.ingest(2, t0 + 80 * ms, FrameRate::fps25()).action,
              Action::position(Reason::sequentialCandidate));
    // Two frames in 20 ms give 80 ÷ 20 = 4.0. That discards the two regular steps counted so far,
    // so three new ones are needed.
    EXPECT_EQ(d.ingest(4, t0 + 100 * ms, FrameRate::fps25()).action,
              Action::position(Reason::irregularRate));
    // The irregular frame still becomes the new reference: 4 to 5 in 40 ms is a rate of 1.0.
    EXPECT_EQ(d.ingest(5, t0 + 140 * ms, FrameRate::fps25()).action,
              Action::position(Reason::sequentialCandidate));
    EXPECT_EQ(d.ingest(6, t0 + 180 * ms, FrameRate::fps25()).action,
              Action::position(Reason::sequentialCandidate));
    EXPECT_EQ(d.ingest(7, t0 + 220 * ms, FrameRate::fps25()).action, Action::beginPlayback());
}

TEST(MovementStateDetector, StopWindowCountsFromTheLastFrameChange) {
    auto d = detector();
    d.ingest(0, t0, FrameRate::fps25());
    d.ingest(1, t0 + 40 * ms, FrameRate::fps25()); // candidatePlayback, changed at t0 + 40 ms
    // Repeats of the parked frame leave the change time alone.
    const auto repeat = d.ingest(1, t0 + 150 * ms, FrameRate::fps25());
    EXPECT_EQ(repeat.action, Action::none());
    EXPECT_EQ(repeat.frameDelta, 0);
    // If repeats moved this time, a device that keeps sending its parked frame would never be seen
    // as stopped.
    EXPECT_EQ(d.lastChangedAtNanoseconds, t0 + 40 * ms);

    // The window is 180 ms and includes its end: one nanosecond less gives nothing, and exactly
    // 180 ms stops.
    EXPECT_EQ(d.tick(t0 + 40 * ms + 179'999'999), std::nullopt);
    EXPECT_EQ(d.tick(t0 + 30 * ms), std::nullopt); // earlier than the last change
    const auto stop = d.tick(t0 + 40 * ms + 180'000'000);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->action, Action::stop());
    EXPECT_EQ(stop->previousState, State::candidatePlayback);
    EXPECT_EQ(d.tick(t0 + 10'000 * ms), std::nullopt); // already stopped

    // The next step is judged against the old frame and time: 1 frame after ~10 s.
    EXPECT_EQ(d.ingest(2, t0 + 10'000 * ms, FrameRate::fps25()).action,
              Action::position(Reason::irregularRate));
    // 200 ms without a change also ends positioning. A result comes back, but its action is none
    // because there was no playback, or candidate for it, to stop.
    const auto fromPositioning = d.tick(t0 + 10'200 * ms);
    ASSERT_TRUE(fromPositioning.has_value());
    EXPECT_EQ(fromPositioning->action, Action::none());
}
