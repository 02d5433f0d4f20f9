/*
 * Checks how a distribution and its modes become one confidence, and how prominence is raised near
 * the ends of the spectrum. Modes come from the transport or are made up by hand where a case
 * needs a mode in a chosen place. The last test ties two routes together: evaluating from the
 * distribution, and computing from the ground levels the transport leaves in its buffers. Both
 * must give the same number, so a change to one route has to be made in the other as well.
 */
#include "Waveform/EdgeAwareSpectralConfidence.h"
#include "Waveform/ContinuousSalienceTransport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(EdgeAwareSpectralConfidenceTest, GivesTheEmptyResultWhenModesAndBandsDisagree) {
    std::vector<float> distribution(24, 0.0f);
    distribution[12] = 1;
    const std::vector<ContinuousSpectralMode> modes =
        ContinuousSalienceTransport::modes(distribution);
    ASSERT_EQ(modes.size(), 24u);
    const EdgeAwareSpectralConfidence::Result empty;
    EXPECT_EQ(EdgeAwareSpectralConfidence::evaluate(distribution, std::span(modes).first(23)),
              empty);
    EXPECT_EQ(EdgeAwareSpectralConfidence::evaluate(std::span(distribution).first(23), modes),
              empty);

    // Contributions that hold no positive weight: negative ones and ones that are not numbers
    // add nothing.
    std::vector<ContinuousSpectralMode> weightless = modes;
    for (size_t i = 0; i < weightless.size(); ++i) {
        // Odd bands get −1, bands 0, 6, 12 and 18 get a value that is not a number, and the other
        // even bands get 0.
        weightless[i].contribution =
            i % 2 ? -1.0 : (i % 3 ? 0.0 : std::numeric_limits<double>::quiet_NaN());
    }
    EXPECT_EQ(EdgeAwareSpectralConfidence::evaluate(distribution, weightless), empty);
    // One positive contribution decides the whole confidence.
    weightless[12].contribution = 0.001;
    // The confidence is a mean weighted by contribution, so with one weight left its size, 0.001,
    // cancels out. Band 12 is far from both ends, so its prominence enters unadjusted.
    EXPECT_NEAR(EdgeAwareSpectralConfidence::evaluate(distribution, weightless).confidence,
                std::sqrt(modes[12].persistence * modes[12].prominence), 1e-12);
}

TEST(EdgeAwareSpectralConfidenceTest, RaisesProminenceTowardsTheInnerFlankNearTheEnds) {
    // A falling spectrum, with a made-up mode list to place each mode where the case needs.
    std::vector<float> distribution(24, 0.0f);
    distribution[0] = 1;
    distribution[1] = 0.5f;
    std::vector<ContinuousSpectralMode> modes(24);
    for (int i = 0; i < 24; ++i) {
        // Only mode 0 has any weight, so the overall confidence is that of mode 0 alone, with
        // persistence 0.5 and prominence 0.1.
        modes[i] = {i, i / 23.0, i == 0 ? 1.0 : 0.0, 0.85, 0.5, 0.1};
    }
    struct Case {
        double position;
        double proximity;
    };
    // y = position × 23; nearBottom = 1 − S(y / 2) with S(0.5) = 0.5.
    const Case cases[] = {
        {0.0, 1.0},       {-0.3, 1.0},     {std::numeric_limits<double>::quiet_NaN(), 1.0},
        {1.0 / 23, 0.5},  {2.0 / 23, 0.0}, {0.5, 0.0},
        {22.0 / 23, 0.5}, {1.4, 1.0}};
    // At position 1/23, y is 1 and S(0.5) leaves 0.5; at 2/23, y is 2 and nothing is left. 22/23
    // mirrors 1/23 at the top. Positions outside 0 to 1 act like the nearer end, and one that is
    // not a number counts as fully at an end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        modes[0].palettePosition = c.position;
        const EdgeAwareSpectralConfidence::Result result =
            EdgeAwareSpectralConfidence::evaluate(distribution, modes);
        EXPECT_NEAR(result.edgeProximity[0], c.proximity, 1e-12);
        // Read back from the result because this loop checks the blending, not the strength
        // itself.
        const double inner = result.innerEdgeStrength[0];
        // The maximum means that a weak flank never lowers prominence. With proximity 0.5, an
        // inner strength of 0.6 would give 0.1 + 0.5 × 0.5 = 0.35.
        EXPECT_NEAR(result.adjustedProminence[0], 0.1 + c.proximity * (std::max(0.1, inner) - 0.1),
                    1e-12);
        EXPECT_NEAR(result.confidence, std::sqrt(0.5 * result.adjustedProminence[0]), 1e-12);
    }
    // Band 0 falls to the right and has no left flank: the inner flank near the bottom is
    // strong, near the top it is the missing one.
    modes[0].palettePosition = 0;
    EXPECT_GT(EdgeAwareSpectralConfidence::evaluate(distribution, modes).innerEdgeStrength[0], 0.5);
    modes[0].palettePosition = 1;
    EXPECT_EQ(EdgeAwareSpectralConfidence::evaluate(distribution, modes).innerEdgeStrength[0], 0);
}

