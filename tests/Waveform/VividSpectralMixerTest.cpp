/*
 * Checks how a mixer blends several spectral modes into one sRGB colour. Lightness and chroma come
 * from the palette at each mode's position, weighted by contribution, while the hue is the
 * weighted mean of hues passed in degrees beside the modes. A hue transfer then bends that mean
 * before the colour is brought into the gamut. Most tests use a transfer that leaves the hue
 * alone, so the expected colour can be worked out independently, and one compares the bending
 * mixer against it.
 */
#include "Waveform/VividSpectralMixer.h"

#include "Waveform/SpectralOKLab.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The tests vary position and contribution alone; the remaining fields hold the same values
// throughout.
ContinuousSpectralMode mode(double palettePosition, double contribution) {
    return {0, palettePosition, contribution, 1, 1, 0};
}

// A mixer whose transfer passes the mean hue through unchanged, which makes it the reference for
// the bending one.
VividSpectralMixer unbent() {
    return {WaveformPalette::orsan(), PrismaticHueTransfer(0, PrismCurveDefinition::neutral())};
}

VividSpectralMixer production() {
    return {WaveformPalette::orsan(), PrismaticHueTransfer::production()};
}

void expectColour(const SpectralSRGBColor& actual, const SpectralSRGBColor& expected,
                  double tolerance) {
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
}

// The angle is in radians between −π and π, whereas the mixer takes degrees, so callers convert
// with 180 / π.
double hueOf(const SpectralOKLab& lab) {
    return std::atan2(lab.b, lab.a);
}

