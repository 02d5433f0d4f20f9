/*
 * Checks the lookups on finished waveform analysis data: colour, band weights and amplitude
 * extrema at a time in seconds. The arrays are flat, with 24 band bytes per spectral frame and
 * three colour bytes per colour frame, so a lookup scales time by the matching rate and then finds
 * its offset. Colour lookups also consult the spectral bands, since blending depends on which
 * frames have energy. Times outside the analysis or incomplete arrays give an empty or zero
 * result. The size rules and the equality of the track types are covered too.
 */
#include "Waveform/WaveformModels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A 10 s analysis whose every spectral frame has energy in band 0, with colour frame c coloured
// (c mod 256, 255 − c mod 256, 7) so that neighbours differ.
WaveformAnalysisData tenSecondsWithColors() {
    WaveformAnalysisData data;
    data.assetDuration = 10.0;
    data.amplitudeBucketsPerSecond = 200;
    data.spectralFramesPerSecond = 46.875;
    data.spectralBandCount = 24;
    // ceil(46.875 × 10) = 469, plus one gives 470 frames.
    data.spectralBands.assign(470 * 24, 0);
    for (size_t f = 0; f < 470; ++f) {
        // One band with energy per frame makes the whole stretch sound, so colour lookups blend
        // freely unless a test silences some frames.
        data.spectralBands[f * 24] = 255;
    }
    data.spectralColorsPerSecond = 200;
    // 200 × 10 + 1 colour frames, the extra one standing at exactly 10 s.
    for (int c = 0; c < 2001; ++c) {
        data.spectralColors.push_back(static_cast<uint8_t>(c % 256));
        data.spectralColors.push_back(static_cast<uint8_t>(255 - c % 256));
        data.spectralColors.push_back(7);
    }
    return data;
}

// The colour tenSecondsWithColors stores for a frame, as fractions of 255: frame 200 is (200, 55,
// 7) / 255.
WaveformDisplayColor colorOfFrame(int c) {
    return {(c % 256) / 255.0, (255 - c % 256) / 255.0, 7 / 255.0};
}

TEST(WaveformAnalysisDataTest, CountsBucketsSpectralFramesAndColourFrames) {
    // 10 s at 48 kHz: 200 × 10 buckets, ceil(46.875 × 10) + 1 spectral frames, one colour
    // frame more than the buckets.
    EXPECT_EQ(WaveformAnalysisData::amplitudeBucketCount(10.0, 200), 2000);
    EXPECT_EQ(WaveformAnalysisData::spectralFrameCount(10.0, 48000.0 / 1024) * 24, 11280);
    EXPECT_EQ(WaveformAnalysisData::expectedColorFrameCount(10.0, 200), 2001);
    EXPECT_TRUE(tenSecondsWithColors().hasPrecomputedSpectralColors());
    EXPECT_EQ(tenSecondsWithColors().spectralColors.size(), 6003u);
    EXPECT_EQ(WaveformAnalysisData::amplitudeBucketCount(0, 200), 1);

    struct Case {
        double duration;
        double rate;
        std::optional<int64_t> expected;
    };
    // 0.001 s at 200 a second is 0.2, rounded up to 1, plus one makes 2. The product 1e310 exceeds
    // a double and gives nothing. The last duration is the largest double whose frames, at three
    // bytes each, still fit a signed 64-bit count; its answer is odd and not representable as a
    // double, so the one must be added in integers.
    for (const Case& c :
         {Case{0, 200, 1}, Case{-0.0, 200, 1}, Case{0.001, 200, 2}, Case{-1, 200, {}},
          Case{10, 0, {}}, Case{10, -200, {}}, Case{kNaN, 200, {}}, Case{inf, 200, {}},
          Case{10, kNaN, {}}, Case{10, inf, {}}, Case{1e300, 1e10, {}},
          Case{3074457345618258432.0, 1, 3074457345618258433}}) {
        EXPECT_EQ(WaveformAnalysisData::expectedColorFrameCount(c.duration, c.rate), c.expected)
            << c.duration << " s at " << c.rate;
    }
}

TEST(WaveformAnalysisDataTest, StoresAmplitudesLimitedAndRoundedAwayFromZero) {
    struct Case {
        double fullScale;
        int16_t stored;
    };
    // The scale is 32767 on both sides, so −32768 is not produced. 0.5 × 32767 = 16383.5 rounds to
    // 16384, with the negative side mirrored, and NaN is stored as silence.
    for (const Case& c : {Case{-1, -32767}, Case{-3, -32767}, Case{1, 32767}, Case{1.5, 32767},
                          Case{0.5, 16384}, Case{-0.5, -16384}, Case{0, 0}, Case{kNaN, 0}}) {
        EXPECT_EQ(WaveformAnalysisData::storedAmplitude(c.fullScale), c.stored) << c.fullScale;
    }
}

