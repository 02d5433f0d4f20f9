/*
 * Checks how a published plan moves waveform tiles. apply() turns a host time into movie seconds
 * through the plan's clock, sets the centre of each assigned tile, and says whether the main
 * thread should supply a new plan. That request is made once per publish, so the order of publish
 * and apply calls matters in each test.
 */
#include "UI/WaveformBand/WaveformMotionState.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// The host time at which the playing clocks are anchored. Being well above zero, it leaves room to
// ask for a moment just before it.
constexpr uint64_t kA = 1'000'000'000'000;

std::shared_ptr<WaveformTileSlot> slotAt(std::optional<double> start) {
    auto slot = std::make_shared<WaveformTileSlot>();
    slot->setAssignment(start);
    // A position that no expected result uses, so an untouched tile can be told from a moved one.
    slot->setCenter(QPointF(-1, -1));
    return slot;
}

WaveformMotionState::Plan plan(std::vector<std::shared_ptr<WaveformTileSlot>> tiles,
                               WaveformMotionState::Clock clock, double from = -kInfinity,
                               double until = kInfinity) {
    // With 100 pixels a second and 200 pixel tiles, a tile covers 2 s. Its centre is centerX +
    // (start - time) * 100 + half its width.
    return WaveformMotionState::Plan{.tileSlots = std::move(tiles),
                                     .clock = clock,
                                     .geometry = {.pixelsPerSecond = 100,
                                                  .tileWidth = 200,
                                                  .tileHeight = 50,
                                                  .centerX = 500,
                                                  .centerY = 25},
                                     .validFromAssetSeconds = from,
                                     .validUntilAssetSeconds = until};
}

} // namespace

TEST(WaveformMotionStateTest, WithoutAPlanNothingMoves) {
    WaveformMotionState motion;
    EXPECT_FALSE(motion.apply(kA));
    auto slot = slotAt(12.0);
    motion.publish(plan({slot}, WaveformMotionState::Fixed{12.0}));
    // Publishing nothing withdraws the plan before it was ever applied, so its tile must keep the
    // initial centre.
    motion.publish(std::nullopt);
    EXPECT_FALSE(motion.apply(kA));
    EXPECT_EQ(slot->center(), QPointF(-1, -1));
}

TEST(WaveformMotionStateTest, FixedClockPutsTheTileAtThePlayheadOnItsLeftEdge) {
    WaveformMotionState motion;
    auto atPlayhead = slotAt(12.0);
    auto earlier = slotAt(10.0);
    auto free = slotAt(std::nullopt);
    motion.publish(plan({atPlayhead, earlier, free}, WaveformMotionState::Fixed{12.0}));
    const auto applied = motion.apply(kA);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->assetSeconds, 12.0);
    EXPECT_FALSE(applied->requestedRefresh);
    EXPECT_EQ(atPlayhead->center(), QPointF(600, 25));
    // 500 + (10 - 12) * 100 + 100 = 400. The tile without a start, checked next, is skipped.
    EXPECT_EQ(earlier->center(), QPointF(400, 25));
    EXPECT_EQ(free->center(), QPointF(-1, -1));
    EXPECT_EQ(motion.lastAppliedHostNanos(), kA);
}

TEST(WaveformMotionStateTest, PlayingClockRunsFromItsAnchorAndNeverBeforeIt) {
    const WaveformMotionState::Clock clock = WaveformMotionState::Playing{10.0, kA, 1.0};
    EXPECT_DOUBLE_EQ(WaveformMotionState::time(clock, kA + 250'000'000), 10.25);
    // A moment before the anchor is held at the anchor's time. Host times are unsigned, so a plain
    // subtraction would wrap to a huge value.
    EXPECT_EQ(WaveformMotionState::time(clock, kA - 1), 10.0);
    // The rate scales elapsed time and may be negative: 10 - 2 * 0.5 = 9.
    EXPECT_DOUBLE_EQ(
        WaveformMotionState::time(WaveformMotionState::Playing{10.0, kA, -2.0}, kA + 500'000'000),
        9.0);

    WaveformMotionState motion;
    auto slot = slotAt(10.0);
    motion.publish(plan({slot}, clock));
    ASSERT_TRUE(motion.apply(kA + 250'000'000));
    // A quarter second past the tile's start moves it 25 pixels left of 600, to 575.
    EXPECT_DOUBLE_EQ(slot->center().x(), 100 + 500 - 25);
}

TEST(WaveformMotionStateTest, LeavingThePlanAsksForOneRefreshPerPublish) {
    WaveformMotionState motion;
    const WaveformMotionState::Clock clock = WaveformMotionState::Playing{8.0, kA, 1.0};
    // Maps movie seconds to host time for a clock at 8 s: 8.5 gives kA + 500,000,000. Values below
    // 8 would be negative and cannot be cast to the unsigned type.
    const auto at = [](double seconds) { return kA + static_cast<uint64_t>((seconds - 8) * 1e9); };
    motion.publish(plan({slotAt(8.0)}, clock, 5.0, 9.0));
    struct Step {
        double seconds;
        bool requests;
    };
    // The end itself, 9.0, still counts as inside. After 9.1 has asked, neither staying outside
    // nor returning to 8.5 and leaving again asks a second time.
    for (const Step step : {Step{8.5, false}, Step{9.0, false}, Step{9.1, true}, Step{9.5, false},
                            Step{8.5, false}, Step{12.0, false}}) {
        EXPECT_EQ(motion.apply(at(step.seconds))->requestedRefresh, step.requests) << step.seconds;
    }
    // An identical plan is enough to allow one more request, since the publish resets it and not a
    // change in content.
    motion.publish(plan({slotAt(8.0)}, clock, 5.0, 9.0));
    EXPECT_TRUE(motion.apply(at(9.6))->requestedRefresh);
    EXPECT_FALSE(motion.apply(at(9.7))->requestedRefresh);

    // Unbounded plans never ask, nor does a time that is not a number.
    motion.publish(plan({slotAt(8.0)}, clock));
    EXPECT_FALSE(motion.apply(at(1e6))->requestedRefresh);
    EXPECT_FALSE(motion.apply(kA - 1)->requestedRefresh);
    // Every ordered comparison with NaN is false, so it is neither below 5 nor above 9. A check
    // written as "not inside" would ask here.
    motion.publish(plan({slotAt(8.0)}, WaveformMotionState::Fixed{std::nan("")}, 5.0, 9.0));
    EXPECT_FALSE(motion.apply(kA)->requestedRefresh);
}
