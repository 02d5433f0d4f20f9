/*
 * Checks what MovieAsset reports about movie files against facts known beforehand: tracks, exact
 * durations, stored samples, and the reason a path is refused. The movies come from TestMovies, or
 * are written into a temporary folder by an FFmpeg run whose arguments fix the expected numbers.
 * Most tests open a movie, take a stream index from its tracks and pass that index to the sample
 * reading. Times are compared as whole ticks over a timescale, since a comparison in
 * floating-point seconds could hide an error of one tick. One test also runs the decoder and the
 * movie audio on the same paths, to hold all three to the same answers.
 */
#include "Media/MovieAsset.h"
#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/Movie/MovieDecoder.h"
#include "Platform/Movie/MovieFileOpener.h"

#include "support/TestMovies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = TestMovies::Kind;

// Opens a movie that the test cannot do without. ASSERT macros work only in functions returning
// void, so a refusal is thrown instead; GoogleTest reports the exception as a failure of the
// running test, with the refusal's description as its text.
MovieAsset openOrThrow(const QString& path) {
    auto asset = MovieAsset::open(path);
    if (!asset) {
        throw std::runtime_error(asset.error().description().toStdString());
    }
    return std::move(*asset);
}

// The length of one frame in ticks of the given timescale. The product is formed in 64 bits before
// the division, and the division drops any remainder, so the result is exact only where the
// timescale holds a whole number of ticks per frame: 30000/1001 at 30000 gives 1001, while
// 24000/1001 at 600 would give 25 instead of 25.025.
MediaTime frameDurationOf(const TestMovies::Description& d, int32_t timescale) {
    // One frame is denominator ÷ numerator seconds: 1001/24000, 512/12800 (1/25), 1001/30000.
    return MediaTime(static_cast<int64_t>(d.rateDenominator) * timescale / d.rateNumerator,
                     timescale);
}

// The fixture holds no state: the parameter alone picks the movie, and each body below runs once
// for every Kind in the instantiation.
class MovieAssetMainMovies : public ::testing::TestWithParam<Kind> {};

} // namespace

