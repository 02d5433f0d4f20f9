/*
 * Checks a value that glides to its target along an easing curve. The time is handed in with each
 * call as a count of nanoseconds, so the tests step through a glide without waiting and can
 * compare exactly. setTarget() fixes where and when a glide starts; valueAt() and isAnimatingAt()
 * are then asked about moments after it.
 */
#include "UI/Kit/AnimatedValue.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Animation = AnimatedValue::Animation;

namespace {

// Five seconds in nanoseconds; at(50ms) is therefore 5,050,000,000.
constexpr uint64_t start = 5'000'000'000;

uint64_t at(std::chrono::nanoseconds after) {
    return start + static_cast<uint64_t>(after.count());
}

} // namespace

TEST(AnimatedValue, WithoutAnAnimationTheNewValueIsDrawnAtOnce) {
    AnimatedValue value(1.0);
    value.setTarget(0.25, start);
    EXPECT_EQ(value.valueAt(start), 0.25);
    EXPECT_FALSE(value.isAnimatingAt(start));
}

// From 0 to 1 over 100 ms: half-way in time an ease-in has covered less than half the way and an
// ease-out more; both arrive exactly at the end and stay there.
TEST(AnimatedValue, GlidesAlongItsCurveAndArrivesAtTheEnd) {
    struct Case {
        Animation animation;
        bool aheadOfASteadyGlide;
    };
    for (const Case& c :
         {Case{Animation::easeIn(100ms), false}, Case{Animation::easeOut(100ms), true}}) {
        SCOPED_TRACE(c.aheadOfASteadyGlide ? "ease-out" : "ease-in");
        AnimatedValue value(0.0);
        value.setTarget(1.0, start, c.animation);
        EXPECT_EQ(value.valueAt(start), 0.0);
        EXPECT_TRUE(value.isAnimatingAt(at(99ms)));
        // One check for both curves: above 0.5 half-way for the ease-out, not above it for the
        // ease-in.
        EXPECT_EQ(value.valueAt(at(50ms)) > 0.5, c.aheadOfASteadyGlide);
        EXPECT_LT(value.valueAt(at(25ms)), value.valueAt(at(50ms)));
        EXPECT_LT(value.valueAt(at(50ms)), value.valueAt(at(75ms)));
        EXPECT_EQ(value.valueAt(at(100ms)), 1.0);
        EXPECT_FALSE(value.isAnimatingAt(at(100ms)));
        EXPECT_EQ(value.valueAt(at(10s)), 1.0);
    }
}

TEST(AnimatedValue, ANewTargetMidwayGlidesOnFromWhatIsDrawn) {
    AnimatedValue value(0.0);
    value.setTarget(1.0, start, Animation::easeOut(100ms));
    const double drawn = value.valueAt(at(40ms));
    // The new glide runs its own full 100 ms from the moment of the change, so it ends at 140 ms
    // and not at 100.
    value.setTarget(0.0, at(40ms), Animation::easeIn(100ms));
    EXPECT_EQ(value.valueAt(at(40ms)), drawn);
    EXPECT_EQ(value.valueAt(at(140ms)), 0.0);
}

TEST(AnimatedValue, TheSameTargetAgainLeavesAGlideUnderWay) {
    AnimatedValue value(0.0);
    value.setTarget(1.0, start, Animation::easeIn(100ms));
    const double drawn = value.valueAt(at(50ms));
    value.setTarget(1.0, at(50ms), Animation::easeIn(100ms));
    // Even without an animation, a repeated target must not jump to 1.0 or restart the clock: the
    // glide still ends at 100 ms.
    value.setTarget(1.0, at(50ms));
    EXPECT_EQ(value.valueAt(at(50ms)), drawn);
    EXPECT_EQ(value.valueAt(at(100ms)), 1.0);
}
