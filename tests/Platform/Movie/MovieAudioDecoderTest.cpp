#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/Movie/MovieDecoder.h"

#include "support/TestMovies.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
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
// sample is the one of the start time to the sample (before item time 0, where the sound has not
// begun, silence), and the sound runs to the movie's end.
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

        // 1.0123 s is sample 48590.4, rounded to 48590; a second before 0 is a second of
        // silence before the sound begins.
        const int64_t startSample = std::llround(c.start.seconds() * c.format.sampleRate());
        const size_t silent = static_cast<size_t>(std::max<int64_t>(0, -startSample));
        EXPECT_EQ(static_cast<int64_t>(samples.size()), 5 * 48000 - startSample) << name;
        ASSERT_GE(samples.size(), silent + 480u) << name;
        for (size_t k = 0; k < silent; ++k) {
            ASSERT_EQ(samples[k], 0.0) << name << " sample " << k;
        }
        double amplitude = 0;
        for (size_t k = silent; k < silent + 480; ++k) {
            amplitude = std::max(amplitude, std::abs(samples[k]));
        }
        ASSERT_GT(amplitude, 0.05) << name;
        // 48 samples per period: a start one sample off would be 7.5° out of phase, an error
        // of 13 % of the amplitude.
        for (size_t k = silent; k < silent + 96; ++k) {
            const double phase = 2 * std::numbers::pi *
                                 static_cast<double>((startSample + static_cast<int64_t>(k)) % 48) /
                                 48.0;
            EXPECT_NEAR(samples[k], amplitude * std::sin(phase), amplitude * 0.04)
                << name << " sample " << k;
        }
    }
}

namespace {

constexpr int kClickRate = 48000;

// Where each click begins, in samples of the first channel: the first sample above 3/8 of the
// loudest (0.3 of a click at 0.8 of full scale, as the file's own clicks are found, whatever level
// the output's channels give it; silence around it) at least a tenth of a second after the click
// before.
std::vector<int64_t> clickOnsets(const std::vector<double>& samples) {
    double peak = 0;
    for (const double sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    std::vector<int64_t> onsets;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > peak * 3 / 8 &&
            (onsets.empty() || static_cast<int64_t>(i) - onsets.back() > kClickRate / 10)) {
            onsets.push_back(static_cast<int64_t>(i));
        }
    }
    return onsets;
}

std::optional<int64_t> codeAt(MovieDecoder& decoder, MediaTime time) {
    auto picture = decoder.pictureAt(time);
    if (!picture) {
        return std::nullopt;
    }
    auto frame = decoder.render(*picture);
    return frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
}

// Where the picture decoder stops showing the frame of that bar code, found by stepping from the
// time; none where it does not show it nearby.
std::optional<MediaTime> endOfFrame(MovieDecoder& decoder, MediaTime time, int64_t code) {
    MediaTime at = time;
    for (int step = 0; step < 40; ++step) {
        auto picture = decoder.pictureAt(at);
        auto frame = picture ? decoder.render(*picture) : nullptr;
        const std::optional<int64_t> shown =
            frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
        if (!shown) {
            return std::nullopt;
        }
        if (*shown == code) {
            return MediaTime::add(picture->time, picture->duration);
        }
        at = *shown < code ? MediaTime::add(picture->time, picture->duration)
                           : MediaTime::subtract(picture->time, MediaTime(1, 1'000'000));
    }
    return std::nullopt;
}

} // namespace