// Compares one ordinary movie with its description, first the figures reported on opening, then
// the samples read from the track. The expected values are computed from the description's rate
// and frame count, so a new Kind needs no new numbers here as long as it is 1920 by 1080 with 48
// kHz stereo sound.
TEST_P(MovieAssetMainMovies, ReportsTracksTimingAndStoredSamplesExactly) {
    const TestMovies::Description d = TestMovies::description(GetParam());
    MovieAsset asset = openOrThrow(TestMovies::path(GetParam()));

    // An ASSERT, because calling front() on an empty list would be undefined behaviour.
    ASSERT_EQ(asset.videoTracks().size(), 1u);
    const MovieAsset::VideoTrack& video = asset.videoTracks().front();
    // With a numerator of 1, a tick is exactly 1/timeScale of a second, which is what lets the
    // timescale alone stand for the time base in the frame duration below.
    EXPECT_EQ(video.timeBase.numerator, 1);
    EXPECT_EQ(video.timeScale, video.timeBase.denominator);
    const MediaTime frame = frameDurationOf(d, video.timeScale);
    EXPECT_EQ(MediaTime::compare(video.minimumFrameDuration, frame), 0)
        << video.minimumFrameDuration.text().toStdString();
    EXPECT_EQ(video.averageFrameRate, (MovieAsset::Rational{d.rateNumerator, d.rateDenominator}));
    // The exact duration is frames × frame duration (120 × 1001/24000 = 5.005 s); a detour through
    // microseconds would round it.
    const MediaTime expectedDuration = frame.multipliedByRatio(d.frameCount, 1);
    EXPECT_EQ(MediaTime::compare(asset.duration(), expectedDuration), 0)
        << asset.duration().text().toStdString();
    // The track's duration has to be in the track's own ticks, so that no conversion has touched
    // it.
    EXPECT_EQ(video.duration.timescale(), video.timeScale);
    EXPECT_EQ(video.sampleCount, d.frameCount);
    EXPECT_EQ(video.codedWidth, 1920);
    EXPECT_EQ(video.codedHeight, 1080);
    EXPECT_DOUBLE_EQ(video.naturalWidth, 1920);
    EXPECT_DOUBLE_EQ(video.naturalHeight, 1080);
    EXPECT_EQ(video.preferredTransform, MovieAsset::Transform{});
    // Latin-1 yields one byte per character, so indexes 0 to 3 are the four characters of the
    // code; the description's tag must therefore have at least four.
    const QByteArray tag = d.videoCodecTag.toLatin1();
    EXPECT_EQ(video.codecSubtype, MovieAsset::fourCharacterCode(tag[0], tag[1], tag[2], tag[3]));

    ASSERT_EQ(asset.audioTracks().size(), 1u);
    EXPECT_EQ(asset.audioTracks().front().sampleRate, 48000);
    EXPECT_EQ(asset.audioTracks().front().channelCount, 2);

    // The limit lies above the frame count, so the reading has to end because the track does and
    // not because the limit was met.
    const MovieAsset::SampleTimes samples = asset.readSampleTimes(video.streamIndex, 5000);
    EXPECT_EQ(samples.end, MovieAsset::SampleReadEnd::endOfTrack);
    ASSERT_EQ(static_cast<int64_t>(samples.durations.size()), d.frameCount);
    for (const MediaTime& duration : samples.durations) {
        ASSERT_EQ(MediaTime::compare(duration, frame), 0) << duration.text().toStdString();
    }
    // Where each frame is shown in the track's media: one frame after another from the first
    // (which B-frames move a few frames on), in presentation order once sorted, whatever order
    // the codec stores them in.
    std::vector<int64_t> starts = samples.presentationStarts;
    std::sort(starts.begin(), starts.end());
    // Guards the indexing below, as the earlier check covered only the durations.
    ASSERT_EQ(static_cast<int64_t>(starts.size()), d.frameCount);
    for (int64_t k = 0; k < d.frameCount; ++k) {
        // Measured from the first start, which takes out the shift that B-frames cause, and
        // against k whole frames, not against the neighbour, so that small errors cannot add up
        // unseen. With frames of 1001/24000 and a time base of 1/24000, the third start (k = 2)
        // must lie 2002 ticks after the first; a repeated start would show up as 1001.
        ASSERT_EQ(MediaTime((starts[k] - starts.front()) * samples.timeBase.numerator,
                            samples.timeBase.denominator),
                  MediaTime(k * frame.value(), frame.timescale()))
            << k;
    }
}

INSTANTIATE_TEST_SUITE_P(AllMainMovies, MovieAssetMainMovies,
                         ::testing::Values(Kind::h264Mov23_976, Kind::h264Mov25, Kind::h264Mov29_97,
                                           Kind::h264Mp4_23_976, Kind::h264Mp4_25,
                                           Kind::h264Mp4_29_97, Kind::proResMov23_976,
                                           Kind::proResMov25, Kind::proResMov29_97),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores, or it rejects the suite.
                             return TestMovies::testName(info.param);
                         });

