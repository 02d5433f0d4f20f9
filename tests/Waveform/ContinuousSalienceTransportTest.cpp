/*
 * Feeds hand-made and seeded random band distributions to the transport and checks the modes it
 * returns, mostly against numbers worked out by hand. Several tests pass the modes on to the
 * confidence evaluation with the same distribution, because it needs one mode for each band. The
 * last two tests go a level lower: the soft minimum on its own, then the ground levels, which must
 * equal soft minima taken over windows of the input. The tests share no state, only the small
 * builders at the top.
 */
#include "Waveform/ContinuousSalienceTransport.h"
#include "Waveform/EdgeAwareSpectralConfidence.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float kFloatNaN = std::numeric_limits<float>::quiet_NaN();

// Puts a mass of exactly 1 in one band, so expected values need no further scaling. The index is
// unchecked, so band must be at least 0 and below count.
std::vector<float> peakAt(int band, int count = 24) {
    std::vector<float> distribution(count, 0.0f);
    distribution[band] = 1;
    return distribution;
}

// The same seed gives the same list on every run with one standard library. The generator's
// sequence is fixed by the standard but the distribution's is not, so tests may rely on properties
// of these lists, not on their exact values.
std::vector<float> randomDistribution(unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<float> distribution(24);
    float sum = 0;
    for (float& value : distribution) {
        value = uniform(generator);
        sum += value;
    }
    for (float& value : distribution) {
        value /= sum;
    }
    return distribution;
}

TEST(ContinuousSalienceTransportTest, GivesNoModesWithoutPositiveEnergy) {
    const std::vector<std::vector<float>> distributions = {
        {},
        std::vector<float>(24, 0.0f),
        std::vector<float>(24, -0.5f),
        {-1.0f, kFloatNaN, 0.0f, -0.0f},
        {kFloatNaN},
        // Infinite energy normalises to values that are not numbers, so no mass is left.
        {0.5f, std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const std::vector<float>& distribution : distributions) {
        SCOPED_TRACE(distribution.size());
        const std::vector<ContinuousSpectralMode> modes =
            ContinuousSalienceTransport::modes(distribution);
        EXPECT_TRUE(modes.empty());
        // For the non-empty lists the number of modes, 0, differs from the number of bands. For
        // the empty list the counts agree at 0, and the result must still be the default one.
        EXPECT_EQ(EdgeAwareSpectralConfidence::evaluate(distribution, modes),
                  EdgeAwareSpectralConfidence::Result{});
    }
}

TEST(ContinuousSalienceTransportTest, ASingleBandIsOneModeOfLowSalienceAndNoConfidence) {
    // All three contrasts are 0, so each logistic is σ(−0.08 / 0.17) and so is their
    // geometric mean.
    const double g = 1 / (1 + std::exp(0.08 / 0.17));
    // Guards the hand calculation itself: 0.08 / 0.17 ≈ 0.4706, e^0.4706 ≈ 1.601 and 1 / 2.601 ≈
    // 0.3845.
    EXPECT_NEAR(g, 0.3845, 5e-5);
    // The two values must give the same numbers, since normalising turns either into a mass of 1.
    for (const float value : {1.0f, 7.5f}) {
        const std::vector<float> distribution = {value};
        const std::vector<ContinuousSpectralMode> modes =
            ContinuousSalienceTransport::modes(distribution);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].sourceBand, 0);
        EXPECT_EQ(modes[0].palettePosition, 0);
        EXPECT_NEAR(modes[0].persistence, g, 1e-12);
        EXPECT_NEAR(modes[0].salience, 0.85 + 0.15 * g, 1e-12);
        // With the whole mass in one band, contribution equals salience: 0.85 + 0.15 × 0.3845 ≈
        // 0.9427.
        EXPECT_NEAR(modes[0].contribution, 0.85 + 0.15 * g, 1e-12);
        EXPECT_EQ(modes[0].prominence, 0);

        const EdgeAwareSpectralConfidence::Result result =
            EdgeAwareSpectralConfidence::evaluate(distribution, modes);
        // Confidence grows from the product of persistence and prominence, so a persistence of
        // 0.3845 counts for nothing while there is no prominence and no flank to replace it.
        EXPECT_EQ(result.confidence, 0);
        EXPECT_EQ(result.edgeProximity, std::vector<double>{1.0});
    }
}