TEST(WaveformAnalysisDataTest, ReadsColoursOnlyWhenEveryByteIsThere) {
    WaveformAnalysisData data = tenSecondsWithColors();
    // A single byte short turns off colours for the whole analysis, even at 0 s, whose own bytes
    // are all present.
    data.spectralColors.pop_back();
    EXPECT_FALSE(data.hasPrecomputedSpectralColors());
    for (double t : {0.0, 0.0025, 5.0, 10.0}) {
        EXPECT_FALSE(data.spectralColor(t)) << t;
    }
    data = tenSecondsWithColors();
    data.spectralColorsPerSecond = 0;
    EXPECT_FALSE(data.spectralColor(1.0));
}

TEST(WaveformAnalysisDataTest, BlendsColourFramesBetweenSoundingFrames) {
    const WaveformAnalysisData data = tenSecondsWithColors();
    // 1.0 s × 200 falls exactly on frame 200, so no blending takes part and exact equality holds.
    EXPECT_EQ(data.spectralColor(1.0), colorOfFrame(200));
    EXPECT_EQ(data.spectralColor(10.0), colorOfFrame(2000));
    // 1.0025 s × 200 = 200.5, midway between frames 200 and 201.
    const std::optional<WaveformDisplayColor> halfway = data.spectralColor(1.0025);
    ASSERT_TRUE(halfway);
    EXPECT_NEAR(halfway->red, (200 + 201) / 2.0 / 255, 1e-12);
    EXPECT_NEAR(halfway->green, (55 + 54) / 2.0 / 255, 1e-12);
    EXPECT_NEAR(halfway->blue, 7 / 255.0, 1e-12);
    // The end itself still has a colour, but the slightest step past it has none.
    for (double t : {10.000001, 11.0, -0.001, kNaN, inf}) {
        EXPECT_FALSE(data.spectralColor(t)) << t;
    }
}

TEST(WaveformAnalysisDataTest, DoesNotFadeAcrossTheEdgeOfASilentStretch) {
    // Spectral frames at 400 a second, sounding up to frame 198 (t = 0.495) and silent from
    // frame 199 on: colour frame 99 (t = 0.495) sounds, colour frame 100 (t = 0.5) is silent.
    WaveformAnalysisData data = tenSecondsWithColors();
    data.spectralFramesPerSecond = 400;
    data.spectralBands.assign(4001 * 24, 0);
    // At 0.4951 s the positions are colour 99.02 and spectral 198.04. At 0.499 s they are 99.8 and
    // 199.6, still between the same two colour frames but past the last sounding spectral frame,
    // so the colour switches instead of fading.
    for (size_t f = 0; f <= 198; ++f) {
        data.spectralBands[f * 24 + 3] = 200;
    }
    // Spectral frame 198 has energy of its own: the sounding colour, unblended.
    EXPECT_EQ(data.spectralColor(0.4951), colorOfFrame(99));
    // Spectral frames 199 and 200 are both silent: the silent colour, unblended.
    EXPECT_EQ(data.spectralColor(0.499), colorOfFrame(100));
    // Both colour frames silent: blended again.
    const std::optional<WaveformDisplayColor> silentSpan = data.spectralColor(0.5025);
    // 0.5025 s × 200 = 100.5, between two silent colour frames.
    ASSERT_TRUE(silentSpan);
    EXPECT_NEAR(silentSpan->red, (100 + 101) / 2.0 / 255, 1e-12);
}