TEST(VividSpectralMixerTest, SamplesThePaletteLinearlyBetweenItsStops) {
    // Positions outside 0 to 1 take the colour of the nearest end: −0.5 gives the first stop and
    // 1.5 the last. At 0.12 the red is midway between 0.96 and 1.00, hence 0.98.
    const struct {
        double position;
        SpectralSRGBColor colour;
    } cases[] = {
        // Halfway between the stops at 0 and 0.24.
        {0.12, {0.98, 0.40, 0.14}},
        {0.48, {0.86, 0.67, 0.32}},
        {-0.5, {0.96, 0.25, 0.12}},
        {1.5, {0.10, 0.68, 0.94}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        expectColour(VividSpectralMixer::sample(WaveformPalette::orsan(), c.position), c.colour,
                     1e-6);
    }
    // A palette without stops yields white. With a single stop its colour holds at any position,
    // each component limited to 0 to 1, so 1.5 becomes 1 and −0.25 becomes 0.
    WaveformPalette palette;
    EXPECT_EQ(VividSpectralMixer::sample(palette, 0.3), (SpectralSRGBColor{1, 1, 1}));
    palette.stops = {{0.5f, 1.5f, -0.25f, 0.5f}};
    EXPECT_EQ(VividSpectralMixer::sample(palette, 0.7), (SpectralSRGBColor{1, 0, 0.5}));
}

TEST(VividSpectralMixerTest, GivesTheNeutralColourWhenNoModeContributes) {
    const VividSpectralMixer mixer = production();
    const std::vector<ContinuousSpectralMode> silent = {mode(0.2, 0), mode(0.6, 0)};
    // Negative and NaN contributions count as silence. Were they summed, the weights would turn
    // negative or NaN and spoil the whole colour.
    const std::vector<ContinuousSpectralMode> negative = {mode(0.2, -1), mode(0.6, nan)};
    const std::vector<double> twoHues = {100, 150};
    for (const auto& modes : {silent, negative, std::vector<ContinuousSpectralMode>{}}) {
        SCOPED_TRACE(modes.size());
        // The hue list is cut to the number of modes, so these cases reach the neutral colour
        // through silence or emptiness and not through a mismatch of lengths.
        expectColour(mixer.sRGBColor(modes, std::span(twoHues).first(modes.size())),
                     {0.84, 0.89, 0.96}, 1e-6);
    }
    // One hue per mode is the caller's promise; without it the colour stays neutral.
    const std::vector<double> oneHue = {100};
    const std::vector<ContinuousSpectralMode> sounding = {mode(0.2, 1), mode(0.6, 1)};
    expectColour(mixer.sRGBColor(sounding, oneHue), {0.84, 0.89, 0.96}, 1e-6);
}

TEST(VividSpectralMixerTest, AModeWithThePalettesOwnHueGivesThePaletteColourWhenUnbent) {
    const VividSpectralMixer mixer = unbent();
    // Multiples of 1/512 are exactly where the mixer keeps its hue samples, so the stored hue
    // belongs to the position without any interpolation.
    for (const int index : {0, 61, 256, 400, 512}) {
        SCOPED_TRACE(index);
        const double position = index / 512.0;
        // The contribution of a lone mode cancels out once the weights are divided by their sum;
        // 0.7 gives the same colour as 1 would.
        const std::vector<ContinuousSpectralMode> modes = {mode(position, 0.7)};
        const std::vector<double> hue = {mixer.unwrappedHueSamples()[index] * 180 /
                                         std::numbers::pi};
        expectColour(mixer.sRGBColor(modes, hue),
                     VividSpectralMixer::sample(WaveformPalette::orsan(), position), 1e-6);
    }
}

TEST(VividSpectralMixerTest, EveryPositionMixesToThePalettesOwnColourWhenUnbent) {
    // Where a stop's component beyond 1 is limited the palette's lightness and chroma have a
    // kink; the colour must come out just as exactly there. (Colours at the edge of the gamut
    // may lose up to C / 2^18 of their chroma in the round trip.)
    WaveformPalette kinked = WaveformPalette::orsan();
    // Red runs from 1.25 at 0 to 0.65 at 0.5 and falls below 1 at 0.25 / 1.2 ≈ 0.208, in the
    // middle of a segment. The two stops at 0.5 add a sudden jump of colour.
    kinked.stops = {{0.0f, 1.25f, 0.3f, 0.5f},
                    {0.5f, 0.65f, 0.6f, 0.2f},
                    {0.5f, 0.2f, 0.9f, 0.3f},
                    {1.0f, 0.6f, 0.5f, 0.7f}};
    for (const WaveformPalette& palette : {WaveformPalette::orsan(), kinked}) {
        const VividSpectralMixer mixer(palette,
                                       PrismaticHueTransfer(0, PrismCurveDefinition::neutral()));
        // Steps of 1/997 fall between the 1/512 sample positions except at the ends, so a mixer
        // that interpolated a coarse table would show its error. The first and last few positions
        // lie outside 0 to 1.
        for (int n = -3; n <= 1000; ++n) {
            const double position = n / 997.0;
            SCOPED_TRACE(position);
            const SpectralSRGBColor colour = VividSpectralMixer::sample(palette, position);
            const std::vector<ContinuousSpectralMode> modes = {mode(position, 0.4)};
            // The hue is taken from the very colour expected, which leaves lightness and chroma as
            // the quantities under test.
            const std::vector<double> hue = {hueOf(SpectralOKLab::fromSRGB(colour)) * 180 /
                                             std::numbers::pi};
            expectColour(mixer.sRGBColor(modes, hue), colour, 5e-6);
        }
    }
}

TEST(VividSpectralMixerTest, TakesLightnessAndChromaFromThePaletteAndTheHueFromTheModes) {
    const VividSpectralMixer mixer = unbent();
    // Contributions of 1, 0 and 3 become weights of 0.25, 0 and 0.75.
    const std::vector<ContinuousSpectralMode> modes = {mode(0.1, 1), mode(0.5, 0), mode(0.9, 3)};
    const SpectralOKLab low =
        SpectralOKLab::fromSRGB(VividSpectralMixer::sample(WaveformPalette::orsan(), 0.1));
    const SpectralOKLab high =
        SpectralOKLab::fromSRGB(VividSpectralMixer::sample(WaveformPalette::orsan(), 0.9));
    const double lightness = 0.25 * low.L + 0.75 * high.L;
    const double chroma = std::sqrt(0.25 * std::pow(std::hypot(low.a, low.b), 2) +
                                    0.75 * std::pow(std::hypot(high.a, high.b), 2));
    // Counts the hues whose colour fits the gamut, so that the exact chroma check cannot be
    // skipped for all of them unnoticed.
    int fitting = 0;
    for (const double degrees : {20.0, 60.0, 140.0, 260.0}) {
        SCOPED_TRACE(degrees);
        // The silent middle mode's hue must not count.
        const std::vector<double> hues = {degrees - 40, 1000, degrees + 40 / 3.0};
        const SpectralOKLab mixed = SpectralOKLab::fromSRGB(mixer.sRGBColor(modes, hues));
        // Lightness and hue must hold whether or not the colour fits, so a colour outside the
        // gamut gives up chroma alone.
        EXPECT_NEAR(mixed.L, lightness, 1e-6);
        // The remainder folds the difference into ±π, since atan2 may report the same direction a
        // full turn away.
        EXPECT_NEAR(
            std::remainder(hueOf(mixed) - degrees * std::numbers::pi / 180, 2 * std::numbers::pi),
            0, 1e-5);
        // The chroma is the root mean square of the palette chromas, lowered only where that
        // colour lies outside the gamut.
        const double hue = degrees * std::numbers::pi / 180;
        // The unlimited conversion shows whether the wanted colour has all components within 0 to
        // 1.
        const SpectralSRGBColor raw =
            SpectralOKLab{lightness, chroma * std::cos(hue), chroma * std::sin(hue)}.rawSRGB();
        const bool fits = std::min({raw.red, raw.green, raw.blue}) >= 0 &&
                          std::max({raw.red, raw.green, raw.blue}) <= 1;
        fitting += fits ? 1 : 0;
        if (fits) {
            EXPECT_NEAR(std::hypot(mixed.a, mixed.b), chroma, 1e-6);
        } else {
            EXPECT_LT(std::hypot(mixed.a, mixed.b), chroma);
        }
    }
    EXPECT_GE(fitting, 1);
}

TEST(VividSpectralMixerTest, HuesAreAveragedUnwrappedSoTheyNeverCancelAcrossTheSeam) {
    const VividSpectralMixer mixer = unbent();
    const std::vector<ContinuousSpectralMode> pair = {mode(0.3, 1), mode(0.3, 1)};
    const std::vector<ContinuousSpectralMode> single = {mode(0.3, 1)};
    // The plain mean of 350 and 370 is 360, the same direction as 0. Callers must therefore pass
    // neighbouring hues unwrapped: 350 and 10 would average to 180, the opposite side.
    const std::vector<double> acrossSeam = {350, 370};
    const std::vector<double> atSeam = {0};
    expectColour(mixer.sRGBColor(pair, acrossSeam), mixer.sRGBColor(single, atSeam), 1e-9);

    // Many more modes than bands in a standard frame mix the same way.
    const std::vector<ContinuousSpectralMode> many(100, mode(0.3, 0.01));
    // Half the modes at 10° and half at −10°, all with equal weight, average to 0°.
    std::vector<double> manyHues(100, 10);
    std::fill(manyHues.begin(), manyHues.begin() + 50, -10);
    expectColour(mixer.sRGBColor(many, manyHues), mixer.sRGBColor(single, atSeam), 1e-9);
}

TEST(VividSpectralMixerTest, ProductionBendsTheMixedHueAlongTheAcceptedCurve) {
    const VividSpectralMixer bent = production();
    const VividSpectralMixer plain = unbent();
    const PrismCurveEvaluator curve(PrismCurveDefinition::acceptedProduction());
    const std::vector<ContinuousSpectralMode> modes = {mode(0.4, 1)};
    // The hue 35 stays put, while 255 and 300 both land on 330, so the curve is flat there and
    // distinct hues can merge.
    const struct {
        double mixedHue;
        double bentHue;
    } cases[] = {{35, 35}, {255, 330}, {300, 330}, {100, curve.targetHue(100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mixedHue);
        const std::vector<double> mixed = {c.mixedHue};
        const std::vector<double> expected = {c.bentHue};
        // Giving the plain mixer the already bent hue must match the bent mixer, which shows that
        // the transfer touches the hue and nothing else.
        expectColour(bent.sRGBColor(modes, mixed), plain.sRGBColor(modes, expected), 1e-9);
    }
    // The bend is visible: 100° becomes about 236°.
    const std::vector<double> hundred = {100};
    EXPECT_GT(std::abs(bent.sRGBColor(modes, hundred).blue - plain.sRGBColor(modes, hundred).blue),
              0.1);
}

TEST(VividSpectralMixerTest, UnwrapsThePaletteHueIntoFiveHundredThirteenSamples) {
    const VividSpectralMixer mixer = production();
    const std::vector<double>& samples = mixer.unwrappedHueSamples();
    // 512 equal steps over the palette need 513 samples to include both ends.
    ASSERT_EQ(samples.size(), 513u);
    for (size_t i = 1; i < samples.size(); ++i) {
        // Neighbours stay within half a turn, so interpolating between them cannot run the long
        // way round the circle.
        EXPECT_LE(std::abs(samples[i] - samples[i - 1]), std::numbers::pi);
    }
    for (const size_t i : {size_t(0), size_t(200), size_t(512)}) {
        const double raw = hueOf(SpectralOKLab::fromSRGB(
            VividSpectralMixer::sample(WaveformPalette::orsan(), i / 512.0)));
        // Unwrapping may add whole turns to a sample but must leave its direction as the palette
        // gives it.
        EXPECT_NEAR(std::remainder(samples[i] - raw, 2 * std::numbers::pi), 0, 1e-12);
    }
    // The first sample is the starting point of the unwrapping and keeps its raw angle exactly.
    EXPECT_EQ(samples.front(), hueOf(SpectralOKLab::fromSRGB({0.96f, 0.25f, 0.12f})));
}

} // namespace