// Each block has an asset of its own, which is destroyed before the next movie is opened.
TEST(MovieAssetTest, OddMoviesReportWhatTheyHold) {
    {
        MovieAsset asset = openOrThrow(TestMovies::path(Kind::audioOnly));
        EXPECT_TRUE(asset.videoTracks().empty());
        ASSERT_EQ(asset.audioTracks().size(), 1u);
        // Without a picture to measure by, the duration still has to come out, here as five
        // seconds.
        EXPECT_EQ(MediaTime::compare(asset.duration(), MediaTime(5, 1)), 0);
    }
    {
        // A display matrix of a quarter turn: x' = ±y, y' = ∓x.
        MovieAsset asset = openOrThrow(TestMovies::path(Kind::rotatedQuarterTurn));
        ASSERT_EQ(asset.videoTracks().size(), 1u);
        const MovieAsset::Transform t = asset.videoTracks().front().preferredTransform;
        EXPECT_DOUBLE_EQ(t.a, 0);
        EXPECT_DOUBLE_EQ(t.d, 0);
        // Either direction of turning is accepted, so only the sizes are checked here. The
        // opposite signs required below tell a turn from a mirroring: with a and d at 0 the
        // determinant is -b × c, which is 1 for b = -c but -1 for b = c.
        EXPECT_DOUBLE_EQ(std::abs(t.b), 1);
        EXPECT_DOUBLE_EQ(std::abs(t.c), 1);
        EXPECT_DOUBLE_EQ(t.b, -t.c);
    }
    {
        // 1000 ticks of 1/24000 s per frame, one frame of 1020 ticks: the index's smallest step
        // is the 1000, and the stored durations show the odd one.
        MovieAsset asset = openOrThrow(TestMovies::path(Kind::variableFrameRate));
        const MovieAsset::VideoTrack& video = asset.videoTracks().front();
        EXPECT_EQ(MediaTime::compare(video.minimumFrameDuration, MediaTime(1000, 24000)), 0);
        const auto samples = asset.readSampleTimes(video.streamIndex, 5000);
        ASSERT_EQ(samples.durations.size(), 120u);
        EXPECT_EQ(MediaTime::compare(samples.durations[60], MediaTime(1020, 24000)), 0);
        // 119 regular frames and the one of 1020 ticks make up all 120, so no third length can
        // slip in.
        EXPECT_EQ(
            std::count(samples.durations.begin(), samples.durations.end(), MediaTime(1000, 24000)),
            119);
    }
}

// Has FFmpeg encode two small H.264 movies with B-frames, one with equal frames and one with a
// single longer frame, and counts the durations read back.
TEST(MovieAssetTest, StoredDurationsOfTracksWithBFramesComeFromTheSampleTable) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // FFmpeg hands out the packets of a track with composition offsets (B-frames) without a
    // duration of their own, or with one guessed from the frame rate: one tick at a time scale
    // of 600, the regular step where one frame is longer.
    struct Case {
        const char* name;
        int rate;
        QStringList options;
        MediaTime regular;
        // The one longer frame, if any; its place in decode order is the encoder's.
        std::optional<MediaTime> odd;
    };
    // At 25 frames a second and a timescale of 600, a frame is 600 / 25 = 24 ticks. In the second
    // movie frame N is shown at N × 1000, with 20 added from N = 61 on: frame 60 starts at 60000
    // and frame 61 at 61020, so frame 60 lasts 1020 ticks and the others 1000. The passthrough
    // mode keeps FFmpeg from evening out these times, and the encoder time base of 1/24000 is fine
    // enough to carry the 20 ticks.
    const std::vector<Case> cases = {
        {"scale600.mov", 25, {"-video_track_timescale", "600"}, MediaTime(24, 600), std::nullopt},
        {"variable.mov",
         24,
         {"-vf", R"(settb=1/24000,setpts='N*1000+if(gte(N\,61)\,20\,0)')", "-fps_mode",
          "passthrough", "-enc_time_base", "1/24000", "-video_track_timescale", "24000"},
         MediaTime(1000, 24000),
         MediaTime(1020, 24000)},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(c.name);
        QStringList arguments = {
            "-nostdin", "-v",    "error", "-y",
            "-f",       "lavfi", "-i",    QStringLiteral("color=c=gray:s=64x64:r=%1").arg(c.rate)};
        // FFmpeg applies options to the next file named after them, so the case's options must
        // follow the input and precede the output path. "-bf 2" allows up to two B-frames in a
        // row, which gives the track its composition offsets.
        arguments << c.options << QStringList{"-frames:v", "120",     "-c:v", "libx264", "-bf", "2",
                                              "-pix_fmt",  "yuv420p", "-f",   "mov",     path};
        // An empty string means that FFmpeg succeeded; otherwise it holds the message to show.
        const QString error = TestMovies::runFfmpeg(arguments);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        MovieAsset asset = openOrThrow(path);
        const auto samples = asset.readSampleTimes(asset.videoTracks().front().streamIndex, 5000);
        EXPECT_EQ(samples.end, MovieAsset::SampleReadEnd::endOfTrack) << c.name;
        ASSERT_EQ(samples.durations.size(), 120u) << c.name;
        const auto count = [&](MediaTime duration) {
            return std::count(samples.durations.begin(), samples.durations.end(), duration);
        };
        // Counted instead of looked up by index, because the encoder decides where the longer
        // frame is stored.
        EXPECT_EQ(count(c.regular), c.odd ? 119 : 120)
            << c.name << " first " << samples.durations[0].text().toStdString();
        if (c.odd) {
            EXPECT_EQ(count(*c.odd), 1) << c.name;
        }
    }
}

