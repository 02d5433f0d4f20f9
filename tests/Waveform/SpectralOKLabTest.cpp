/*
 * Checks the conversion between sRGB and OKLab and the mapping of colours that sRGB cannot show.
 * rawSRGB converts without limits, while toSRGB lowers the chroma by repeated halving until the
 * colour fits, keeping lightness and hue. Known colours and round trips come first, then the
 * distance from the gamut's edge, and at the end a plain version of the search must give the same
 * result to the bit.
 */
#include "Waveform/SpectralOKLab.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>

namespace {

// The limits belong to the gamut and there is no tolerance. NaN fails the comparisons and so
// counts as outside.
bool insideGamut(const SpectralSRGBColor& c) {
    return c.red >= 0 && c.red <= 1 && c.green >= 0 && c.green <= 1 && c.blue >= 0 && c.blue <= 1;
}

TEST(SpectralOKLabTest, WhiteAndBlackSitAtTheEndsOfTheLightnessAxis) {
    const SpectralOKLab white = SpectralOKLab::fromSRGB({1, 1, 1});
    EXPECT_NEAR(white.L, 1, 1e-6);
    EXPECT_NEAR(white.a, 0, 1e-6);
    EXPECT_NEAR(white.b, 0, 1e-6);
    EXPECT_EQ(SpectralOKLab::fromSRGB({0, 0, 0}), (SpectralOKLab{0, 0, 0}));
    // A pure red lies at a positive a and b (hue about 29°).
    const SpectralOKLab red = SpectralOKLab::fromSRGB({1, 0, 0});
    EXPECT_NEAR(red.L, 0.628, 1e-3);
    EXPECT_NEAR(std::atan2(red.b, red.a) * 180 / std::numbers::pi, 29.2, 0.1);
}

TEST(SpectralOKLabTest, ColoursInsideTheGamutPassUnchanged) {
    // Includes a corner of the gamut, pure blue, and components of 0.002 and 0.03, which fall on
    // the straight part of the sRGB curve near black.
    const SpectralSRGBColor colours[] = {
        {0.96, 0.25, 0.12}, {0.1, 0.68, 0.94}, {0.84, 0.89, 0.96}, {0, 0, 1}, {0.002, 0.5, 0.03}};
    for (const SpectralSRGBColor& colour : colours) {
        const SpectralOKLab lab = SpectralOKLab::fromSRGB(colour);
        // Exact, since a colour that fits must not enter the chroma search at all.
        EXPECT_EQ(lab.toSRGB(), lab.rawSRGB());
        const SpectralSRGBColor back = lab.toSRGB();
        EXPECT_NEAR(back.red, colour.red, 1e-6);
        EXPECT_NEAR(back.green, colour.green, 1e-6);
        EXPECT_NEAR(back.blue, colour.blue, 1e-6);
    }
}

TEST(SpectralOKLabTest, ColoursOutsideTheGamutKeepLightnessAndHueAndLoseJustEnoughChroma) {
    for (const double lightness : {0.45, 0.7, 0.9}) {
        for (double hueDegrees = 0; hueDegrees < 360; hueDegrees += 30) {
            SCOPED_TRACE(testing::Message() << lightness << " " << hueDegrees);
            const double hue = hueDegrees * std::numbers::pi / 180;
            const double chroma = 0.5; // outside the gamut at every hue and these lightnesses
            const SpectralOKLab lab{lightness, chroma * std::cos(hue), chroma * std::sin(hue)};
            // Guards the test itself: a colour already inside would pass without being mapped.
            ASSERT_FALSE(insideGamut(lab.rawSRGB()));

            const SpectralSRGBColor mapped = lab.toSRGB();
            ASSERT_TRUE(insideGamut(mapped));
            const SpectralOKLab back = SpectralOKLab::fromSRGB(mapped);
            EXPECT_NEAR(back.L, lightness, 1e-7);
            const double mappedChroma = std::hypot(back.a, back.b);
            ASSERT_GT(mappedChroma, 0);
            // atan2 gives angles from −180° to 180° while the hue runs up to 330°. At 330° it
            // returns −30°, and the remainder turns the difference of −360° into 0.
            EXPECT_NEAR(std::remainder(std::atan2(back.b, back.a) - hue, 2 * std::numbers::pi), 0,
                        1e-6);

            // The gamut's edge at this lightness and hue, found much finer than the mapping does.
            double lo = 0;
            double hi = chroma;
            // Sixty halvings of 0.5 bring lo and hi together as closely as a double allows, so lo
            // can serve as the true edge.
            for (int step = 0; step < 60; ++step) {
                const double mid = (lo + hi) / 2;
                const SpectralOKLab probe{lightness, mid * std::cos(hue), mid * std::sin(hue)};
                (insideGamut(probe.rawSRGB()) ? lo : hi) = mid;
            }
            EXPECT_LE(mappedChroma, lo + 1e-7);
            // The mapping may stop short of the edge by its last step, 0.5 / 2^18 or about 1.9e-6;
            // the further 1e-7 absorbs the error of converting back.
            EXPECT_LT(lo - mappedChroma, chroma / (1 << 18) + 1e-7);
        }
    }
}

TEST(SpectralOKLabTest, ALightnessBeyondTheGamutBecomesItsLimitedGrey) {
    // Not even the grey of this lightness fits, with or without chroma.
    EXPECT_EQ((SpectralOKLab{1.3, 0.1, -0.05}.toSRGB()), (SpectralSRGBColor{1, 1, 1}));
    // Without chroma there is nothing to reduce, and limiting the components alone must give the
    // same white.
    EXPECT_EQ((SpectralOKLab{1.3, 0, 0}.toSRGB()), (SpectralSRGBColor{1, 1, 1}));
    EXPECT_EQ((SpectralOKLab{-0.2, 0.1, 0.1}.toSRGB()), (SpectralSRGBColor{0, 0, 0}));
}

// The gamut mapping as plainly as it can be written: every candidate encoded and tested.
SpectralSRGBColor plainlyMapped(const SpectralOKLab& lab) {
    const auto limited = [](const SpectralSRGBColor& c) {
        // NaN fails both comparisons and becomes 0.
        const auto clamp01 = [](double x) { return x > 1 ? 1 : (x >= 0 ? x : 0); };
        return SpectralSRGBColor{clamp01(c.red), clamp01(c.green), clamp01(c.blue)};
    };
    const SpectralSRGBColor raw = lab.rawSRGB();
    const double chroma = std::hypot(lab.a, lab.b);
    // Written as a negation so that a NaN chroma also skips the search, as a chroma of 0 does.
    if (insideGamut(raw) || !(chroma > 0)) {
        return limited(raw);
    }
    const double hue = std::atan2(lab.b, lab.a);
    double lo = 0;
    double hi = chroma;
    // Starts as the grey of this lightness, so if no candidate fits, that grey is what gets
    // limited in the end.
    SpectralOKLab best{lab.L, 0, 0};
    // The number of steps, the midpoints and the use of cos and sin all affect the last bits. As
    // the results are compared exactly, a change to the search in toSRGB must be repeated here.
    for (int step = 0; step < 18; ++step) {
        const double mid = (lo + hi) / 2;
        const SpectralOKLab candidate{lab.L, mid * std::cos(hue), mid * std::sin(hue)};
        if (insideGamut(candidate.rawSRGB())) {
            lo = mid;
            // Keeps the candidate that passed, which is the one at chroma lo, so the result is
            // never an untested colour.
            best = candidate;
        } else {
            hi = mid;
        }
    }
    return limited(best.rawSRGB());
}

TEST(SpectralOKLabTest, GamutMappingDecidesExactlyAsIfEveryCandidateWereEncoded) {
    // The fixed seed makes a run repeatable, so a failing colour turns up again.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lightness(-0.05, 1.05);
    std::uniform_real_distribution<double> axis(-0.45, 0.45);
    // Divided by 100 for the lightness, this keeps L within 0.0002 of 1, while a and b reach 0.02
    // either way.
    std::uniform_real_distribution<double> small(-0.02, 0.02);
    for (int i = 0; i < 40000; ++i) {
        // Half of them near white, where the candidates' components crowd around 1.
        const SpectralOKLab lab =
            i % 2 == 0 ? SpectralOKLab{lightness(random), axis(random), axis(random)}
                       : SpectralOKLab{1 + small(random) / 100, small(random), small(random)};
        const SpectralSRGBColor expected = plainlyMapped(lab);
        // Exact equality catches a single wrong decision in the search, since it would change the
        // chroma reached; the printed L, a and b allow the case to be tried alone.
        ASSERT_EQ(lab.toSRGB(), expected) << lab.L << " " << lab.a << " " << lab.b;
    }
}

} // namespace
