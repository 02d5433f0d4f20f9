/*
 * Follows a hue through the evaluator in the order it works: tangents from the anchors, the target
 * hue from anchors and tangents, then the output hue as a blend of input and target. Small curves
 * from curveThrough have results that can be worked out by hand, while the built-in definitions
 * are held to known values. The edge cases matter as much as the shapes: few or no anchors, inputs
 * beyond the ends, infinities and NaN.
 */
#include "Waveform/PrismCurveEvaluator.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// The input range is copied from the first and last anchors, so the anchors must come in ascending
// order of input hue. Without anchors the definition's default range stays.
PrismCurveDefinition curveThrough(std::vector<PrismCurveAnchor> anchors,
                                  PrismCurveInterpolation interpolation) {
    PrismCurveDefinition curve;
    if (!anchors.empty()) {
        curve.minimumInputHue = anchors.front().inputHue;
        curve.maximumInputHue = anchors.back().inputHue;
    }
    curve.interpolation = interpolation;
    // Moved only after front() and back() were read; moving earlier would leave the parameter
    // without dependable anchors to take the range from.
    curve.anchors = std::move(anchors);
    return curve;
}

TEST(PrismCurveEvaluatorTest, ProductionTangentsFollowTheMonotoneScheme) {
    const PrismCurveEvaluator evaluator(PrismCurveDefinition::acceptedProduction());
    // Rounded to four decimals, hence the tolerance of 5e-5, half a unit of the last digit. The
    // two closing zeros agree with the target hue staying at 330 for both 255 and 270.
    const std::vector<double> expected = {4.4613, 3.6361, 2.8641, 2.0205, 1.3716, 0.8652,
                                          0.5325, 0.3046, 0.1660, 0,      0};
    // An assertion, because the loop indexes the tangents by the expected size.
    ASSERT_EQ(evaluator.tangents().size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(evaluator.tangents()[k], expected[k], 5e-5) << "anchor " << k;
    }
}