// Reads one track several times from the same asset. The limit of 5000 cuts the 6000 frames short,
// while 7000 lets the track end by itself.
TEST(MovieAssetTest, SampleReadingStopsAtTheLimitAndStartsOverEachTime) {
    MovieAsset asset = openOrThrow(TestMovies::path(Kind::sixThousandFrames));
    const int32_t stream = asset.videoTracks().front().streamIndex;
    const auto first = asset.readSampleTimes(stream, 5000);
    EXPECT_EQ(first.end, MovieAsset::SampleReadEnd::limitReached);
    EXPECT_EQ(first.durations.size(), 5000u);
    const auto all = asset.readSampleTimes(stream, 7000);
    EXPECT_EQ(all.end, MovieAsset::SampleReadEnd::endOfTrack);
    EXPECT_EQ(all.durations.size(), 6000u);
    // By now the reading before has run to the end of the track. Getting the first result again,
    // compared as a whole, shows that a reading starts at the first sample wherever the last one
    // stopped.
    EXPECT_EQ(asset.readSampleTimes(stream, 5000), first);
    // No stream has the index 99, and that is reported as a failed reading, not as an empty track
    // that simply ended.
    EXPECT_EQ(asset.readSampleTimes(99, 10).end, MovieAsset::SampleReadEnd::failed);
}

TEST(MovieAssetTest, TruncatedFileFailsTheSampleReading) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The index at the front, so that the file still opens once its samples are cut off.
    const QString whole = folder.filePath("whole.mov");
    // "-c copy" takes over the stored samples without encoding them again, and "-an" leaves only
    // the picture.
    const QString error = TestMovies::runFfmpeg({"-nostdin", "-v", "error", "-y", "-i",
                                                 TestMovies::path(Kind::h264Mov25), "-an", "-c",
                                                 "copy", "-movflags", "+faststart", whole});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString cut = folder.filePath("cut.mov");
    ASSERT_TRUE(QFile::copy(whole, cut));
    // The size is taken from the untouched copy. Cutting to half of it leaves the index at the
    // front whole while it still lists samples that are gone.
    ASSERT_EQ(::truncate(QFile::encodeName(cut).constData(), QFileInfo(whole).size() / 2), 0);

    MovieAsset asset = openOrThrow(cut);
    const auto samples = asset.readSampleTimes(asset.videoTracks().front().streamIndex, 5000);
    // A track broken off must not pass for one that ended. The samples read before the break may
    // still be handed back, so a caller has to look at the end and not only at the count.
    EXPECT_EQ(samples.end, MovieAsset::SampleReadEnd::failed);
    EXPECT_LT(samples.durations.size(), 125u);
}