TEST(EdgeAwareSpectralConfidenceTest, ConvolvesWithTheEndsRepeated) {
    const std::vector<double> kernel = {0.25, 0.5, 0.25};
    struct Case {
        std::vector<double> values;
        std::vector<double> kernel;
        std::vector<double> expected;
    };
    // For {1, 0, 0} the missing left neighbour repeats the 1, so the first output is 0.25 + 0.5 =
    // 0.75. An empty kernel still gives one 0 for each value. With {0.5, 0.5} each output averages
    // a value with the one before it, so the 4 spreads to the right.
    const Case cases[] = {
        {{}, kernel, {}},
        {{1, 2, 3}, {}, {0, 0, 0}},
        {{1, 0, 0}, kernel, {0.75, 0.25, 0}},
        {{4}, kernel, {4}},
        {{0, 0, 8, 0}, {1}, {0, 0, 8, 0}},
        // An even kernel is centred on its later middle tap.
        {{0, 4, 0}, {0.5, 0.5}, {0, 2, 2}},
    };
    for (const Case& c : cases) {
        // Exact comparison works because all these values and weights are exact in binary.
        EXPECT_EQ(EdgeAwareSpectralConfidence::convolve(c.values, c.kernel), c.expected);
    }
}

TEST(EdgeAwareSpectralConfidenceTest, TheConfidenceFromTheModesGroundIsTheEvaluatedOne) {
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    // Draws from the shared generator, so the order of the calls below decides which values each
    // list gets. silentShare is the rough share of bands set to 0.
    const auto random = [&](size_t count, float silentShare) {
        std::vector<float> values(count);
        for (float& value : values) {
            value = uniform(generator);
            value = value < silentShare ? 0.0f : value;
        }
        // Guarantees positive energy even if every drawn value was silenced; otherwise there would
        // be no modes to compare.
        values[count / 2] = 1;
        return values;
    };
    std::vector<float> edgePeak(24, 0.0f);
    edgePeak[0] = 1;
    edgePeak[1] = 0.2f;
    std::vector<float> twoTones(24, 0.0f);
    twoTones[3] = 0.6f;
    twoTones[19] = 0.4f;
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> distributions = {
        {1.0f},
        {0.3f, 0.7f},
        edgePeak,
        twoTones,
        {0.2f, -1.0f, notANumber, 0.5f, 0.0f, 0.3f, 0.1f},
        random(24, 0),
        random(24, 0.7f),
        random(24, 0.95f),
        random(90, 0.3f),
    };
    for (const std::vector<float>& distribution : distributions) {
        SCOPED_TRACE(::testing::PrintToString(distribution));
        const size_t count = distribution.size();
        std::vector<ContinuousSpectralMode> modes(count);
        std::vector<double> medium(count);
        std::vector<double> below(count);
        std::vector<double> above(count);
        // This overload fills buffers owned by the caller, each with one element for each band.
        // Its result must be true before the ground levels in them are used.
        ASSERT_TRUE(ContinuousSalienceTransport::modes(distribution, modes, medium, below, above));
        EXPECT_EQ(modes, ContinuousSalienceTransport::modes(distribution));
        const double confidence =
            EdgeAwareSpectralConfidence::evaluate(distribution, modes).confidence;
        // Must match to the last bit, so both routes have to do the same arithmetic in the same
        // order.
        EXPECT_EQ(EdgeAwareSpectralConfidence::confidence(modes, medium, below, above), confidence);
    }
}

} // namespace