TEST(PrismCurveEvaluatorTest, TangentsOfSmallCurves) {
    using Interpolation = PrismCurveInterpolation;
    struct Case {
        const char* name;
        std::vector<PrismCurveAnchor> anchors;
        std::vector<double> tangents;
    };
    // In "rising" the widths are 1 and 2, so the interior tangent is 9 / (5/1 + 4/2) = 9/7 and the
    // first end (4 × 1 − 1 × 2) / 3 = 2/3. In "overshooting end" the secants are 1 and −10: the
    // first estimate, (3 × 1 + 10) / 2 = 6.5, is cut to 3, while the last, (−30 − 1) / 2 = −15.5,
    // is within its limit of −30 and stays.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"one anchor", {{10, 20}}, {0}},
        {"two anchors: the secant", {{10, 20}, {30, 70}}, {2.5, 2.5}},
        // Interior: weighted harmonic mean of 1 and 2 with weights 5 and 4; ends from three points.
        {"rising", {{0, 0}, {1, 1}, {3, 5}}, {2.0 / 3.0, 9.0 / 7.0, 8.0 / 3.0}},
        // A flat secant flattens the interior anchor, and the end whose estimate turns back.
        {"rise then flat", {{0, 0}, {1, 1}, {2, 1}}, {1.5, 0, 0}},
        // Secants of opposite sign: the interior is flat, the first end is held to 3 × its secant.
        {"overshooting end", {{0, 0}, {1, 1}, {2, -9}}, {3, 0, -15.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrismCurveEvaluator evaluator(curveThrough(c.anchors, Interpolation::monotoneCubic));
        ASSERT_EQ(evaluator.tangents().size(), c.tangents.size());
        for (std::size_t k = 0; k < c.tangents.size(); ++k) {
            EXPECT_DOUBLE_EQ(evaluator.tangents()[k], c.tangents[k]) << "anchor " << k;
        }
    }
}

TEST(PrismCurveEvaluatorTest, TargetHueOfTheBuiltInCurves) {
    const PrismCurveEvaluator production(PrismCurveDefinition::acceptedProduction());
    const PrismCurveEvaluator reference(PrismCurveDefinition::prism100Reference());
    struct Case {
        const PrismCurveEvaluator* evaluator;
        double input;
        double expected;
        // Zero demands exact equality; 0.005 goes with expected values rounded to two decimals.
        double tolerance;
    };
    // Inputs beyond the range take the output of the nearer end, infinities included: 1000 and
    // +infinity both give 330. NaN has no nearer end and gives the output at the start, 35.
    const std::vector<Case> cases = {
        {&production, 35, 35, 0},
        {&production, 40, 56.79, 0.005},
        {&production, 52.5, 106.21811224489795, 0},
        {&production, 100, 236.04, 0.005},
        {&production, 200, 320.51, 0.005},
        {&production, 255, 330, 0},
        {&production, 270, 330, 0},
        {&production, 20, 35, 0},
        {&production, 1000, 330, 0},
        {&production, kInfinity, 330, 0},
        {&production, -kInfinity, 35, 0},
        {&production, kNotANumber, 35, 0},
        {&reference, 100, 112.5, 0},
        {&reference, 70, 72, 0},
        {&reference, 267.5, 320, 0},
        {&reference, kInfinity, 330, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_NEAR(c.evaluator->targetHue(c.input), c.expected, c.tolerance);
    }
    for (const PrismCurveDefinition* curve :
         {&PrismCurveDefinition::prism100Reference(), &PrismCurveDefinition::acceptedProduction(),
          &PrismCurveDefinition::neutral()}) {
        const PrismCurveEvaluator evaluator(*curve);
        // Just outside the ends the result must equal the end anchor's output exactly, with no
        // extrapolation along the end tangent.
        EXPECT_EQ(evaluator.targetHue(34.9), curve->anchors.front().outputHue);
        EXPECT_EQ(evaluator.targetHue(-1e9), curve->anchors.front().outputHue);
        EXPECT_EQ(evaluator.targetHue(280.1), curve->anchors.back().outputHue);
    }
    const PrismCurveEvaluator neutral(PrismCurveDefinition::neutral());
    EXPECT_DOUBLE_EQ(neutral.targetHue(123.25), 123.25);
}

TEST(PrismCurveEvaluatorTest, InterpolationDecidesTheShapeBetweenAnchors) {
    const std::vector<PrismCurveAnchor> anchors = {{0, 0}, {1, 1}, {3, 5}};
    const PrismCurveEvaluator linear(
        curveThrough(anchors, PrismCurveInterpolation::piecewiseLinear));
    const PrismCurveEvaluator cubic(curveThrough(anchors, PrismCurveInterpolation::monotoneCubic));
    EXPECT_DOUBLE_EQ(linear.targetHue(0.5), 0.5);
    // Halfway along the segment from (1, 1) to (3, 5): 1 + 0.5 × 4 = 3.
    EXPECT_DOUBLE_EQ(linear.targetHue(2), 3);
    // Hermite at t = 0.5 on the first segment: 0.125 × 2/3 + 0.5 − 0.125 × 9/7.
    EXPECT_DOUBLE_EQ(cubic.targetHue(0.5), 0.125 * 2.0 / 3.0 + 0.5 - 0.125 * 9.0 / 7.0);
    for (const PrismCurveEvaluator* evaluator : {&linear, &cubic}) {
        EXPECT_EQ(evaluator->targetHue(1), 1);
        EXPECT_EQ(evaluator->targetHue(3), 5);
    }
    const PrismCurveEvaluator empty(curveThrough({}, PrismCurveInterpolation::monotoneCubic));
    // With no anchors a finite hue passes through unchanged, and a hue that is not finite becomes
    // 0.
    EXPECT_EQ(empty.targetHue(42), 42);
    EXPECT_EQ(empty.targetHue(kInfinity), 0);
    EXPECT_EQ(empty.targetHue(kNotANumber), 0);
    const PrismCurveEvaluator single(
        curveThrough({{50, 90}}, PrismCurveInterpolation::monotoneCubic));
    // A single anchor makes the curve constant, on either side of its input hue.
    EXPECT_EQ(single.targetHue(10), 90);
    EXPECT_EQ(single.targetHue(60), 90);
}

TEST(PrismCurveEvaluatorTest, OutputHueMovesTowardsTheTargetByTheStrength) {
    const PrismCurveEvaluator production(PrismCurveDefinition::acceptedProduction());
    const double target = production.targetHue(100);
    // The target is about 236.04, so half strength gives 100 + 136.04 × 0.5 = 168.02.
    EXPECT_NEAR(production.outputHue(100, 0.5), 168.02, 0.005);
    EXPECT_DOUBLE_EQ(production.outputHue(100, 0.25), 100 + (target - 100) * 0.25);
    // A strength that is not finite counts as none, +infinity included, although a finite 1.5
    // below counts as full.
    for (const double strength : {0.0, -1.0, -kInfinity, kInfinity, kNotANumber}) {
        EXPECT_EQ(production.outputHue(100, strength), 100) << strength;
    }
    EXPECT_EQ(production.outputHue(100, 1), target);
    EXPECT_EQ(production.outputHue(100, 1.5), target);
    // An input that is not finite cannot be blended, so its target is returned whatever the
    // strength, even at 0.
    EXPECT_EQ(production.outputHue(kInfinity, 0), 330);
    EXPECT_EQ(production.outputHue(kNotANumber, 0.5), 35);
}

} // namespace