// Each path must be refused for the expected reason, and the error must carry the path as it was
// given.
TEST(MovieAssetTest, RefusesWhatIsNotAnAbsolutePathOfARegularMovieFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString movie = TestMovies::path(Kind::nineFrames);

    const QString fifo = folder.filePath("fifo.mov");
    // A blocking open of a FIFO for reading waits until somebody writes to it. Nobody does here,
    // so an opener that tried it before checking the kind of file would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = folder.filePath("notes.mov");
    {
        // The inner scope closes the file, which writes out the buffered text before anything
        // opens it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie at all\n");
    }
    // A concatenation script naming a real movie must not make FFmpeg read that movie.
    const QString script = folder.filePath("list.mov");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("ffconcat version 1.0\nfile '" + movie + "'\n").toUtf8());
    }
    const QString playlist = folder.filePath("list.m3u8");
    {
        QFile file(playlist);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#EXTM3U\n#EXTINF:1,\n" + movie + "\n").toUtf8());
    }

    using E = MovieAsset::Error::Kind;
    // The rows follow three stages. The first five do not begin with a slash, whatever protocol
    // they name. The next four are absolute but lead to a folder, a FIFO, nothing at all and a
    // device, and a missing file counts as not regular too. The last three are regular files whose
    // content is not a movie, whatever their extension says.
    const std::vector<std::pair<QString, E>> cases = {
        {"movie.mov", E::notAbsolutePath},
        {"concat:" + movie + "|" + movie, E::notAbsolutePath},
        {"pipe:0", E::notAbsolutePath},
        {"http://127.0.0.1:9/movie.mov", E::notAbsolutePath},
        {"file:" + movie, E::notAbsolutePath},
        {folder.path(), E::notRegularFile},
        {fifo, E::notRegularFile},
        {folder.filePath("missing.mov"), E::notRegularFile},
        {"/dev/zero", E::notRegularFile},
        {text, E::cannotOpen},
        {script, E::cannotOpen},
        {playlist, E::cannotOpen},
    };
    for (const auto& [path, kind] : cases) {
        const auto asset = MovieAsset::open(path);
        // An ASSERT, since error() may be called only when there is no value.
        ASSERT_FALSE(asset.has_value()) << path.toStdString();
        EXPECT_EQ(asset.error().kind, kind) << path.toStdString();
        EXPECT_EQ(asset.error().path, path);
        EXPECT_TRUE(asset.error().description().startsWith("The file “"))
            << asset.error().description().toStdString();
    }
}

TEST(MovieAssetTest, OpensFilesWhoseNamesLookLikeProtocolsAsPlainFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Colons and the bar are ordinary characters in a file name, and with the folder in front the
    // path is absolute, so it has to be taken literally.
    const QString odd = folder.filePath("concat:pipe:0|movie.mov");
    ASSERT_TRUE(QFile::copy(TestMovies::path(Kind::nineFrames), odd));
    const QString link = folder.filePath("link.mov");
    // The link has a harmless name but leads to the odd one, so a path resolved through the link
    // must be taken literally as well.
    ASSERT_TRUE(QFile::link(odd, link));
    for (const QString& path : {odd, link}) {
        auto asset = MovieAsset::open(path);
        ASSERT_TRUE(asset.has_value()) << asset.error().description().toStdString();
        EXPECT_EQ(asset->videoTracks().size(), 1u);
        EXPECT_EQ(asset->videoTracks().front().sampleCount, 9);
    }
}

