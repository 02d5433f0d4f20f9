#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/Movie/MovieDecoder.h"

#include "support/TestMovies.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using Kind = TestMovies::Kind;

int32_t audioTrackOf(const QString& path) {
    auto decoder = MovieDecoder::open(path);
    if (!decoder) {
        return -1;
    }
    for (const MoviePlayer::Track& track : (*decoder)->info().tracks) {
        if (track.mediaType == MoviePlayer::Track::MediaType::audio) {
            return track.trackID;
        }
    }
    return -1;
}

QAudioFormat outputFormat(int rate, int channels, QAudioFormat::SampleFormat sampleFormat) {
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    return format;
}

// The first channel of every sample frame decoded to the end, as values from −1 to 1.
std::vector<double> decodeFirstChannel(MovieAudioDecoder& decoder, const QAudioFormat& format,
                                       std::vector<MovieAudioDecoder::Failure>& failures) {
    std::vector<double> samples;
    std::vector<char> pcm;
    const auto report = [&](const MovieAudioDecoder::Failure& f) { failures.push_back(f); };
    while (decoder.decodeNext(pcm, report)) {
        for (size_t at = 0; at + decoder.bytesPerFrame() <= pcm.size();
             at += decoder.bytesPerFrame()) {
            if (format.sampleFormat() == QAudioFormat::Float) {
                float value = 0;
                std::memcpy(&value, pcm.data() + at, sizeof value);
                samples.push_back(value);
            } else {
                int16_t value = 0;
                std::memcpy(&value, pcm.data() + at, sizeof value);
                samples.push_back(value / 32768.0);
            }
        }
    }
    return samples;
}

// The tone of the ProRes movie (1 kHz from phase 0 at item time 0, 16-bit PCM at 48 kHz, as
// long as the 5 s of picture), decoded from a start time in the output's own format: the first
// sample is the one of the start time to the sample, and the sound runs to the movie's end.
TEST(MovieAudioDecoder, TheToneStartsAtTheRequestedSampleInTheOutputsFormat) {
    const QString path = TestMovies::path(Kind::proResMov25);
    const int32_t track = audioTrackOf(path);
    ASSERT_GE(track, 0);
    struct Case {
        MediaTime start;
        QAudioFormat format;
    };
    const Case cases[] = {
        {MediaTime(2, 1), outputFormat(48000, 2, QAudioFormat::Float)},
        {MediaTime(10123, 10000), outputFormat(48000, 1, QAudioFormat::Int16)},
        {MediaTime(-1, 1), outputFormat(48000, 2, QAudioFormat::Int16)},
    };
    for (const Case& c : cases) {
        const std::string name = c.start.text().toStdString();
        auto opened = MovieAudioDecoder::open(path, track, c.format);
        ASSERT_TRUE(opened) << opened.error().logLine().toStdString();
        MovieAudioDecoder& decoder = **opened;
        EXPECT_EQ(decoder.bytesPerFrame(), c.format.bytesPerFrame()) << name;
        ASSERT_TRUE(decoder.seek(c.start)) << name;
        std::vector<MovieAudioDecoder::Failure> failures;
        const std::vector<double> samples = decodeFirstChannel(decoder, c.format, failures);
        EXPECT_TRUE(failures.empty()) << failures.front().logLine().toStdString();

        // 1.0123 s is sample 48590.4, rounded to 48590; before 0 starts at 0.
        const int64_t startSample =
            std::llround(std::max(0.0, c.start.seconds()) * c.format.sampleRate());
        EXPECT_EQ(static_cast<int64_t>(samples.size()), 5 * 48000 - startSample) << name;
        ASSERT_GE(samples.size(), 480u) << name;
        double amplitude = 0;
        for (size_t k = 0; k < 480; ++k) {
            amplitude = std::max(amplitude, std::abs(samples[k]));
        }
        ASSERT_GT(amplitude, 0.05) << name;
        // 48 samples per period: a start one sample off would be 7.5° out of phase, an error
        // of 13 % of the amplitude.
        for (size_t k = 0; k < 96; ++k) {
            const double phase =
                2 * std::numbers::pi * static_cast<double>((startSample + k) % 48) / 48.0;
            EXPECT_NEAR(samples[k], amplitude * std::sin(phase), amplitude * 0.04)
                << name << " sample " << k;
        }
    }
}

TEST(MovieAudioDecoder, EachFailureNamesItsStepAndFFmpegsWords) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString text = folder.filePath(QStringLiteral("notes.mov"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is text, not a movie\n");
    }
    const QString movie = TestMovies::path(Kind::h264Mov25);
    const QAudioFormat format = outputFormat(48000, 2, QAudioFormat::Float);
    struct Case {
        QString path;
        int32_t track;
        QString line;
    };
    const Case cases[] = {
        {text, 1,
         QStringLiteral("movie audio failed step=open-input error=Invalid data found when "
                        "processing input")},
        {movie, 7, QStringLiteral("movie audio failed step=find-track error=no-such-track")},
        {movie, 0, QStringLiteral("movie audio failed step=find-track error=not-audio")},
    };
    for (const Case& c : cases) {
        auto opened = MovieAudioDecoder::open(c.path, c.track, format);
        ASSERT_FALSE(opened) << c.line.toStdString();
        EXPECT_EQ(opened.error().logLine(), c.line);
    }
}

} // namespace
