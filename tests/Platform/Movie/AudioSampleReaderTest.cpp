#include "Platform/Movie/AudioSampleReader.h"
#include "Platform/Movie/MovieDecoder.h"

#include "support/TestMovies.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

QString makeMovie(const QTemporaryDir& folder, const QString& name, const QStringList& arguments) {
    QStringList all{"-nostdin", "-v", "error", "-y"};
    all << arguments << folder.filePath(name);
    const QString error = TestMovies::runFfmpeg(all);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return folder.filePath(name);
}

} // namespace

TEST(AudioSampleReader, ReadsEveryTrackAsContiguousInterleavedFloatAtItsOwnRate) {
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QStringList codec;
        int rate;
        int channels;
        // AAC ends on a whole frame of 1024 samples.
        int64_t padding;
    };
    const Case cases[] = {
        {"s16.mov", {"-c:a", "pcm_s16le"}, 44100, 2, 0},
        {"f32.wav", {"-c:a", "pcm_f32le"}, 48000, 1, 0},
        {"aac.mp4", {"-c:a", "aac"}, 48000, 2, 1023},
    };
    for (const Case& c : cases) {
        const QString path = makeMovie(
            folder, c.name,
            QStringList{"-f", "lavfi", "-i",
                        QStringLiteral("aevalsrc='%1':s=%2:d=2")
                            .arg(c.channels == 1 ? "0.5*sin(2*PI*1000*t)"
                                                 : "0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t)")
                            .arg(c.rate)} +
                c.codec);
        AudioSampleReader reader(path, 0);
        ASSERT_TRUE(reader.startReading().has_value()) << c.name;
        EXPECT_EQ(reader.sampleRate(), c.rate);
        EXPECT_EQ(reader.channelCount(), c.channels);
        int64_t frames = 0;
        float peak = 0;
        while (const auto buffer = reader.nextBuffer()) {
            EXPECT_EQ(buffer->channelCount, c.channels);
            // Each buffer starts where the one before ended.
            EXPECT_EQ(buffer->presentationTime, MediaTime(frames, c.rate)) << c.name;
            for (int64_t i = 0; i < buffer->frameCount * c.channels; ++i) {
                peak = std::max(peak, std::fabs(buffer->samples[i]));
            }
            frames += buffer->frameCount;
        }
        EXPECT_EQ(reader.status(), AudioSampleReader::Status::completed) << c.name;
        EXPECT_GE(frames, 2 * c.rate) << c.name;
        EXPECT_LE(frames, 2 * c.rate + c.padding) << c.name;
        EXPECT_NEAR(peak, 0.5, 0.02) << c.name;
    }
}

TEST(AudioSampleReader, StartFailuresAndCancellationsAreTold) {
    const QString movie = TestMovies::path(TestMovies::Kind::proResMov25);
    AudioSampleReader video(movie, 0);
    const auto notAudio = video.startReading();
    ASSERT_FALSE(notAudio.has_value());
    EXPECT_EQ(notAudio.error().kind, AudioSampleReader::StartError::Kind::cannotStart);
    EXPECT_EQ(video.status(), AudioSampleReader::Status::failed);

    AudioSampleReader missing(QStringLiteral("/nonexistent/movie.mov"), 1);
    EXPECT_FALSE(missing.startReading().has_value());

    AudioSampleReader early(movie, 1);
    early.cancelReading();
    EXPECT_FALSE(early.startReading().has_value());
    EXPECT_EQ(early.status(), AudioSampleReader::Status::cancelled);

    // Cancelled from another thread in the middle of reading: no further buffer.
    AudioSampleReader reader(movie, 1);
    ASSERT_TRUE(reader.startReading().has_value());
    ASSERT_TRUE(reader.nextBuffer().has_value());
    std::thread([&reader] { reader.cancelReading(); }).join();
    EXPECT_FALSE(reader.nextBuffer().has_value());
    EXPECT_EQ(reader.status(), AudioSampleReader::Status::cancelled);
    EXPECT_TRUE(reader.errorText().isEmpty());
}

// The sound of movies whose file places it by edit lists (half a second after the picture or
// before it, through an MPEG-TS, Matroska or FLV whose sound begins with the AAC encoder's
// priming, ten hours in, cut a fraction into a frame, several edits that present a stretch twice,
// stretches at another pace, which are silent) or by its own times (without edit lists, in
// fragments): every click the waveform analysis reads lies at the item time the file presents it
// at, the picture's time, to the sample (before 0 where the file starts the sound before the
// picture); the samples before and after the edits are not read, nor twice those two frames'
// times share.
TEST(AudioSampleReader, EveryClickOfAnEditedMovieLiesWhereTheFilePresentsIt) {
    for (const TestMovies::EditedMovie& movie : TestMovies::editedTable()) {
        if (!movie.hasSound()) {
            continue;
        }
        const std::string name = TestMovies::testName(movie);
        SCOPED_TRACE(name);
        const QString path = TestMovies::path(movie);
        const TestMovies::Presentation file = TestMovies::presentation(path);
        // The sound is the movie's first sound track.
        auto decoder = MovieDecoder::open(path);
        ASSERT_TRUE(decoder) << decoder.error().toStdString();
        const auto& tracks = (*decoder)->info().tracks;
        const auto sound = std::find_if(tracks.begin(), tracks.end(), [](const auto& track) {
            return track.mediaType == MoviePlayer::Track::MediaType::audio;
        });
        ASSERT_NE(sound, tracks.end());
        AudioSampleReader reader(path, sound->trackID);
        ASSERT_TRUE(reader.startReading().has_value());
        std::vector<MediaTime> clicks;
        std::optional<MediaTime> expectedNext;
        while (const auto buffer = reader.nextBuffer()) {
            // Each buffer after the one before, without overlap (after a gap where an empty edit
            // lies between).
            if (expectedNext) {
                EXPECT_GE(buffer->presentationTime, *expectedNext);
            }
            for (int64_t i = 0; i < buffer->frameCount; ++i) {
                const MediaTime time =
                    MediaTime::add(buffer->presentationTime, MediaTime(i, reader.sampleRate()));
                if (std::fabs(buffer->samples[i * buffer->channelCount]) > 0.3f &&
                    (clicks.empty() || MediaTime::subtract(time, clicks.back()).seconds() > 0.1)) {
                    clicks.push_back(time);
                }
            }
            expectedNext = MediaTime::add(buffer->presentationTime,
                                          MediaTime(buffer->frameCount, reader.sampleRate()));
        }
        EXPECT_EQ(reader.status(), AudioSampleReader::Status::completed);
        EXPECT_EQ(clicks, file.clicks);
    }
}