// Inspection, decoding and movie audio open files through one opener and must agree on every
// path: what inspection refuses, the decoder and the audio refuse for the same reason, and a
// movie whose name looks like a protocol opens in all three. The playlist and the script name a
// real movie with sound, so a reader that followed them would open.
TEST(MovieAssetTest, DecodingAndMovieAudioOpenExactlyWhatInspectionOpens) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString movie = TestMovies::path(Kind::h264Mov25);
    // The sound is the second stream of the movie, after the picture. The row that opens checks
    // this against the inspection.
    const int32_t audioTrack = 1;

    const QString fifo = folder.filePath("fifo.mov");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString playlist = folder.filePath("list.m3u8");
    {
        QFile file(playlist);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#EXTM3U\n#EXTINF:5,\n" + movie + "\n").toUtf8());
    }
    const QString script = folder.filePath("list.mov");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("ffconcat version 1.0\nfile '" + movie + "'\n").toUtf8());
    }
    const QString odd = folder.filePath("concat:pipe:0|movie.mov");
    ASSERT_TRUE(QFile::copy(movie, odd));

    using E = MovieAsset::Error::Kind;
    // The expected reason of refusal, or nullopt where all three have to open the path.
    const std::vector<std::pair<QString, std::optional<E>>> cases = {
        {fifo, E::notRegularFile},
        {folder.path(), E::notRegularFile},
        {folder.filePath("missing.mov"), E::notRegularFile},
        {"concat:" + movie + "|" + movie, E::notAbsolutePath},
        {playlist, E::cannotOpen},
        {script, E::cannotOpen},
        {odd, std::nullopt},
    };
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    for (const auto& [path, kind] : cases) {
        // Adds the path to every failure message in this round of the loop, as the checks below do
        // not name it.
        SCOPED_TRACE(path.toStdString());
        const auto asset = MovieAsset::open(path);
        const auto decoder = MovieDecoder::open(path);
        const auto audio = MovieAudioDecoder::open(path, audioTrack, format);
        if (!kind) {
            ASSERT_TRUE(asset.has_value()) << asset.error().description().toStdString();
            EXPECT_EQ(asset->audioTracks().front().streamIndex, audioTrack);
            EXPECT_TRUE(decoder.has_value()) << decoder.error().toStdString();
            EXPECT_TRUE(audio.has_value()) << audio.error().logLine().toStdString();
            continue;
        }
        ASSERT_FALSE(asset.has_value());
        EXPECT_EQ(asset.error().kind, *kind);
        // The opener is asked directly, and its own words become the expected text for the other
        // three. Taking error() without a check relies on the path being refused, which the row's
        // kind states.
        const MovieFileOpener::Error refusal = MovieFileOpener::open(path).error();
        EXPECT_EQ(asset.error().reason.toStdString(), refusal.reason().toStdString());
        ASSERT_FALSE(decoder.has_value());
        EXPECT_EQ(decoder.error().toStdString(),
                  ("cannot open the movie: " + refusal.reason()).toStdString());
        ASSERT_FALSE(audio.has_value());
        // The audio's log names the step that refused: "open-input" for a regular file that could
        // not be opened as a movie, "check-file" for a path turned down before that, which
        // includes one that is not absolute.
        const QString step = *kind == E::cannotOpen ? "open-input" : "check-file";
        EXPECT_EQ(audio.error().logLine().toStdString(),
                  (MovieAudioDecoder::Failure{step, refusal.logText()}.logLine().toStdString()));
    }
}

TEST(MovieAssetTest, AudioTracksComeInFileOrderWithIdentifierLanguageAndDuration) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The arguments for one more FFmpeg input: two seconds of a 500 Hz tone at the given rate,
    // brought to the given channel layout.
    const auto tone = [](int rate, const char* layout) {
        return QStringList{"-f", "lavfi", "-i",
                           QStringLiteral("sine=frequency=500:sample_rate=%1:duration=2,"
                                          "aformat=channel_layouts=%2")
                               .arg(rate)
                               .arg(layout)};
    };
    struct Case {
        const char* name;
        // Matroska states no duration per track: the movie's stands in for it.
        bool tracksStateDurations;
    };
    for (const Case c : {Case{"tracks.mov", true}, Case{"tracks.mkv", false}}) {
        const QString path = folder.filePath(c.name);
        QStringList arguments{"-nostdin", "-v",    "error", "-y",
                              "-f",       "lavfi", "-i",    "color=c=gray:s=64x64:r=25:d=2"};
        // The inputs are numbered in the order given: 0 the picture, 1 the stereo tone, 2 the mono
        // tone. The maps write them in that same order, which the identifiers below depend on. In
        // "-metadata:s:a:1" the sound streams count from 0, so the language goes to the mono
        // track.
        arguments << tone(48000, "stereo") << tone(44100, "mono")
                  << QStringList{"-map",
                                 "0",
                                 "-map",
                                 "1",
                                 "-map",
                                 "2",
                                 "-c:v",
                                 "libx264",
                                 "-c:a",
                                 "pcm_s16le",
                                 "-metadata:s:a:1",
                                 "language=rus",
                                 path};
        const QString error = TestMovies::runFfmpeg(arguments);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();

        MovieAsset asset = openOrThrow(path);
        ASSERT_EQ(asset.audioTracks().size(), 2u) << c.name;
        const MovieAsset::AudioTrack& first = asset.audioTracks()[0];
        const MovieAsset::AudioTrack& second = asset.audioTracks()[1];
        // Both containers must give the same identifiers, in the order in which the maps wrote the
        // tracks.
        EXPECT_EQ(first.trackID(), 1) << c.name;
        EXPECT_EQ(second.trackID(), 2) << c.name;
        EXPECT_EQ(first.sampleRate, 48000);
        EXPECT_EQ(second.channelCount, 1);
        EXPECT_TRUE(first.isDecodable);
        EXPECT_TRUE(second.isDecodable);
        EXPECT_EQ(second.languageCode, QStringLiteral("rus")) << c.name;
        ASSERT_TRUE(first.duration.isNumeric()) << c.name;
        // The tolerance leaves room for a container that rounds its times or for the movie's
        // duration standing in for the track's.
        EXPECT_NEAR(first.duration.seconds(), 2.0, 0.05) << c.name;
        if (!c.tracksStateDurations) {
            EXPECT_EQ(first.duration, asset.duration()) << c.name;
        }
    }
}

