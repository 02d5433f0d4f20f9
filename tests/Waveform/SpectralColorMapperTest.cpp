/*
 * Checks the way from band energies to one sRGB colour. Its steps are tested alone first: the
 * confidence sets the blend of two hue tables, and a mode's position sets the frequency at which
 * they are read. The whole mapping then runs with the production palette and hue transfer,
 * including input without energy and peaks in each band.
 */
#include "Waveform/SpectralColorMapper.h"

#include "Waveform/AdaptiveSpectralPalette.h"
#include "Waveform/SpectralOKLab.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace {

SpectralColorMapper productionMapper() {
    return {WaveformPalette::orsan(), PrismaticHueTransfer::production()};
}

// The single-precision values nearest to 0.84, 0.89 and 0.96, written out as doubles. The tests
// compare exactly, so the short decimals would not match.
const SpectralSRGBColor neutral{0.8399999737739563, 0.8899999856948853, 0.9599999785423279};

// The band must lie in 0 to bands − 1, since the index is not checked.
std::vector<float> peakInBand(int band, int bands = 24) {
    std::vector<float> distribution(static_cast<size_t>(bands), 0.0f);
    distribution[static_cast<size_t>(band)] = 1.0f;
    return distribution;
}

TEST(SpectralColorMapperTest, GivesTheNeutralColourWithoutColoursOrEnergy) {
    const SpectralColorMapper mapper = productionMapper();
    // With colours switched off even a clear peak stays neutral.
    EXPECT_EQ(mapper.sRGBColor(peakInBand(12), false), neutral);
    EXPECT_EQ(mapper.sRGBColor(std::vector<float>(24, 1.0f / 24), false), neutral);
    // An empty, an all-zero and an all-negative distribution each count as having no energy.
    EXPECT_EQ(mapper.sRGBColor({}, true), neutral);
    EXPECT_EQ(mapper.sRGBColor(std::vector<float>(24, 0.0f), true), neutral);
    EXPECT_EQ(mapper.sRGBColor(std::vector<float>(24, -0.5f), true), neutral);
    EXPECT_NE(mapper.sRGBColor(peakInBand(12), true), neutral);
}

TEST(SpectralColorMapperTest, BlendsTheHueTablesByTheSmootherstepOfConfidence) {
    struct Case {
        double confidence;
        double blend;
    };
    // The blend is complete at a confidence of 0.75, so u is the confidence divided by 0.75 and
    // limited to 0 to 1: 0.375 gives u = 0.5 and a blend of 0.5. NaN gives 0, which is the
    // compressed table alone.
    for (const Case& c : {Case{0, 0}, Case{0.375, 0.5}, Case{0.75, 1}, Case{1, 1}, Case{-1, 0},
                          Case{std::numeric_limits<double>::quiet_NaN(), 0},
                          // u = 0.25: 0.25³ × (0.25 × (1.5 − 15) + 10) = 0.103515625
                          Case{0.1875, 0.103515625}}) {
        EXPECT_DOUBLE_EQ(SpectralColorMapper::hueBlend(c.confidence), c.blend) << c.confidence;
    }
}

