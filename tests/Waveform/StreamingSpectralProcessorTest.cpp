/*
 * Exercises the spectral processor from its static band layout through construction to the
 * streamed output. The layout test turns a sample rate into bin ranges and feeds those ranges on
 * to the band definitions. The other tests go through make, which yields either an error or a
 * processor whose append calls write encoded band weights into a buffer the caller owns. Two
 * processors fed the same sound in different portions must fill their buffers with identical
 * bytes, and a reset must discard the samples gathered so far.
 */
#include "Waveform/StreamingSpectralProcessor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

// Each range is half-open: the end of one band is the start of the next, as in {3, 5}, {5, 6}, {6,
// 8}. With 4096-point windows at 48 kHz a bin is 11.72 Hz wide, so band 0 from 40 to 51.8 Hz
// covers positions 3.41 to 4.42, rounded outwards to 3 and 5.
TEST(StreamingSpectralProcessor, BandLayoutsFollowTheSampleRate) {
    struct Case {
        double rate;
        int band;
        StreamingSpectralProcessor::BinRange bins;
    };
    // At 8 kHz the top edge drops from 20 kHz to half the rate, 4000 Hz, and the 24 bands squeeze
    // into 40 to 4000 Hz. Band 0 then ends near 48.5 Hz, which is position 24.8 at 1.95 Hz a bin
    // and so 25, and band 23 ends at bin 2048.
    const Case cases[] = {
        {48000, 0, {3, 5}},        {48000, 1, {5, 6}},        {48000, 2, {6, 8}},
        {48000, 12, {77, 99}},     {48000, 22, {1017, 1318}}, {48000, 23, {1318, 1707}},
        {44100, 23, {1434, 1858}}, {8000, 0, {20, 25}},       {8000, 23, {1691, 2048}},
    };
    for (const Case& c : cases) {
        const auto ranges = StreamingSpectralProcessor::makeBandBinRanges(
            c.rate, WaveformAnalysisConfiguration::standard());
        ASSERT_EQ(ranges.size(), 24u);
        EXPECT_EQ(ranges[static_cast<size_t>(c.band)], c.bins) << c.rate << " band " << c.band;
    }
    const auto ranges = StreamingSpectralProcessor::makeBandBinRanges(
        48000, WaveformAnalysisConfiguration::standard());
    const auto definitions = StreamingSpectralProcessor::makeBandDefinitions(
        48000, WaveformAnalysisConfiguration::standard(), ranges);
    // The edges grow by a constant factor, 500^(1/24) ≈ 1.2956 for 40 to 20000 Hz. That puts the
    // first upper edge at 51.8 Hz and the lower edge of band 12 at 40 × √500 ≈ 894 Hz.
    EXPECT_DOUBLE_EQ(definitions[0].lowerFrequency, 40.0);
    EXPECT_NEAR(definitions[0].upperFrequency, 51.8, 0.05);
    EXPECT_NEAR(definitions[12].lowerFrequency, 894, 0.5);
    EXPECT_NEAR(definitions[12].upperFrequency, 1159, 0.5);
    EXPECT_DOUBLE_EQ(definitions[23].upperFrequency, 20000.0);
    EXPECT_EQ(definitions[0].palettePosition, 0.0f);
    EXPECT_EQ(definitions[23].palettePosition, 1.0f);

    WaveformAnalysisConfiguration high = WaveformAnalysisConfiguration::standard();
    // A lower limit above both 20 kHz and half the sample rate leaves no room for bands. The call
    // still returns ranges, but each one is the empty {0, 0}.
    high.minimumFrequency = 30000;
    for (const auto& range : StreamingSpectralProcessor::makeBandBinRanges(48000, high)) {
        EXPECT_EQ(range, (StreamingSpectralProcessor::BinRange{0, 0}));
    }
}

TEST(StreamingSpectralProcessor, UnusableSettingsAreRefused) {
    const auto standard = WaveformAnalysisConfiguration::standard();
    struct Case {
        const char* name;
        WaveformAnalysisConfiguration configuration;
        double rate;
        int channels;
        int64_t length;
    };
    // Copies the standard configuration and changes the copy, so a case departs from accepted
    // settings in a single value.
    auto with = [&](auto change) {
        WaveformAnalysisConfiguration c = standard;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"size not a power of two", with([](auto& c) { c.fftSize = 4000; }), 48000, 2, 100},
        {"no hop", with([](auto& c) { c.fftHopSize = 0; }), 48000, 2, 100},
        {"bands reach half the size", with([](auto& c) { c.spectralBandCount = 2048; }), 48000, 2,
         100},
        {"no exponent", with([](auto& c) { c.spectralPowerExponent = 0; }), 48000, 2, 100},
        {"no channel", standard, 48000, 0, 100},
        {"no rate", standard, 0, 2, 100},
        {"no destination", standard, 48000, 2, 0},
    };
    for (const Case& c : cases) {
        const auto made =
            StreamingSpectralProcessor::make(c.rate, c.channels, 1.0, c.configuration, c.length);
        // Stops the test here if a processor was made after all, since the next line reads an
        // error that would not exist.
        ASSERT_FALSE(made.has_value()) << c.name;
        EXPECT_EQ(made.error().kind, AudioWaveformAnalysisError::Kind::invalidAudioFormat);
    }
    // The unchanged settings are accepted with the same rate, channels and length, which ties each
    // refusal above to its one altered value.
    EXPECT_TRUE(StreamingSpectralProcessor::make(48000, 2, 1.0, standard, 100).has_value());
}