TEST(WaveformAnalysisDataTest, InterpolatesBandWeightsLinearlyInEnergy) {
    WaveformAnalysisData data;
    data.assetDuration = 1.0;
    data.spectralFramesPerSecond = 2;
    data.spectralBandCount = 24;
    data.spectralBands.assign(4 * 24, 0);
    data.spectralBands[0] = 255;          // frame 0: all in band 0
    data.spectralBands[24 + 1] = 255;     // frame 1: all in band 1
    data.spectralBands[2 * 24 + 2] = 128; // frame 2: band 2 only, below full scale
    // Frame 3 is silent.

    const std::vector<float> halfway = data.spectralDistribution(0.25);
    ASSERT_EQ(halfway.size(), 24u);
    EXPECT_FLOAT_EQ(halfway[0], 0.5f);
    EXPECT_FLOAT_EQ(halfway[1], 0.5f);
    // Weights are shares of the total energy: band 2 holds all there is, so 128 gives 1.0 and not
    // 128 / 255.
    EXPECT_EQ(data.spectralDistribution(1.0)[2], 1.0f);

    // Past frame 2 into the silent frame 3, and frame 3 alone at the far end.
    data.assetDuration = 2.0;
    // 1.5 s is position 3, the silent frame, and 2.0 s is position 4, beyond the last one stored.
    // Silence yields zeros, with no division by a zero total.
    EXPECT_EQ(data.spectralDistribution(1.5), std::vector<float>(24, 0.0f));
    EXPECT_EQ(data.spectralDistribution(2.0), std::vector<float>(24, 0.0f));
    // Times outside the analysis give a full set of zeros, so the result keeps its 24 entries.
    for (double t : {-1.0, 2.5, kNaN}) {
        EXPECT_EQ(data.spectralDistribution(t), std::vector<float>(24, 0.0f)) << t;
    }
    data.spectralBandCount = 0;
    EXPECT_TRUE(data.spectralDistribution(0.25).empty());
}

TEST(WaveformAnalysisDataTest, ReadsAmplitudeExtremaOverTheBucketsOfASpan) {
    WaveformAnalysisData data;
    data.assetDuration = 10.0;
    data.amplitudeBucketsPerSecond = 200;
    for (int i = 0; i < 2000; ++i) {
        // Bucket i reaches ±(i + 1), so the buckets read show in the result.
        data.amplitudeMin.push_back(static_cast<int16_t>(-(i + 1)));
        data.amplitudeMax.push_back(static_cast<int16_t>(i + 1));
    }
    // The full negative value in the last bucket must come back as exactly −1.
    data.amplitudeMin[1999] = -32767;
    data.amplitudeMax[500] = 0;
    data.amplitudeMin[500] = 0;

    struct Case {
        double from;
        double to;
        int lo;
        int hi;
    };
    // The bucket holding the end time is included: 0.5 to 0.6 s covers buckets 100 to 120, hence
    // ±121, and an empty span at 1.0 s still reads bucket 200. Spans reaching outside are cut to
    // the data. 10.0 s would be bucket 2000, one past the last, and gives zeros.
    for (const Case& c :
         {Case{1.0, 1.0, -201, 201}, Case{-5, 0.004, -1, 1}, Case{0.5, 0.6, -121, 121},
          Case{2.5, 2.5, 0, 0}, Case{9.999, 20, -32767, 2000}, Case{10.0, 10.0, 0, 0},
          Case{10.5, 11, 0, 0}, Case{-2, -1, 0, 0}, Case{0, kNaN, 0, 0}}) {
        const auto [lo, hi] = data.amplitudeExtrema(c.from, c.to);
        EXPECT_EQ(lo, static_cast<float>(c.lo / 32767.0)) << c.from << " … " << c.to;
        EXPECT_EQ(hi, static_cast<float>(c.hi / 32767.0)) << c.from << " … " << c.to;
    }
    EXPECT_EQ(data.amplitudeExtrema(9.999, 10).first, -1.0f);
    // With one of the two arrays empty the result is zero for both, not half an answer.
    data.amplitudeMax.clear();
    EXPECT_EQ(data.amplitudeExtrema(1, 2), std::make_pair(0.0f, 0.0f));
}

TEST(WaveformAnalysisDataTest, ComparesTheDescriptorAndPolicyByValue) {
    AudioTrackDescriptor a{2, MediaTime(48000, 48000), 48000, 2, {}, QString("en"), {}};
    AudioTrackDescriptor b = a;
    // 48000 / 48000 and 600 / 600 are the same second, so the descriptors stay equal despite
    // different timescales.
    b.duration = MediaTime(600, 600);
    EXPECT_EQ(a, b);
    b.languageCode.reset();
    EXPECT_NE(a, b);
    AudioTrackDescriptor placedLater = a;
    placedLater.placement = {{MediaTime(1, 2), MediaTime::positiveInfinity(), 0}};
    EXPECT_NE(a, placedLater);
    EXPECT_EQ(AudioSourcePolicy::trackID(3), AudioSourcePolicy::trackID(3));
    EXPECT_NE(AudioSourcePolicy::trackID(3), AudioSourcePolicy::trackID(4));
    // Track ID 0 is an explicit choice and must stay distinct from the automatic policy.
    EXPECT_NE(AudioSourcePolicy::trackID(0), AudioSourcePolicy::automatic());
    EXPECT_EQ(WaveformAnalysisConfiguration::standard().spectralBandCount, 24);
}

} // namespace