TEST(ContinuousSalienceTransportTest, EveryBandIsAModeAndTheMeanPositionIsTheCentroid) {
    std::vector<std::vector<float>> distributions = {
        peakAt(3),
        peakAt(0, 2),
        {0.2f, 0.8f},
        // Negative values and values that are not numbers count as 0.
        {0.1f, -4.0f, 0.3f, kFloatNaN, 0.0f, 0.6f, 0.0f, 0.0f, 0.2f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
         0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f}};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        distributions.push_back(randomDistribution(seed));
    }
    for (const std::vector<float>& distribution : distributions) {
        SCOPED_TRACE(testing::PrintToString(distribution));
        const std::vector<ContinuousSpectralMode> modes =
            ContinuousSalienceTransport::modes(distribution);
        ASSERT_EQ(modes.size(), distribution.size());

        double total = 0;
        double centroid = 0;
        for (size_t i = 0; i < distribution.size(); ++i) {
            // The comparison is false for a value that is not a number, so it becomes 0 here.
            // std::max(value, 0.0) would let it through and spoil both sums.
            const double value = distribution[i] >= 0 ? distribution[i] : 0.0;
            total += value;
            centroid += value * static_cast<double>(i);
        }
        centroid /= total;

        // Turns palette positions, which run from 0 to 1, back into band units. For {0.2, 0.8} the
        // span is 1 and the centroid 0.8.
        const double span = static_cast<double>(distribution.size() - 1);
        double mass = 0;
        double weightedPosition = 0;
        for (size_t i = 0; i < modes.size(); ++i) {
            const ContinuousSpectralMode& mode = modes[i];
            EXPECT_EQ(mode.sourceBand, static_cast<int>(i));
            EXPECT_GE(mode.contribution, 0);
            EXPECT_GE(mode.persistence, 0);
            EXPECT_LE(mode.persistence, 1);
            // A persistence from 0 to 1 keeps salience between 0.85 and 1.
            EXPECT_DOUBLE_EQ(mode.salience, 0.85 + 0.15 * mode.persistence);
            EXPECT_GE(mode.prominence, 0);
            EXPECT_LT(mode.prominence, 1);
            mass += mode.contribution;
            weightedPosition += mode.contribution * mode.palettePosition * span;
        }
        // Single modes may sit away from their source band, but their weighted mean may not drift.
        // Dividing by mass is needed because contributions are scaled by salience and need not add
        // up to 1.
        EXPECT_NEAR(weightedPosition / mass, centroid, 1e-9);

        const double confidence =
            EdgeAwareSpectralConfidence::evaluate(distribution, modes).confidence;
        EXPECT_GE(confidence, 0);
        EXPECT_LE(confidence, 1);
    }
}

TEST(ContinuousSalienceTransportTest, APeakInTheMiddleKeepsANarrowPlaceAndAHighConfidence) {
    const std::vector<float> distribution = peakAt(12);
    const std::vector<ContinuousSpectralMode> modes =
        ContinuousSalienceTransport::modes(distribution);
    ASSERT_EQ(modes.size(), 24u);
    // Bands exactly three away, 9 and 15, meet neither branch. They do have mass, but their
    // positions lie outside the narrow range tested here, so they are checked one by one after the
    // loop.
    for (const ContinuousSpectralMode& mode : modes) {
        SCOPED_TRACE(mode.sourceBand);
        // The widest smoothing reaches three bands either side; beyond it there is no mass.
        if (std::abs(mode.sourceBand - 12) > 3) {
            EXPECT_EQ(mode.contribution, 0);
        } else if (std::abs(mode.sourceBand - 12) <= 2) {
            EXPECT_GT(mode.contribution, 0);
            // "About 0.515 ... 0.528" to three places.
            EXPECT_GE(mode.palettePosition, 0.5145);
            EXPECT_LT(mode.palettePosition, 0.5285);
        }
    }
    EXPECT_NEAR(modes[12].contribution, 0.324, 5e-4);
    EXPECT_NEAR(modes[9].contribution, 0.00999, 5e-5);
    EXPECT_NEAR(modes[15].contribution, 0.00999, 5e-5);
    // In band units 0.513 × 23 ≈ 11.8 and 0.531 × 23 ≈ 12.2, so modes three bands off the peak
    // still take a place right beside band 12.
    EXPECT_NEAR(modes[9].palettePosition, 0.513, 5e-4);
    EXPECT_NEAR(modes[15].palettePosition, 0.531, 5e-4);

    const EdgeAwareSpectralConfidence::Result result =
        EdgeAwareSpectralConfidence::evaluate(distribution, modes);
    EXPECT_NEAR(result.confidence, 0.687, 5e-4);
    // Far from both ends nothing is adjusted.
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(result.edgeProximity[i], 0);
        EXPECT_EQ(result.adjustedProminence[i], modes[i].prominence);
    }
}

