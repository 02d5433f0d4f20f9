/*
 * Checks the timeline of colours, three bytes for each colour frame, that make computes from an
 * analysis. The expected bytes come from asking the mapper directly for the distribution at the
 * frame's time, so the two ways must agree exactly. The other tests cover frame counts, the pace
 * of the progress reports, cancellation between them, and durations or rates that give no frame
 * count.
 */
#include "Waveform/SpectralColorTimeline.h"

#include "Waveform/SpectralColorMapper.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// An analysis of the given length whose spectral frames (at 46.875 a second, 24 bands) are
// silent, or each peaked in a band that walks up with the frame.
WaveformAnalysisData analysis(double duration, bool sounding) {
    WaveformAnalysisData data;
    data.assetDuration = duration;
    data.amplitudeBucketsPerSecond = 200;
    data.spectralFramesPerSecond = 46.875;
    data.spectralBandCount = 24;
    // The count comes from the analysis type itself, so the band array has the length that belongs
    // to this duration.
    const int64_t frames = WaveformAnalysisData::spectralFrameCount(duration, 46.875);
    data.spectralBands.assign(static_cast<size_t>(frames) * 24, 0);
    if (sounding) {
        for (int64_t f = 0; f < frames; ++f) {
            // Frames lie one after another, 24 bytes each. Frame 25 has its peak in band 1 and its
            // weaker one in band 8; both wrap at 24.
            data.spectralBands[static_cast<size_t>(f * 24 + f % 24)] = 230;
            data.spectralBands[static_cast<size_t>(f * 24 + (f + 7) % 24)] = 90;
        }
    }
    return data;
}

// The frame must be below size / 3, as nothing is checked here; the tests assert the size first.
std::array<uint8_t, 3> bytesOf(const std::vector<uint8_t>& bytes, size_t frame) {
    return {bytes[3 * frame], bytes[3 * frame + 1], bytes[3 * frame + 2]};
}

std::array<uint8_t, 3> expectedBytes(const WaveformAnalysisData& data, double t) {
    const SpectralSRGBColor c =
        SpectralColorMapper(WaveformPalette::orsan(), PrismaticHueTransfer::production())
            .sRGBColor(data.spectralDistribution(t), true);
    // Rounds to the nearest byte; truncating would put many components one too low.
    const auto byte = [](double v) { return static_cast<uint8_t>(std::round(v * 255)); };
    return {byte(c.red), byte(c.green), byte(c.blue)};
}

// The mapper's neutral colour in bytes: 0.84 × 255 = 214.2, 0.89 × 255 = 226.95 and 0.96 × 255 =
// 244.8, each rounded.
constexpr std::array<uint8_t, 3> neutralBytes{214, 227, 245};

TEST(SpectralColorTimelineTest, ColoursSilenceAndBandlessAnalysesNeutral) {
    const auto silent = SpectralColorTimeline::make(analysis(10.0, false), 200);
    ASSERT_TRUE(silent);
    // 10 s at 200 a second are 2000 steps, and with a frame at both ends 2001 frames of three
    // bytes.
    ASSERT_EQ(silent->size(), 6003u);
    WaveformAnalysisData bandless = analysis(2.0, true);
    // Band count and band bytes are cleared together to keep the analysis consistent. The frame
    // count depends on the duration alone, so 401 frames remain.
    bandless.spectralBandCount = 0;
    bandless.spectralBands.clear();
    const auto noBands = SpectralColorTimeline::make(bandless, 200);
    ASSERT_TRUE(noBands);
    ASSERT_EQ(noBands->size(), 401u * 3);
    for (const std::vector<uint8_t>* bytes : {&*silent, &*noBands}) {
        for (size_t frame = 0; frame < bytes->size() / 3; ++frame) {
            ASSERT_EQ(bytesOf(*bytes, frame), neutralBytes) << frame;
        }
    }
}

TEST(SpectralColorTimelineTest, TakesFrameIAtItsTimeAndTheLastAtTheDuration) {
    const WaveformAnalysisData data = analysis(10.0, true);
    const auto bytes = SpectralColorTimeline::make(data, 200);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 6003u);
    // Frames 127 and 128 lie on either side of a multiple of 128, where progress and cancellation
    // are handled; 2000 is the last frame, at 10 s.
    for (size_t frame : {0u, 1u, 127u, 128u, 999u, 1000u, 2000u}) {
        EXPECT_EQ(bytesOf(*bytes, frame), expectedBytes(data, frame / 200.0)) << frame;
        EXPECT_NE(bytesOf(*bytes, frame), neutralBytes) << frame;
    }
    // Frames between spectral frames see a blended distribution, so neighbours differ.
    EXPECT_NE(bytesOf(*bytes, 999), bytesOf(*bytes, 1000));

    // At 199 a second the frame count is ceil(1990) + 1 and the last time, 1990 / 199, is
    // limited to the duration.
    const auto slower = SpectralColorTimeline::make(data, 199);
    ASSERT_TRUE(slower);
    ASSERT_EQ(slower->size(), 1991u * 3);
    EXPECT_EQ(bytesOf(*slower, 1990), expectedBytes(data, 10.0));

    // No duration still means one colour frame. That it is not neutral shows that the analysis has
    // a spectral frame at time 0 as well.
    const WaveformAnalysisData empty = analysis(0.0, true);
    const auto single = SpectralColorTimeline::make(empty, 200);
    ASSERT_TRUE(single);
    ASSERT_EQ(single->size(), 3u);
    EXPECT_EQ(bytesOf(*single, 0), expectedBytes(empty, 0.0));
    EXPECT_NE(bytesOf(*single, 0), neutralBytes);
}