// Movies whose file shifts picture and sound against each other (the picture or the sound half a
// second late, through an MPEG-TS, Matroska or FLV whose sound begins with the AAC encoder's
// priming, ten hours in and remuxed keeping those times, without edit lists, in fragments), heads
// cut a fraction into a frame by a stream copy (H.264 with AAC, ProRes with PCM), stretches at
// another pace (silent), and tracks that place nothing (a second sound or picture, chapters, a
// timecode, track IDs repeated or set high): every click of the sound, found in the samples the
// movie audio's decoder gives from the start (before item time 0 where the file starts the sound
// before the picture) and from a start in the middle, is heard while the picture shows the frame
// the file puts it with, read from the file itself (its edit lists, and where its media have the
// click and the frames). Prints how far each movie's sound lies from its picture: how
// much later the click is heard, counted from the end of that frame as the program shows it, than
// the file has it, counted from the end of that frame as the file shows it.
TEST(MovieAudioDecoder, EveryClickOfAnEditedMovieIsHeardWithTheFrameTheFilePutsItWith) {
    const QAudioFormat format = outputFormat(kClickRate, 2, QAudioFormat::Float);
    int wrongRows = 0;
    for (const TestMovies::EditedMovie& movie : TestMovies::editedTable()) {
        if (!movie.hasSound()) {
            continue;
        }
        const std::string name = TestMovies::testName(movie);
        SCOPED_TRACE(name);
        const QString path = TestMovies::path(movie);
        const TestMovies::Presentation file = TestMovies::presentation(path);
        auto picture = MovieDecoder::open(path);
        ASSERT_TRUE(picture) << picture.error().toStdString();
        const int32_t track = audioTrackOf(path);
        ASSERT_GE(track, 0);

        // From the start (item time 0, or a tenth of a second before the first click where the
        // file puts it before the picture), and from a tenth of a second before the second click
        // heard.
        ASSERT_FALSE(file.clicks.empty());
        const int64_t start =
            MediaTime::compare(file.clicks.front(), MediaTime::zero()) < 0
                ? MovieTimeline::ticksIn(MediaTime::subtract(file.clicks.front(), MediaTime(1, 10)),
                                         1, kClickRate)
                : 0;
        std::vector<MovieAudioDecoder::Failure> failures;
        auto sound = MovieAudioDecoder::open(path, track, format);
        ASSERT_TRUE(sound) << sound.error().logLine().toStdString();
        ASSERT_TRUE((*sound)->seek(MediaTime(start, kClickRate)));
        std::vector<int64_t> onsets = clickOnsets(decodeFirstChannel(**sound, format, failures));
        for (int64_t& onset : onsets) {
            onset += start;
        }
        ASSERT_EQ(onsets.size(), file.clicks.size());
        ASSERT_GE(onsets.size(), 2u);
        const int64_t later = onsets[1] - kClickRate / 10;
        auto again = MovieAudioDecoder::open(path, track, format);
        ASSERT_TRUE(again);
        ASSERT_TRUE((*again)->seek(MediaTime(later, kClickRate)));
        std::vector<int64_t> onsetsAfterStart =
            clickOnsets(decodeFirstChannel(**again, format, failures));
        for (int64_t& onset : onsetsAfterStart) {
            onset += later;
        }
        EXPECT_EQ(onsetsAfterStart, std::vector<int64_t>(onsets.begin() + 1, onsets.end()));
        EXPECT_TRUE(failures.empty()) << failures.front().logLine().toStdString();

        int wrong = 0;
        double lateMilliseconds = 0;
        int measured = 0;
        for (size_t i = 0; i < onsets.size(); ++i) {
            const MediaTime heard(onsets[i], kClickRate);
            const int64_t paired = file.codeAt(file.clicks[i]);
            const std::optional<int64_t> shown = codeAt(**picture, heard);
            if (shown != paired) {
                ++wrong;
                ADD_FAILURE() << "a click the file has at " << file.clicks[i].seconds()
                              << " s with frame " << paired << " is heard at " << heard.seconds()
                              << " s with frame " << shown.value_or(-1);
            }
            if (const auto end = endOfFrame(**picture, heard, paired)) {
                const MediaTime programs = MediaTime::subtract(heard, *end);
                const MediaTime files =
                    MediaTime::subtract(file.clicks[i], file.frameEndAt(file.clicks[i]));
                lateMilliseconds += (programs.seconds() - files.seconds()) * 1000;
                ++measured;
            }
        }
        wrongRows += wrong > 0 ? 1 : 0;
        const double period = 1000.0 * movie.rateDenominator / movie.rateNumerator;
        const double late = measured > 0 ? lateMilliseconds / measured : 0;
        std::cout << name << ": " << onsets.size() - wrong << " of " << onsets.size()
                  << " clicks heard with the frame the file puts them with; sound " << late
                  << " ms (" << late / period << " frames) late against its picture\n";
    }
    EXPECT_EQ(wrongRows, 0);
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