// Movies whose file places picture and sound apart by edit lists (the picture or the sound half a
// second late, through an MPEG-TS, Matroska or FLV whose sound begins with the AAC priming, ten
// hours in, cut a fraction into a frame, without edit lists, in fragments, edits at other paces)
// or holds tracks besides them (a disabled second sound from 0 or ending after the picture, a
// second picture from 0, chapters to past the picture's end, a timecode): the movie lasts from its
// picture's first presentation to the picture's end, as the file presents it, and nothing else
// lengthens it.
TEST(MovieAssetTest, AMovieLastsFromItsPicturesStartToItsEnd) {
    // Wrong durations are counted and do not stop the loop, so that one run shows every row that
    // is off.
    int wrongRows = 0;
    for (const TestMovies::EditedMovie& movie : TestMovies::editedTable()) {
        const std::string name = TestMovies::testName(movie);
        SCOPED_TRACE(name);
        const QString path = TestMovies::path(movie);
        // What the file itself presents, worked out by TestMovies apart from MovieAsset, is the
        // expected value.
        const TestMovies::Presentation file = TestMovies::presentation(path);
        const MovieAsset asset = openOrThrow(path);
        const MediaTime duration = asset.duration();
        ASSERT_TRUE(duration.isNumeric());
        // Frames of the slot, rounded up, at the movie's rate.
        const auto frames = [&](MediaTime time) {
            // Adding the divisor less one before dividing rounds up, for times from zero on.
            // 501/100 s at 25 frames a second gives (12525 + 99) / 100 = 126, while a time of
            // exactly 125 frames stays at 125.
            return (time.value() * movie.rateNumerator +
                    int64_t{time.timescale()} * movie.rateDenominator - 1) /
                   (int64_t{time.timescale()} * movie.rateDenominator);
        };
        // The verdict rests on the exact times. The frame counts are only printed, since rounding
        // up could make two different durations look alike.
        const bool right = duration == file.pictureEnd();
        EXPECT_TRUE(right) << duration.text().toStdString() << " for "
                           << file.pictureEnd().text().toStdString();
        wrongRows += right ? 0 : 1;
        // Printed for rows that pass as well, so that the output is a full table of the movies.
        std::cout << name << ": lasts " << frames(duration) << " frames (" << duration.seconds()
                  << " s), its picture " << frames(file.pictureEnd()) << "\n";
        ASSERT_NE(asset.pictureTrack(), nullptr);
        // The flag must be set for the variant with edits at other paces and stay clear for all
        // the rest.
        EXPECT_EQ(asset.pictureTrack()->presentsAtAnotherPace,
                  movie.variant == TestMovies::EditedMovie::Variant::editsAtOtherPaces);
    }
    EXPECT_EQ(wrongRows, 0);
}