TEST(StreamingSpectralProcessor, AFrameAtATimeEqualsWholeBuffersAndDiagnosesWhatItWrites) {
    const auto standard = WaveformAnalysisConfiguration::standard();
    std::vector<float> samples;
    // Interleaved stereo, 20000 frames in 40000 floats: 440 Hz at 0.4 on the left and 5000 Hz at
    // 0.2 on the right.
    for (int i = 0; i < 20000; ++i) {
        samples.push_back(
            static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 440 * i / 48000.0)));
        samples.push_back(
            static_cast<float>(0.2 * std::sin(2 * std::numbers::pi * 5000 * i / 48000.0)));
    }
    // Room for 20 spectral frames of 24 band bytes each.
    const int64_t length = 24 * 20;
    std::vector<SpectralDiagnosticFrame> diagnosed;
    auto single = StreamingSpectralProcessor::make(
        48000, 2, 1.0, standard, length,
        [&](const SpectralDiagnosticFrame& frame) { diagnosed.push_back(frame); });
    // Made without a diagnostic callback, so the comparison of the two buffers also shows that
    // diagnosing leaves the written bytes alone.
    auto whole = StreamingSpectralProcessor::make(48000, 2, 1.0, standard, length);
    ASSERT_TRUE(single && whole);
    std::vector<uint8_t> one(length, 0);
    std::vector<uint8_t> all(length, 0);
    // The time handed over with a frame is that of its end, (i + 1) / 48000.
    for (int i = 0; i < 20000; ++i) {
        (*single)->append(std::span<const float>(samples.data() + 2 * i, 2),
                          i / 48000.0 + 1 / 48000.0, one);
    }
    // Uneven pieces, as decoders hand them out.
    int64_t start = 0;
    // The pieces end at 1000, 4097, 4098, 5122, 12122 and 20000. The windows completed at 4096 and
    // 5120 therefore fall inside a piece, and the 7000-frame piece completes several windows in
    // one call. The last piece is cut down to the frames that remain.
    for (int64_t piece : {1000, 3097, 1, 1024, 7000, 20000}) {
        const int64_t end = std::min<int64_t>(start + piece, 20000);
        (*whole)->appendFrames(samples.data(), 2, 2, start, end, 0, all);
        start = end;
    }
    EXPECT_EQ(one, all);
    // Windows end at 4096, 5120, … 19456: 16 frames, centres at frames 2 … 17.
    ASSERT_EQ(diagnosed.size(), 16u);
    const SpectralDiagnosticFrame& frame = diagnosed.front();
    EXPECT_DOUBLE_EQ(frame.centerTime, 2048 / 48000.0);
    EXPECT_EQ(frame.dominantFFTBin, 38); // 440 Hz × 4096 / 48000 ≈ 37.5
    // The peak is that of the louder channel, 0.4 or about −7.96 dB. An average of both channels
    // could reach at most 0.3, about −10.5 dB, far outside the tolerance.
    EXPECT_NEAR(frame.windowPeakDBFS, 20 * std::log10(0.4), 0.1);
    // The first window is centred on sample 2048, which at a hop of 1024 is spectral frame 2, so
    // its weights lie at bytes 2 × 24 = 48 up to 72.
    EXPECT_EQ(frame.encodedWeights, std::vector<uint8_t>(one.begin() + 48, one.begin() + 72));
    double sum = 0;
    for (float w : frame.finalColorWeights) {
        sum += w;
    }
    EXPECT_NEAR(sum, 1.0, 1e-5);

    // After a reset nothing is written until 4096 new samples are in.
    (*whole)->reset();
    // A fresh zero buffer makes any write visible. 4095 samples leave it untouched, and the one
    // sample after them completes the first window.
    std::vector<uint8_t> after(length, 0);
    (*whole)->appendFrames(samples.data(), 2, 2, 0, 4095, 0, after);
    EXPECT_EQ(after, std::vector<uint8_t>(length, 0));
    (*whole)->appendFrames(samples.data(), 2, 2, 4095, 4096, 0, after);
    EXPECT_NE(after, std::vector<uint8_t>(length, 0));
}
