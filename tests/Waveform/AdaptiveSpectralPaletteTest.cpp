/*
 * Checks how a frequency is turned into a hue by interpolating between the anchors of two tables,
 * one compressed and one wide. The first test compares hues at the ends, at an anchor, between
 * anchors and for unusable input; the second checks the ascending order that interpolation relies
 * on.
 */
#include "Waveform/AdaptiveSpectralPalette.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(AdaptiveSpectralPaletteTest, InterpolatesBothTablesOnALogFrequencyAxis) {
    struct Case {
        double frequency;
        double compressed;
        double wide;
    };
    const Case cases[] = {
        {40, 35, 35},
        {20000, 205, 280},
        // Outside 40 ... 20000 Hz the ends are used; not a number counts as 40 Hz.
        {10, 35, 35},
        {30000, 205, 280},
        {std::numeric_limits<double>::quiet_NaN(), 35, 35},
        // 600 × √2 lies halfway between 600 and 1200 Hz in log2: (75 + 90) / 2, (110 + 135) / 2.
        {600 * std::sqrt(2.0), 82.5, 122.5},
        // An anchor itself.
        {2000, 110, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        // The tolerance allows for the rounding of the logarithms; the expected hues themselves
        // are exact.
        EXPECT_NEAR(AdaptiveSpectralPalette::interpolate(
                        AdaptiveSpectralPalette::compressedAnchors(), c.frequency),
                    c.compressed, 1e-9);
        EXPECT_NEAR(AdaptiveSpectralPalette::interpolate(AdaptiveSpectralPalette::wideAnchors(),
                                                         c.frequency),
                    c.wide, 1e-9);
    }
}

TEST(AdaptiveSpectralPaletteTest, AnEmptyTableGivesZeroAndTheTablesAscend) {
    // Without anchors there is no end to fall back on, so the result is 0 at any frequency.
    EXPECT_EQ(AdaptiveSpectralPalette::interpolate({}, 1000), 0);
    for (const auto* table :
         {&AdaptiveSpectralPalette::compressedAnchors(), &AdaptiveSpectralPalette::wideAnchors()}) {
        // Starts at 1 because each anchor is compared with the one before. Two equal frequencies
        // would leave an interval of no width to interpolate over.
        for (size_t k = 1; k < table->size(); ++k) {
            EXPECT_LT((*table)[k - 1].frequency, (*table)[k].frequency);
            EXPECT_LT((*table)[k - 1].hueDegrees, (*table)[k].hueDegrees);
        }
    }
}

} // namespace