TEST(SpectralColorTimelineTest, FollowsAHeldToneIntoSilenceAndOtherTones) {
    // 1 s of one held tone, 0.5 s of silence, 1 s of another held tone: long runs of equal
    // spectra with changes between them.
    WaveformAnalysisData data = analysis(2.5, false);
    for (size_t f = 0; f < data.spectralBands.size() / 24; ++f) {
        // Frame 46 (0.981 s) is the last of the first tone and frame 71 (1.515 s) the first of the
        // second.
        const double t = f / 46.875;
        if (t < 1.0) {
            data.spectralBands[f * 24 + 5] = 255;
        } else if (t >= 1.5) {
            data.spectralBands[f * 24 + 17] = 200;
            data.spectralBands[f * 24 + 18] = 100;
        }
    }
    const auto bytes = SpectralColorTimeline::make(data, 200);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 501u * 3);
    // Comparing every frame would expose a colour carried past the end of its run, or one that
    // changes too early.
    for (size_t frame = 0; frame < 501; ++frame) {
        ASSERT_EQ(bytesOf(*bytes, frame), expectedBytes(data, frame / 200.0)) << frame;
    }
    // Frame 100 is at 0.5 s in the first tone, 400 at 2 s in the second, and 250 at 1.25 s in the
    // silence.
    EXPECT_NE(bytesOf(*bytes, 100), bytesOf(*bytes, 400));
    EXPECT_EQ(bytesOf(*bytes, 250), neutralBytes);
}

TEST(SpectralColorTimelineTest, ReportsProgressEvery128FramesAndFinallyOne) {
    // 299 s at one frame a second: 300 frames.
    std::vector<double> reports;
    const auto bytes = SpectralColorTimeline::make(analysis(299, false), 1,
                                                   [&](double p) { reports.push_back(p); });
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 900u);
    // Reports come at frames 0, 128 and 256, as the share of frames done before them; the closing
    // 1 is separate, since 300 is no multiple of 128.
    EXPECT_EQ(reports, (std::vector<double>{0, 128.0 / 300, 256.0 / 300, 1.0}));
}

TEST(SpectralColorTimelineTest, StopsAtTheNextMultipleOf128WhenCancelled) {
    const WaveformAnalysisData data = analysis(299, true);
    const CancellationToken token;
    std::vector<double> reports;
    const auto cancelled = SpectralColorTimeline::make(
        data, 1,
        [&](double p) {
            reports.push_back(p);
            // Cancels from within the report at frame 128. The report at 256 must not follow, so
            // the token has to be looked at before reporting.
            if (reports.size() == 2) {
                token.cancel();
            }
        },
        token);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error(), SpectralColorTimeline::Error::cancelled);
    EXPECT_EQ(reports, (std::vector<double>{0, 128.0 / 300}));

    // The token stays cancelled, so a new run with it ends before even the report of 0.
    reports.clear();
    const auto before = SpectralColorTimeline::make(
        data, 1, [&](double p) { reports.push_back(p); }, token);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error(), SpectralColorTimeline::Error::cancelled);
    EXPECT_TRUE(reports.empty());

    // A run that is not given the token is not stopped by it.
    EXPECT_TRUE(SpectralColorTimeline::make(data, 1));
}

TEST(SpectralColorTimelineTest, RefusesADurationOrRateWithoutAFrameCount) {
    struct Case {
        double duration;
        double rate;
    };
    for (const Case& c :
         {Case{-1, 200}, Case{NAN, 200}, Case{10, 0}, Case{10, -5}, Case{10, INFINITY}}) {
        // Built with a duration of 0 and changed afterwards, because the helper would otherwise
        // need a spectral frame count for a negative or NaN duration.
        WaveformAnalysisData data = analysis(0, false);
        data.assetDuration = c.duration;
        const auto bytes = SpectralColorTimeline::make(data, c.rate);
        ASSERT_FALSE(bytes) << c.duration << " s at " << c.rate;
        EXPECT_EQ(bytes.error(), SpectralColorTimeline::Error::noColorFrameCount);
    }
}

} // namespace