TEST(SpectralColorMapperTest, TakesHuesFromTheTablesAtTheModesFrequency) {
    // Position p is 40 × 500^p Hz: 0 is 40 Hz, 1 is 20 kHz.
    EXPECT_DOUBLE_EQ(SpectralColorMapper::paletteHueDegrees(0, 0), 35);
    EXPECT_DOUBLE_EQ(SpectralColorMapper::paletteHueDegrees(0, 1), 35);
    // The second argument is the blend: at 20 kHz the compressed table (0) ends at 205° and the
    // wide one (1) at 280°.
    EXPECT_NEAR(SpectralColorMapper::paletteHueDegrees(1, 0), 205, 1e-9);
    EXPECT_NEAR(SpectralColorMapper::paletteHueDegrees(1, 1), 280, 1e-9);
    // Positions outside 0 to 1 take the hue of the nearer end.
    EXPECT_NEAR(SpectralColorMapper::paletteHueDegrees(1.3, 1), 280, 1e-9);
    EXPECT_DOUBLE_EQ(SpectralColorMapper::paletteHueDegrees(-0.2, 1), 35);
    for (double p : {0.1, 0.35, 0.5, 0.8}) {
        const double f = 40 * std::pow(500.0, p);
        const double compressed =
            AdaptiveSpectralPalette::interpolate(AdaptiveSpectralPalette::compressedAnchors(), f);
        const double wide =
            AdaptiveSpectralPalette::interpolate(AdaptiveSpectralPalette::wideAnchors(), f);
        // The tables must lie more than a degree apart here, or the mean checked next could not be
        // told from either of them.
        EXPECT_LT(compressed + 1, wide) << p;
        EXPECT_NEAR(SpectralColorMapper::paletteHueDegrees(p, SpectralColorMapper::hueBlend(0.375)),
                    (compressed + wide) / 2, 1e-9)
            << p;
    }
    // Bit for bit the tables' own interpolation, blended, at every position of a fine sweep.
    for (int step = -10; step <= 1010; ++step) {
        // The sweep runs from −0.01 to 1.01, so it also crosses both limits of the position.
        const double p = step / 1000.0;
        const double f = 40 * std::pow(500.0, std::clamp(p, 0.0, 1.0));
        const double compressed =
            AdaptiveSpectralPalette::interpolate(AdaptiveSpectralPalette::compressedAnchors(), f);
        const double wide =
            AdaptiveSpectralPalette::interpolate(AdaptiveSpectralPalette::wideAnchors(), f);
        for (double blend : {0.0, 0.3, 1.0}) {
            // Exact equality ties the mapper to this very form of the blend; an equal formula in
            // another order could differ in the last bit.
            ASSERT_EQ(SpectralColorMapper::paletteHueDegrees(p, blend),
                      compressed + blend * (wide - compressed))
                << p << " blended " << blend;
        }
    }
}

TEST(SpectralColorMapperTest, ColoursASingleBandWithThePaletteStartAtThirtyFiveDegrees) {
    // One band: one mode at position 0 (40 Hz, 35° in both tables), which the production curve
    // keeps; lightness and chroma are those of the palette's first stop.
    const SpectralOKLab first =
        SpectralOKLab::fromSRGB(VividSpectralMixer::sample(WaveformPalette::orsan(), 0));
    // In OKLab the length of (a, b) is the chroma and its angle the hue, so the stop's own hue can
    // be swapped for 35° while its lightness and chroma stay.
    const double chroma = std::hypot(first.a, first.b);
    const double hue = 35 * std::numbers::pi / 180;
    const SpectralSRGBColor expected =
        SpectralOKLab{first.L, chroma * std::cos(hue), chroma * std::sin(hue)}.toSRGB();
    const SpectralSRGBColor color = productionMapper().sRGBColor(std::vector<float>{1.0f}, true);
    EXPECT_NEAR(color.red, expected.red, 1e-12);
    EXPECT_NEAR(color.green, expected.green, 1e-12);
    EXPECT_NEAR(color.blue, expected.blue, 1e-12);
}

TEST(SpectralColorMapperTest, KeepsEveryComponentWithinTheUnitRange) {
    const SpectralColorMapper mapper = productionMapper();
    for (int band = 0; band < 24; ++band) {
        // Each band is tried alone and with a half-strong partner nine bands on, wrapping at the
        // top: band 20 is paired with band 5.
        for (const std::vector<float>& distribution :
             {peakInBand(band), [&] {
                  std::vector<float> pair = peakInBand(band);
                  pair[static_cast<size_t>((band + 9) % 24)] = 0.5f;
                  return pair;
              }()}) {
            const SpectralSRGBColor c = mapper.sRGBColor(distribution, true);
            for (double component : {c.red, c.green, c.blue}) {
                EXPECT_GE(component, 0) << band;
                EXPECT_LE(component, 1) << band;
            }
        }
    }
}

} // namespace