TEST(ContinuousSalienceTransportTest, APeakAtAnEndHasNoProminenceButItsInnerFlankGivesConfidence) {
    struct Case {
        int band;
        // The flank that exists: the right one at the bottom, the left one at the top.
        int inward;
    };
    // The two cases mirror each other, so one expected confidence serves both ends.
    for (const Case& c : {Case{0, 1}, Case{23, -1}}) {
        SCOPED_TRACE(c.band);
        const std::vector<float> distribution = peakAt(c.band);
        const std::vector<ContinuousSpectralMode> modes =
            ContinuousSalienceTransport::modes(distribution);
        ASSERT_EQ(modes.size(), 24u);
        for (const ContinuousSpectralMode& mode : modes) {
            EXPECT_EQ(mode.prominence, 0);
        }
        const EdgeAwareSpectralConfidence::Result result =
            EdgeAwareSpectralConfidence::evaluate(distribution, modes);
        EXPECT_NEAR(result.confidence, 0.627, 5e-4);
        EXPECT_EQ(result.edgeProximity[c.band], 1);
        EXPECT_GT(result.innerEdgeStrength[c.band], 0);
        // With prominence p and proximity w the adjusted value is p + w × (max(p, inner) − p).
        // Here p is 0 and w is 1, which leaves exactly the inner strength, so the comparison needs
        // no tolerance.
        EXPECT_EQ(result.adjustedProminence[c.band], result.innerEdgeStrength[c.band]);
    }
}

TEST(ContinuousSalienceTransportTest, TheSoftMinimumLiesJustAboveTheMinimum) {
    for (const double x : {0.0, 1.0, -3.5, 1e-9, 2.5e6}) {
        const std::vector<double> single = {x};
        // The only weight is e^0 = 1 and its logarithm is 0, so nothing is added to the minimum
        // and the result is exact at any magnitude.
        EXPECT_EQ(ContinuousSalienceTransport::softMinimum(single, 0.012), x);
    }
    EXPECT_EQ(ContinuousSalienceTransport::softMinimum({}, 0.012), 0);

    // −T × ln((1 + e^(−1 / T)) / 2), and e^(−1 / 0.012) is negligible: T × ln 2.
    const std::vector<double> pair = {1.0, 0.0};
    EXPECT_NEAR(ContinuousSalienceTransport::softMinimum(pair, 0.012), 0.012 * std::log(2.0),
                1e-15);
    // A high temperature approaches the mean.
    EXPECT_NEAR(ContinuousSalienceTransport::softMinimum(pair, 1e6), 0.5, 1e-6);
    // A difference that is not a number weighs as much as the minimum itself.
    const std::vector<double> withNaN = {0.25, std::numeric_limits<double>::quiet_NaN()};
    // Both weights are then 1, their mean is 1 and its logarithm 0, which leaves 0.25 exactly.
    EXPECT_EQ(ContinuousSalienceTransport::softMinimum(withNaN, 0.012), 0.25);
}

TEST(ContinuousSalienceTransportTest, GroundLevelsAreTheSoftMinimaOfTheWindowsAroundEachValue) {
    // The counts surround the window's reach of five: with 6 values the window above the first one
    // just meets the last, with 7 it stops one short. With 1 and 4 every window is cut off by an
    // end.
    for (const size_t count : {1u, 4u, 6u, 7u, 24u}) {
        SCOPED_TRACE(count);
        std::vector<double> values(count);
        for (size_t i = 0; i < count; ++i) {
            // Gives 0, 0.02, 0.04, 0.01, 0.03 and repeats. The steps are close to the temperature
            // 0.012, so neighbours of the minimum also move the result and a wrong window shows
            // up.
            values[i] = static_cast<double>((i * 7) % 5) * 0.01;
        }
        std::vector<double> below(count);
        std::vector<double> above(count);
        ContinuousSalienceTransport::groundLevels(values, below, above);
        const std::span<const double> all = values;
        for (size_t i = 0; i < count; ++i) {
            // The test comes before the subtraction because size_t would wrap below 0. Both
            // windows include the value itself: for i = 7 of 24 they cover 2 to 7 and 7 to 12.
            const size_t start = i >= 5 ? i - 5 : 0;
            const size_t end = std::min(i + 5, count - 1);
            // Compared exactly, so any faster way of finding the ground levels must still give the
            // same bits as softMinimum on each window.
            EXPECT_EQ(below[i], ContinuousSalienceTransport::softMinimum(
                                    all.subspan(start, i - start + 1), 0.012));
            EXPECT_EQ(above[i],
                      ContinuousSalienceTransport::softMinimum(all.subspan(i, end - i + 1), 0.012));
        }
    }
}

} // namespace
