#include "Waveform/AnalysisAccumulator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 48000;

AudioTrackDescriptor stereo48k() {
    AudioTrackDescriptor source;
    source.trackID = 1;
    source.sampleRate = kRate;
    source.channelCount = 2;
    return source;
}

// `count` stereo frames of a 1 kHz tone at half scale, from sample `start` of the tone on.
std::vector<float> tone(int64_t start, int64_t count) {
    std::vector<float> samples;
    for (int64_t i = start; i < start + count; ++i) {
        const auto v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * i / kRate));
        samples.push_back(v);
        samples.push_back(v);
    }
    return samples;
}

// Frames that hold any energy.
std::vector<int64_t> soundingFrames(const WaveformAnalysisData& data) {
    std::vector<int64_t> frames;
    for (size_t f = 0; f * 24 < data.spectralBands.size(); ++f) {
        for (size_t b = 0; b < 24; ++b) {
            if (data.spectralBands[f * 24 + b] != 0) {
                frames.push_back(static_cast<int64_t>(f));
                break;
            }
        }
    }
    return frames;
}

} // namespace

TEST(AnalysisAccumulator, BufferTimeJumpsResetTheWindowOnlyWhenTheyAreRealGaps) {
    // Two buffers of 8192 samples, the second starting `jump` seconds after the first ends.
    // The first gives its transforms at samples 4096, 5120, 6144, 7168 and 8192 (window
    // centres 2048 … 6144 samples: frames 2 … 6). A gap starts the window anew: the next
    // transform comes only when 4096 samples of the second buffer are in.
    struct Case {
        const char* name;
        double jump;
        std::vector<int64_t> expected;
    };
    const double second = 8192 / kRate;
    const Case cases[] = {
        // The second buffer's 8192 samples continue the hop: windows ending at samples 9216 …
        // 16384 (centres 7168 … 14336: frames 7 … 14).
        {"contiguous", 0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {"one sample late", 1 / kRate, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        // Half a second later (24000 samples): the first window ends 4096 samples into the
        // buffer, at sample 36288 (centre 34240: frame 33.4 → 33), then every 1024 to the
        // buffer's end at 40384 (centre 38336: frame 37.4 → 37).
        {"half a second late", 0.5, {2, 3, 4, 5, 6, 33, 34, 35, 36, 37}},
    };
    for (const Case& c : cases) {
        auto made =
            AnalysisAccumulator::make(1.0, stereo48k(), WaveformAnalysisConfiguration::standard());
        ASSERT_TRUE(made.has_value());
        AnalysisAccumulator& accumulator = **made;
        const std::vector<float> first = tone(0, 8192);
        accumulator.consumeSamples(8192, 0, 2, first.data(), 2);
        const std::vector<float> next = tone(8192, 8192);
        accumulator.consumeSamples(8192, second + c.jump, 2, next.data(), 2);
        auto data = accumulator.finalize({}, std::nullopt);
        ASSERT_TRUE(data.has_value());
        EXPECT_EQ(soundingFrames(*data), c.expected) << c.name;

        // The buckets between the two buffers saw no sample and stay 0/0; the others hold the
        // tone.
        const auto firstBucketAfter = static_cast<size_t>(std::ceil(second * 200));
        const auto resumes = static_cast<size_t>(std::floor((second + c.jump) * 200));
        for (size_t b = firstBucketAfter; b < resumes; ++b) {
            EXPECT_EQ(data->amplitudeMin[b], 0) << c.name << " bucket " << b;
            EXPECT_EQ(data->amplitudeMax[b], 0) << c.name << " bucket " << b;
        }
        EXPECT_GT(data->amplitudeMax[resumes + 1], 16000) << c.name;
        EXPECT_LT(data->amplitudeMin[resumes + 1], -16000) << c.name;
    }
}

TEST(AnalysisAccumulator, OutOfRangeSampleValuesAreLimitedAndEmptyBuffersIgnored) {
    auto made =
        AnalysisAccumulator::make(0.01, stereo48k(), WaveformAnalysisConfiguration::standard());
    ASSERT_TRUE(made.has_value());
    // 240 samples per bucket: bucket 0 gets 1.5 and −1, bucket 1 only −3 and 0.25.
    std::vector<float> samples;
    for (int i = 0; i < 240; ++i) {
        samples.insert(samples.end(), {1.5f, -1.0f});
    }
    for (int i = 0; i < 240; ++i) {
        samples.insert(samples.end(), {-3.0f, 0.25f});
    }
    (*made)->consumeSamples(480, 0, 2, samples.data(), 2);
    // Times far outside the movie add nothing.
    const std::vector<float> loud(8, 0.9f);
    (*made)->consumeSamples(4, 1e300, 2, loud.data(), 2);
    (*made)->consumeSamples(4, -1e300, 2, loud.data(), 2);
    (*made)->consumeSamples(4, 0.01, 2, loud.data(), 2);
    AudioSampleReader::Buffer empty;
    empty.presentationTime = MediaTime(0, 1);
    EXPECT_TRUE((*made)->consume(empty).has_value());
    AudioSampleReader::Buffer timeless;
    timeless.frameCount = 4;
    EXPECT_TRUE((*made)->consume(timeless).has_value());
    AudioSampleReader::Buffer noSamples;
    noSamples.frameCount = 4;
    noSamples.presentationTime = MediaTime(0, 1);
    EXPECT_EQ((*made)->consume(noSamples).error().kind,
              AudioWaveformAnalysisError::Kind::invalidSampleBuffer);

    const auto data = (*made)->finalize({}, std::nullopt);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->amplitudeMax, (std::vector<int16_t>{32767, 8192}));
    EXPECT_EQ(data->amplitudeMin, (std::vector<int16_t>{-32767, -32767}));
}
