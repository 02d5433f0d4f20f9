#include "Media/MediaInspector.h"

#include "Platform/ParallelWorkPool.h"
#include "support/FrameTimingOracle.h"
#include "support/StoredStartsTable.h"
#include "support/TestMovies.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <sys/stat.h>

namespace {

using Kind = TestMovies::Kind;
using Error = MediaInspector::InspectionError;
using Scan = MediaInspector::TimingScan;
using Reliability = MediaInfo::TimingReliability;

const QString kMetadataOnly = QStringLiteral(
    "Frame rate comes from track metadata; sample timing could not be fully verified.");
const QString kVariable = QStringLiteral(
    "Variable frame rate detected. Frame-accurate positioning cannot be guaranteed.");

MediaInfo inspectOrThrow(const QString& path) {
    auto result = MediaInspector::inspectNow(path);
    if (!result) {
        throw std::runtime_error(MediaInspector::description(result.error()).toStdString());
    }
    return *result;
}

Error inspectionErrorOf(const QString& path) {
    auto result = MediaInspector::inspectNow(path);
    if (result) {
        throw std::runtime_error("inspection succeeded: " + path.toStdString());
    }
    const auto* error = std::get_if<Error>(&result.error());
    if (error == nullptr) {
        throw std::runtime_error(MediaInspector::description(result.error()).toStdString());
    }
    return *error;
}

struct MainMovieCase {
    Kind kind;
    FrameRate rate;
    MediaTime duration;
    int32_t timeScale;
    MediaTime minimumFrameDuration;
    QString codec;
};

class MediaInspectorMainMovies : public ::testing::TestWithParam<MainMovieCase> {};

} // namespace

TEST_P(MediaInspectorMainMovies, GivesTheKnownRateExactDurationAndVerifiedTiming) {
    const MainMovieCase& c = GetParam();
    const QString path = TestMovies::path(c.kind);
    const MediaInfo info = inspectOrThrow(path);
    EXPECT_EQ(info.url, path);
    EXPECT_EQ(info.frameRate, c.rate);
    EXPECT_EQ(MediaTime::compare(info.duration, c.duration), 0)
        << info.duration.text().toStdString();
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.trackTimeScale, c.timeScale);
    EXPECT_FLOAT_EQ(info.nominalFrameRate,
                    static_cast<float>(static_cast<double>(c.rate.numerator) / c.rate.denominator));
    EXPECT_EQ(MediaTime::compare(info.minimumFrameDuration, c.minimumFrameDuration), 0);
    EXPECT_EQ(info.codec, std::optional<QString>(c.codec));
    EXPECT_EQ(info.timingReliability, Reliability::constantVerified);
    EXPECT_EQ(info.warning, std::nullopt);
    // 5.005 s and 5 s: whole seconds only.
    EXPECT_EQ(info.durationDescription(), "00:00:05");
    // The frame count at the movie's rate is exact: a rounded duration would give one more.
    EXPECT_EQ(info.frameRate.frameCount(info.duration), TestMovies::description(c.kind).frameCount);
}

INSTANTIATE_TEST_SUITE_P(
    AllMainMovies, MediaInspectorMainMovies,
    ::testing::Values(
        MainMovieCase{Kind::h264Mov23_976, FrameRate::fps23_976(), MediaTime(120120, 24000), 24000,
                      MediaTime(1001, 24000), "avc1"},
        MainMovieCase{Kind::h264Mov25, FrameRate::fps25(), MediaTime(5, 1), 12800, MediaTime(1, 25),
                      "avc1"},
        MainMovieCase{Kind::h264Mov29_97, FrameRate::fps29_97(), MediaTime(150150, 30000), 30000,
                      MediaTime(1001, 30000), "avc1"},
        MainMovieCase{Kind::h264Mp4_23_976, FrameRate::fps23_976(), MediaTime(120120, 24000), 24000,
                      MediaTime(1001, 24000), "avc1"},
        MainMovieCase{Kind::h264Mp4_25, FrameRate::fps25(), MediaTime(5, 1), 12800,
                      MediaTime(1, 25), "avc1"},
        MainMovieCase{Kind::h264Mp4_29_97, FrameRate::fps29_97(), MediaTime(150150, 30000), 30000,
                      MediaTime(1001, 30000), "avc1"},
        MainMovieCase{Kind::proResMov23_976, FrameRate::fps23_976(), MediaTime(120120, 24000),
                      24000, MediaTime(1001, 24000), "apcn"},
        MainMovieCase{Kind::proResMov25, FrameRate::fps25(), MediaTime(5, 1), 12800,
                      MediaTime(1, 25), "apcn"},
        MainMovieCase{Kind::proResMov29_97, FrameRate::fps29_97(), MediaTime(150150, 30000), 30000,
                      MediaTime(1001, 30000), "apcn"}),
    [](const ::testing::TestParamInfo<MainMovieCase>& info) {
        return TestMovies::testName(info.param.kind);
    });

TEST(MediaInspectorTest, OddMoviesGiveTheirVerdictOrError) {
    const Error audioOnly = inspectionErrorOf(TestMovies::path(Kind::audioOnly));
    EXPECT_EQ(audioOnly, Error{Error::Kind::noVideoTrack});
    EXPECT_EQ(audioOnly.description(), "The selected file has no video track.");

    // 2399/100 fps is no known rate, but each of its frames lasts a period of 24 fps within the
    // tolerance (0.04 % off it): taken at 24, constant.
    const MediaInfo odd = inspectOrThrow(TestMovies::path(Kind::rate23_99));
    EXPECT_EQ(odd.frameRate, FrameRate::fps24());
    EXPECT_EQ(odd.timingReliability, Reliability::constantVerified);

    const MediaInfo variable = inspectOrThrow(TestMovies::path(Kind::variableFrameRate));
    EXPECT_EQ(variable.frameRate, FrameRate::fps24());
    EXPECT_EQ(variable.timingReliability, Reliability::variableFrameRate);
    EXPECT_EQ(variable.warning, std::optional<QString>(kVariable));

    const MediaInfo rotated = inspectOrThrow(TestMovies::path(Kind::rotatedQuarterTurn));
    EXPECT_EQ(rotated.width, 1080);
    EXPECT_EQ(rotated.height, 1920);
    EXPECT_EQ(rotated.timingReliability, Reliability::constantVerified);

    // Nine usable durations are too few; 6000 samples are more than the scan reads.
    for (Kind kind : {Kind::nineFrames, Kind::sixThousandFrames}) {
        const MediaInfo info = inspectOrThrow(TestMovies::path(kind));
        EXPECT_EQ(info.frameRate, FrameRate::fps25());
        EXPECT_EQ(info.timingReliability, Reliability::metadataOnly);
        EXPECT_EQ(info.warning, std::optional<QString>(kMetadataOnly));
    }
    EXPECT_EQ(inspectOrThrow(TestMovies::path(Kind::sixThousandFrames)).durationDescription(),
              "00:04:00");
}

// Movies whose frames keep a constant rate though their stored starts do not: a recording remuxed
// from Matroska (every start rounded to the millisecond; its shortest step, 41 ms, is 24.39 fps),
// an MP4 on a millisecond clock whose head a stream copy cut, reels joined by the concat demuxer
// (the second up to a millisecond late), and 24 fps on a millisecond clock. Each is taken at its
// rate, its timing verified. Frames that keep no rate stay as they were: a frame longer than the
// rest, frames a camera dropped, a capture clock's jitter, a screen recorder's uneven steps.
TEST(MediaInspectorTest, AMovieWhoseFramesKeepTheirRateUpToTheRoundingOfTheirStartsIsTakenAtIt) {
    const struct {
        Kind kind;
        FrameRate rate;
        Reliability reliability;
    } cases[] = {
        {Kind::remuxedMkvMp4_24, FrameRate::fps24(), Reliability::constantVerified},
        {Kind::remuxedMkvMp4_23_976, FrameRate::fps23_976(), Reliability::constantVerified},
        {Kind::remuxedMkvMp4Minute24, FrameRate::fps24(), Reliability::constantVerified},
        {Kind::headTrimmedRemuxMp4_24, FrameRate::fps24(), Reliability::constantVerified},
        {Kind::joinedReelsMov23_976After121, FrameRate::fps23_976(), Reliability::constantVerified},
        {Kind::joinedReelsMp4_23_976After121, FrameRate::fps23_976(),
         Reliability::constantVerified},
        {Kind::joinedReelsMov59_94After121, FrameRate::fps59_94(), Reliability::constantVerified},
        {Kind::h264Mov24AtMilliseconds, FrameRate::fps24(), Reliability::constantVerified},
        {Kind::variableFrameRate, FrameRate::fps24(), Reliability::variableFrameRate},
        {Kind::droppedFramesH264Mov, FrameRate::fps30(), Reliability::variableFrameRate},
        // A phone's capture clock, frames up to 160 ticks of 90 kHz late: its rate, not refused
        // for its shortest step (31.25 fps).
        {Kind::jitteredHevcMov, FrameRate::fps30(), Reliability::variableFrameRate},
        // A screen recording's steps of 40 to 65 ms (21.98 fps on the whole): most of them, 40 ms,
        // last a period of 25 fps.
        {Kind::unevenFramesMov, FrameRate::fps25(), Reliability::variableFrameRate},
        // A screen recording rounding either way with frames missing, a still screen, and two
        // recordings of 24 and 25 fps joined: the rate most of the movie's time is spent at,
        // variable.
        {Kind::screenRecordingMov60AtMilliseconds, FrameRate::fps60(),
         Reliability::variableFrameRate},
        {Kind::stillScreenMov60At90kHz, FrameRate::fps60(), Reliability::variableFrameRate},
        {Kind::joinedMov24Then25Mostly24, FrameRate::fps24(), Reliability::variableFrameRate},
        {Kind::joinedMov24Then25Mostly25, FrameRate::fps25(), Reliability::variableFrameRate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(TestMovies::testName(c.kind));
        const auto result = MediaInspector::inspectNow(TestMovies::path(c.kind));
        ASSERT_TRUE(result) << MediaInspector::description(result.error()).toStdString();
        EXPECT_EQ(result->frameRate, c.rate);
        EXPECT_EQ(result->timingReliability, c.reliability);
    }
}

namespace {

// The starts a movie's video track stores, as the file stores them (its edit lists left alone), in
// increasing order, and how long a tick of its clock is.
struct StoredStarts {
    std::vector<int64_t> starts;
    FrameTimingOracle::Fraction tick;
};

StoredStarts storedStartsOf(const QString& path) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-ignore_editlist", "1", "-select_streams", "v:0", "-show_entries",
                 "stream=time_base:packet=pts", "-of", "compact=p=0", path});
    if (!probe.waitForFinished(120000) || probe.exitCode() != 0) {
        throw std::runtime_error("ffprobe failed on " + path.toStdString());
    }
    StoredStarts stored;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        if (line.startsWith("time_base=")) {
            const QList<QByteArray> parts = line.mid(10).split('|').front().split('/');
            stored.tick = {parts.value(0).toLongLong(), parts.value(1).toLongLong()};
        } else if (line.startsWith("pts=")) {
            bool number = false;
            const int64_t pts = line.mid(4).split('|').front().trimmed().toLongLong(&number);
            if (number) {
                stored.starts.push_back(pts);
            }
        }
    }
    std::sort(stored.starts.begin(), stored.starts.end());
    return stored;
}

// Where each stored frame lies on the grid of the rate a movie was made at: its distance from the
// first in periods, to the nearest.
std::vector<int64_t> placesAt(const StoredStarts& stored, int32_t numerator, int32_t denominator) {
    std::vector<int64_t> places;
    for (const int64_t start : stored.starts) {
        const long double periods =
            static_cast<long double>(start - stored.starts.front()) * stored.tick.numerator *
            numerator / (static_cast<long double>(stored.tick.denominator) * denominator);
        places.push_back(std::llround(periods));
    }
    return places;
}

// How inspecting the movie at the path went wrong, judged by what was made (FrameTimingOracle,
// from the starts the file stores): the rate its frames were made at, or one they cannot tell
// from it, and variable where a frame was moved, dropped, inserted or held. An empty text where
// it went right. `made.places` and `made.stretch` go with the starts the file stores, in
// increasing order; `lastTicks`: how long its file stores its last frame.
std::string wrongByWhatWasMade(const QString& path, const FrameTimingOracle::Made& made,
                               int64_t lastTicks) {
    using Oracle = FrameTimingOracle;
    const StoredStarts stored = storedStartsOf(path);
    const auto result = MediaInspector::inspectNow(path);
    const std::optional<Oracle::Fraction> taken =
        result ? std::optional<Oracle::Fraction>(
                     {result->frameRate.numerator, result->frameRate.denominator})
               : std::nullopt;
    const Oracle::Verdict verdict = !result ? Oracle::Verdict::notVerified
                                    : result->timingReliability == Reliability::constantVerified
                                        ? Oracle::Verdict::constant
                                    : result->timingReliability == Reliability::variableFrameRate
                                        ? Oracle::Verdict::variable
                                        : Oracle::Verdict::notVerified;
    const Oracle::Wrong wrong = Oracle::judged(
        Oracle::expected(stored.starts, stored.tick, made, lastTicks), taken, verdict);
    if (wrong == Oracle::Wrong::none) {
        return {};
    }
    return Oracle::text(wrong) + ": " +
           (result ? result->frameRate.shortName().toStdString() + " " +
                         MediaInfo::text(result->timingReliability).toStdString()
                   : MediaInspector::description(result.error()).toStdString());
}

// What was made of a generated movie, its frames at `places`: its rate (as written with a few
// digits, where it was), its frames moved, dropped or shown twice as its variant says, and the
// clocks it went through (Matroska's millisecond, the millisecond a join placed a reel at).
FrameTimingOracle::Made madeOf(const TestMovies::Generated& movie, std::vector<int64_t> places,
                               const StoredStarts& stored) {
    const FrameTimingOracle::Fraction tick = stored.tick;
    using V = TestMovies::Generated::Variant;
    FrameTimingOracle::Made made;
    made.madeAt = {movie.rateNumerator, movie.rateDenominator};
    if (movie.variant == V::hairOffRate) {
        made.madeAt = movie.rateNumerator == 24000   ? FrameTimingOracle::Fraction{23976, 1000}
                      : movie.rateNumerator == 30000 ? FrameTimingOracle::Fraction{2997, 100}
                                                     : FrameTimingOracle::Fraction{5994, 100};
    }
    made.stretch.assign(places.size(), 0);
    made.places = std::move(places);
    const long double tickSeconds =
        static_cast<long double>(tick.numerator) / static_cast<long double>(tick.denominator);
    switch (movie.variant) {
    case V::lateByThird:
    case V::dropped:
    case V::movedHalfAPeriod:
    case V::repeated:
        made.offBySeconds = std::numeric_limits<long double>::infinity();
        break;
    case V::lateByTick:
        made.offBySeconds = tickSeconds;
        break;
    case V::jittered:
        made.offBySeconds = static_cast<long double>(movie.latenessMicroseconds) / 1e6L;
        made.spreadSeconds = made.offBySeconds;
        break;
    case V::matroskaRemux:
        made.throughMilliseconds = true;
        break;
    case V::joined:
    case V::cutThenJoined:
    case V::joinCut: {
        // Two reels, each at a phase of its own: the second begins where the grid of the rate,
        // each reel at its phase, holds the frames closest (the table joins reels once; where, a
        // cut and the tools decide). How long the tools made the frame before the join last (a
        // reel cut at its head may end a frame short, and that frame be shown for a tick) is
        // theirs to say: as the frames could have kept the period.
        made.throughMilliseconds = true;
        made.offBySeconds = std::numeric_limits<long double>::quiet_NaN();
        const long double period = static_cast<long double>(movie.rateDenominator) /
                                   static_cast<long double>(movie.rateNumerator);
        const size_t count = stored.starts.size();
        std::vector<long double> offs;
        for (size_t k = 0; k < count; ++k) {
            offs.push_back(static_cast<long double>(stored.starts[k] - stored.starts.front()) *
                               tickSeconds -
                           static_cast<long double>(made.places[k]) * period);
        }
        const auto band = [&](size_t from, size_t to) {
            const auto [least, most] =
                std::minmax_element(offs.begin() + static_cast<std::ptrdiff_t>(from),
                                    offs.begin() + static_cast<std::ptrdiff_t>(to));
            return *most - *least;
        };
        size_t join = 1;
        for (size_t k = 1; k < count; ++k) {
            if (std::max(band(0, k), band(k, count)) < std::max(band(0, join), band(join, count))) {
                join = k;
            }
        }
        for (size_t k = join; k < count; ++k) {
            made.stretch[k] = 1;
        }
        break;
    }
    default:
        break;
    }
    return made;
}

// Inspects each movie of a table: at the rate it was made at (or one its frames cannot tell from
// it), variable where a frame of it was moved, dropped or shown twice. Gives how many were taken
// otherwise.
int inspectedWrong(const std::vector<TestMovies::Generated>& table) {
    int wrong = 0;
    for (const TestMovies::Generated& movie : table) {
        SCOPED_TRACE(TestMovies::testName(movie));
        const QString path = TestMovies::path(movie);
        const StoredStarts stored = storedStartsOf(path);
        const std::string what = wrongByWhatWasMade(
            path,
            madeOf(movie, placesAt(stored, movie.rateNumerator, movie.rateDenominator), stored),
            std::max<int64_t>(
                1, std::llround(
                       static_cast<long double>(stored.tick.denominator) * movie.rateDenominator /
                       (static_cast<long double>(stored.tick.numerator) * movie.rateNumerator))));
        if (!what.empty()) {
            ADD_FAILURE() << what;
            ++wrong;
        }
    }
    return wrong;
}

// Whether the movie at the path is taken at the rate, with the verdict; says otherwise.
bool takenAt(const QString& path, int32_t rateNumerator, int32_t rateDenominator,
             Reliability expected) {
    const auto result = MediaInspector::inspectNow(path);
    const bool right = result && result->frameRate.numerator == rateNumerator &&
                       result->frameRate.denominator == rateDenominator &&
                       result->timingReliability == expected;
    if (!right) {
        ADD_FAILURE() << (result ? result->frameRate.shortName().toStdString() + " " +
                                       MediaInfo::text(result->timingReliability).toStdString()
                                 : MediaInspector::description(result.error()).toStdString())
                      << " for " << MediaInfo::text(expected).toStdString();
    }
    return right;
}

// The same for movies whose edit lists place their tracks: made at a constant rate, each frame of
// their media keeps it, as far as the millisecond clocks they went through (Matroska, FLV, a
// join's placement) can hold it, wherever and however often the edits present it: constant. But
// a movie whose media a muxer left with a frame lasting further off the period (a fragmented
// movie cut by a stream copy, whose first frame the muxer stretched) is variable-rate, and so is
// one whose edits show frames faster or slower than stored, or hold one: they show frames for
// other than a period. Either still at the rate of its frames.
int inspectedWrong(const std::vector<TestMovies::EditedMovie>& table) {
    int wrong = 0;
    for (const TestMovies::EditedMovie& movie : table) {
        SCOPED_TRACE(TestMovies::testName(movie));
        const QString path = TestMovies::path(movie);
        const TestMovies::Presentation file = TestMovies::presentation(path);
        const double period = static_cast<double>(movie.rateDenominator) / movie.rateNumerator;
        bool keeps = std::none_of(file.picture.begin(), file.picture.end(),
                                  [](const auto& stretch) { return stretch.rate != 0x10000; });
        for (size_t i = 1; i < file.frames.size(); ++i) {
            const double step =
                MediaTime::subtract(file.frames[i].first, file.frames[i - 1].first).seconds();
            keeps = keeps && std::fabs(step - period) <= 0.001 + period * 0.002;
        }
        wrong += takenAt(path, movie.rateNumerator, movie.rateDenominator,
                         keeps ? Reliability::constantVerified : Reliability::variableFrameRate)
                     ? 0
                     : 1;
    }
    return wrong;
}

} // namespace

// The generated table of movies as they reach a mixing room (every known rate, .mov and .mp4,
// FFmpeg's own track clock and 90 kHz, 1 kHz and 600 Hz ones; as made, remuxed from Matroska,
// joined from reels, a reel cut at its head and joined, a join cut at its head, B-frames, a frame
// late by a tick or a third, a frame missing), each judged by what was made of it from the starts
// its file stores (FrameTimingOracle): taken at the rate it was made at, or at one its frames
// cannot tell from it. A frame late by a third of a frame, or a frame missing, makes it
// variable-rate, still at its rate; one late by a tick may have kept the period (its true start
// lay by the clock's rounding line).
TEST(MediaInspectorTest, EveryGeneratedMovieIsTakenAtItsRateAndConstantUnlessAFrameIsOff) {
    const std::vector<TestMovies::Generated> table = TestMovies::generatedTable(/*turn=*/2);
    EXPECT_EQ(inspectedWrong(table), 0) << "of " << table.size() << " movies";
}

// Movies of timings judged wrongly by earlier rules, made as they reach a mixing room, each
// judged by what was made of it from the starts its file stores: rates written with a few digits
// (23976/1000, 2997/100, 5994/100 on 90 kHz: the frames drift a tick in a few hundred), an
// MPEG-TS ten hours in remuxed with its times (one step of 3004 ticks), a frame a 90 kHz tick late
// at 29.97, reels joined at 59.94 on 90 kHz then cut at the head (one step of 1530 ticks); a
// phone's 30 fps wandering 2 and 5 ms on 600 Hz, 25 fps on 1 kHz with frames 0 to 2 ticks late,
// 29.97 with milliseconds of jitter on 90 kHz, a frame moved half a period at 30, 25 and 29.97, a
// frame shown twice, a frame dropped: each at its rate, never refused nor doubled. And movies made
// at a constant rate whose edit lists place their tracks, each taken at its rate and constant:
// the picture or the sound offset, remuxed through an MPEG-TS (ten hours in with -copyts), cut by
// a stream copy inside a frame (H.264, ProRes, joined reels), several edits.
TEST(MediaInspectorTest, EveryTimingOfTheTableIsTakenAtItsRateConstantOnlyWhereEachFrameKeepsIt) {
    const std::vector<TestMovies::Generated> table = TestMovies::timingTable();
    EXPECT_EQ(inspectedWrong(table), 0) << "of " << table.size() << " movies";
    const std::vector<TestMovies::EditedMovie> edited = TestMovies::editedTable();
    EXPECT_EQ(inspectedWrong(edited), 0) << "of " << edited.size() << " edited movies";
}

// Twelve frames of 30 or 60 fps recorded to Matroska and copied into an MP4: every start rounded
// to the millisecond, steps of 33 and 34 ms (16 and 17). 29.97 and 59.94 fps explain such starts
// too, but less closely: the clip is taken at the rate it was made at.
TEST(MediaInspectorTest, AShortClipThroughMatroskaIsTakenAtTheRateItWasMadeAt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const FrameRate& rate : {FrameRate::fps30(), FrameRate::fps60()}) {
        SCOPED_TRACE(rate.shortName().toStdString());
        const QString recording = folder.filePath(QStringLiteral("clip.mkv"));
        const QString remux = folder.filePath(QStringLiteral("clip.mp4"));
        QString error = TestMovies::runFfmpeg(
            {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc=s=64x64:r=%1").arg(rate.numerator), "-frames:v", "12", "-c:v",
             "libx264", "-pix_fmt", "yuv420p", "-f", "matroska", recording});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        error = TestMovies::runFfmpeg({"-nostdin", "-v", "error", "-y", "-i", recording, "-map",
                                       "0:v", "-c", "copy", "-f", "mp4", remux});
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const MediaInfo info = inspectOrThrow(remux);
        EXPECT_EQ(info.frameRate, rate);
        EXPECT_EQ(info.timingReliability, Reliability::constantVerified);
    }
}

namespace {

// A movie of `starts` on a clock of `ticksPerSecond` ticks, its last frame lasting `lastTicks`,
// in `folder`: tiny raw frames that ffmpeg writes into a .mov, whose sample table then takes the
// starts. Empty, with the test failed, where it cannot be made.
QString movieStoring(const QTemporaryDir& folder, const std::string& name,
                     const std::vector<int64_t>& starts, int64_t ticksPerSecond,
                     int64_t lastTicks) {
    const QString source = folder.filePath(QString::fromStdString(name) + ".source.mov");
    const QString movie = folder.filePath(QString::fromStdString(name) + ".mov");
    const QString error = TestMovies::runFfmpeg({"-nostdin", "-v", "error", "-y", "-f", "lavfi",
                                                 "-i", "color=c=gray:s=16x16:r=25", "-frames:v",
                                                 QString::number(starts.size()), "-c:v", "rawvideo",
                                                 "-pix_fmt", "gray", "-f", "mov", source});
    if (!error.isEmpty()) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    const auto copied = TestMovies::copyWithSampleStarts(
        source, static_cast<int32_t>(ticksPerSecond), starts, lastTicks, movie);
    if (!copied) {
        ADD_FAILURE() << copied.error().toStdString();
        return {};
    }
    return movie;
}

// A real movie and what was made of its frames.
struct RealMovie {
    std::string name;
    QString path;
    FrameTimingOracle::Made made;
    int64_t lastTicks = 1;
};

// What was made of frames at `places`, at `rate`, each on its place but as `offBySeconds` says.
FrameTimingOracle::Made madeAt(FrameTimingOracle::Fraction rate, std::vector<int64_t> places,
                               long double offBySeconds = 0, bool throughMilliseconds = false) {
    FrameTimingOracle::Made made;
    made.madeAt = rate;
    made.stretch.assign(places.size(), 0);
    made.places = std::move(places);
    made.offBySeconds = offBySeconds;
    made.throughMilliseconds = throughMilliseconds;
    return made;
}

} // namespace

// Movies of each timing earlier rules judged wrongly, and of the families people record, each
// judged by what was made of its frames (FrameTimingOracle, from the starts its file stores):
// taken at the rate its frames were made at (or one they cannot tell from it), refused where no
// known rate lies within 0.2 % of it, variable where a frame was moved, dropped, inserted or
// held. Written through their sample tables: 29.97 and 59.94 fps on a 600 Hz clock with a quarter
// or half a millisecond of jitter either way; 23.976 on 90 kHz with a frame inserted halfway; a
// 40-frame clip at 30 fps with a frame moved half a period; recorders whose clock runs 10 to 100
// ppm off; a frame a millisecond early at 24, 23.976 and 60 fps on 1 kHz; 25 fps with a quarter
// of a millisecond of jitter on 1 kHz; a frame a tick late at 30 fps on 15 360 Hz, 24 on 12 288
// and 29.97 on 30 kHz; reels at 23.976 on 30 kHz joined 0.1 ms late; every tenth frame missing
// at 25 fps on a clock of a tick a frame; constant 48 and 120 fps; a single frame; phones on 600 Hz
// and 90 kHz whose clock runs a little off their rate, with and without a frame dropped; a
// muxer's rounded durations; a frame held half a period longer; frames missing on 24, 30 and 60 Hz
// clocks of a tick a frame; 47.952, 48, 100 and 120 fps jittering, or with a frame moved or
// inserted. Made by the ffmpeg tool: testsrc2 at 199/8 fps on 1 kHz, 48 and 120 fps, one frame of
// 23.976 fps on 90 kHz, 25 fps on a 25 Hz clock with every tenth frame dropped, 24 fps on a 24 Hz
// clock with two frames dropped, 48 fps with a frame moved half a period, and 23.976 fps reels on
// 30 kHz joined by the concat demuxer 0.1 ms late.
TEST(MediaInspectorTest, MoviesOfEveryFamilyAreTakenAtTheRateTheirFramesWereMadeAt) {
    using Table = StoredStartsTable;
    using Fraction = Table::Fraction;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    std::vector<RealMovie> movies;
    const auto fromTable = [&](const std::string& family, Fraction rate, int64_t hz,
                               const std::string& what) {
        bool found = false;
        for (const Table::Row& row : Table::rowsOf(family, rate, {1, hz})) {
            if (row.name.size() < what.size() ||
                row.name.compare(row.name.size() - what.size(), what.size(), what) != 0) {
                continue;
            }
            found = true;
            const int64_t last = std::max<int64_t>(
                1, std::llround(static_cast<long double>(hz) * rate.denominator / rate.numerator));
            const QString path =
                movieStoring(folder, "movie" + std::to_string(movies.size()), row.starts, hz, last);
            if (!path.isEmpty()) {
                movies.push_back({row.name, path, Table::madeOf(row), last});
            }
        }
        EXPECT_TRUE(found) << family << " " << what;
    };
    const Fraction fps23_976{24000, 1001};
    const Fraction fps29_97{30000, 1001};
    const Fraction fps59_94{60000, 1001};
    fromTable("jitter", fps29_97, 600, "within 250us either way");
    fromTable("jitter", fps29_97, 600, "within 500us either way");
    fromTable("jitter", fps59_94, 600, "within 250us either way");
    fromTable("inserted frames", fps23_976, 90000, "one halfway");
    fromTable("half-period moves", {30, 1}, 15360, "a 40-frame clip");
    fromTable("recorder clock off", {24, 1}, 600, " 100ppm");
    fromTable("recorder clock off", fps59_94, 60000, " 30ppm");
    for (const Fraction rate : {Fraction{24, 1}, fps23_976, Fraction{60, 1}}) {
        fromTable("one-tick shift", rate, 1000, "a frame a millisecond early");
    }
    fromTable("jitter", {25, 1}, 1000, "within 250us either way");
    fromTable("one-tick shift", {30, 1}, 15360, "a frame 1 ticks late");
    fromTable("one-tick shift", {24, 1}, 12288, "a frame 1 ticks late");
    fromTable("one-tick shift", fps29_97, 30000, "a frame 1 ticks late");
    fromTable("joins", fps23_976, 30000, "late 0.1 ms");
    fromTable("constant", {48, 1}, 12288, "");
    fromTable("constant", {120, 1}, 15360, "");
    fromTable("few frames", fps23_976, 90000, " 1");
    // The families people record: phones whose clock runs a little off their rate, recorders
    // 10 to 100 ppm off, a muxer's rounded durations, a frame held, frames missing on a clock of
    // a tick a frame, frames moved half a period on 600 Hz, 59.94 jittering 4 ms on 600 Hz, and
    // 47.952, 48, 100 and 120 fps jittering, with a frame moved or inserted.
    fromTable("phone", {30, 1}, 600, "averaging 29.98 10 s");
    fromTable("phone", {30, 1}, 600, "averaging 29.95 60 s");
    fromTable("phone", {30, 1}, 600, "averaging 30.02 10 s a frame dropped");
    fromTable("phone", {30, 1}, 90000, "3000 and 3001 ticks 10 s");
    fromTable("phone", {24, 1}, 600, "averaging a little slow 60 s");
    fromTable("phone", {60, 1}, 600, "averaging a little slow 10 s");
    fromTable("recorder clock off", {24, 1}, 90000, " 100ppm");
    fromTable("recorder clock off", {25, 1}, 12800, "-30ppm");
    fromTable("recorder clock off", fps23_976, 24000, "-100ppm");
    fromTable("recorder clock off", {50, 1}, 90000, " 10ppm");
    fromTable("muxer's rounded durations", fps23_976, 90000, "3754 ticks each");
    fromTable("held frame", {24, 1}, 12288, "a frame held 1.5 periods");
    fromTable("held frame", fps23_976, 12288, "a frame held 1.5 periods");
    fromTable("held frame", {24, 1}, 12288, "the first frame 1.25 periods");
    fromTable("drops and repeats", {24, 1}, 24, "two frames dropped");
    fromTable("drops and repeats", {30, 1}, 30, " a frame dropped");
    fromTable("drops and repeats", {60, 1}, 60, " a frame dropped");
    fromTable("half-period moves", fps23_976, 600, "late");
    fromTable("half-period moves", fps29_97, 600, "early");
    fromTable("jitter", fps59_94, 600, "late up to 4000us");
    fromTable("jitter", {48, 1}, 12288, "late up to 4000us");
    fromTable("half-period moves", {48000, 1001}, 48000, "late");
    fromTable("inserted frames", {100, 1}, 12800, "one halfway");
    fromTable("jitter", {120, 1}, 15360, "late up to 1000us");
    {
        // A clock of a tick a frame, every tenth frame missing.
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < 100; ++k) {
            if (k % 10 != 9) {
                starts.push_back(k);
                places.push_back(k);
            }
        }
        const QString path = movieStoring(folder, "tick-a-frame", starts, 25, 1);
        if (!path.isEmpty()) {
            movies.push_back(
                {"every tenth of 25 fps missing on 25 Hz", path,
                 madeAt(Fraction{25, 1}, places, std::numeric_limits<long double>::infinity()), 1});
        }
    }

    // Made by the ffmpeg tool.
    const auto made = [&](const std::string& name, const QStringList& arguments,
                          FrameTimingOracle::Made what, int64_t lastTicks) {
        const QString path = folder.filePath(QStringLiteral("made%1.mov").arg(movies.size()));
        QStringList all = {"-nostdin", "-v", "error", "-y"};
        all << arguments << path;
        const QString error = TestMovies::runFfmpeg(all);
        if (!error.isEmpty()) {
            ADD_FAILURE() << error.toStdString();
            return QString();
        }
        movies.push_back({name, path, std::move(what), lastTicks});
        return path;
    };
    const auto count = [](int64_t frames) {
        std::vector<int64_t> places(static_cast<size_t>(frames));
        std::iota(places.begin(), places.end(), 0);
        return places;
    };
    made("testsrc2 at 199/8 fps on 1 kHz",
         {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=199/8", "-frames:v", "400", "-c:v", "libx264",
          "-preset", "ultrafast", "-bf", "0", "-video_track_timescale", "1000"},
         madeAt({199, 8}, count(400)), 40);
    made("48 fps",
         {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=48", "-frames:v", "200", "-c:v", "libx264",
          "-preset", "ultrafast", "-bf", "0"},
         madeAt({48, 1}, count(200)), 256);
    made("120 fps",
         {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=120", "-frames:v", "240", "-c:v", "libx264",
          "-preset", "ultrafast", "-bf", "0"},
         madeAt({120, 1}, count(240)), 128);
    made("one frame of 23.976 fps on 90 kHz",
         {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=24000/1001", "-frames:v", "1", "-c:v", "libx264",
          "-preset", "ultrafast", "-video_track_timescale", "90000"},
         madeAt(fps23_976, count(1)), 3754);
    {
        std::vector<int64_t> kept;
        for (int64_t k = 0; k < 100; ++k) {
            if (k % 10 != 9) {
                kept.push_back(k);
            }
        }
        made("every tenth frame of 25 fps dropped on 25 Hz",
             {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=25", "-frames:v", "90", "-vf",
              "select='not(eq(mod(n\\,10)\\,9))'", "-fps_mode", "passthrough", "-c:v", "libx264",
              "-preset", "ultrafast", "-bf", "0", "-video_track_timescale", "25"},
             madeAt(Fraction{25, 1}, kept, std::numeric_limits<long double>::infinity()), 1);
    }
    {
        std::vector<int64_t> kept = count(100);
        std::erase_if(kept, [](int64_t k) { return k == 40 || k == 80; });
        made("two frames of 24 fps dropped on 24 Hz",
             {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=24", "-frames:v", "98", "-vf",
              "select='not(eq(n\\,40)+eq(n\\,80))'", "-fps_mode", "passthrough", "-c:v", "libx264",
              "-preset", "ultrafast", "-bf", "0", "-video_track_timescale", "24"},
             madeAt(Fraction{24, 1}, kept, std::numeric_limits<long double>::infinity()), 1);
    }
    {
        // Frame 100 of 48 fps half a period late: 1000 ticks of 96 kHz.
        FrameTimingOracle::Made moved =
            madeAt(Fraction{48, 1}, count(200), std::numeric_limits<long double>::infinity());
        moved.stretch[100] = -1;
        made("48 fps with a frame moved half a period",
             {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=48", "-frames:v", "200", "-vf",
              "settb=1/96000,setpts='N*2000+if(eq(N\\,100)\\,1000\\,0)'", "-fps_mode",
              "passthrough", "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0",
              "-video_track_timescale", "96000"},
             std::move(moved), 2000);
    }
    {
        // Reels of 23.976 fps on 30 kHz whose join lands 0.1 ms after the first reel's end: 31
        // frames end at 1292.96 ms (38 788.75 ticks, stored as 38 789), the second reel at
        // 1293 ms.
        QStringList reels;
        for (const auto& [name, frames] : {std::pair{"reel-a", 31}, std::pair{"reel-b", 30}}) {
            const QString reel = folder.filePath(QString::fromLatin1(name) + ".mov");
            const QString error = TestMovies::runFfmpeg(
                {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc2=s=64x64:r=24000/1001", "-frames:v", QString::number(frames), "-c:v",
                 "libx264", "-preset", "ultrafast", "-bf", "0", "-video_track_timescale", "30000",
                 reel});
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            reels << QStringLiteral("file '%1'").arg(reel);
        }
        const QString list = folder.filePath(QStringLiteral("reels.txt"));
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reels.join(u'\n').toUtf8() + '\n');
        file.close();
        made("23.976 fps reels on 30 kHz joined 0.1 ms late",
             {"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", "-video_track_timescale",
              "30000"},
             madeAt(fps23_976, count(61), 0, /*throughMilliseconds=*/true), 1251);
    }

    int wrong = 0;
    for (const RealMovie& movie : movies) {
        SCOPED_TRACE(movie.name);
        const std::string what = wrongByWhatWasMade(movie.path, movie.made, movie.lastTicks);
        if (!what.empty()) {
            ADD_FAILURE() << what;
            ++wrong;
        }
        const auto result = MediaInspector::inspectNow(movie.path);
        std::printf("%-58s %s\n", movie.name.c_str(),
                    result ? (result->frameRate.shortName().toStdString() + " " +
                              MediaInfo::text(result->timingReliability).toStdString())
                                 .c_str()
                           : MediaInspector::description(result.error()).toStdString().c_str());
    }
    EXPECT_EQ(wrong, 0) << "of " << movies.size() << " movies";
    EXPECT_EQ(movies.size(), 51U);
}

TEST(MediaInspectorTest, UnreadableFilesFailWithTheReadersErrorUnchanged) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString text = folder.filePath("notes.mov");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a movie\n");
    }
    const QString fifo = folder.filePath("fifo.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString movie = TestMovies::path(Kind::nineFrames);
    using E = MovieAsset::Error::Kind;
    for (const auto& [path, kind] :
         std::vector<std::pair<QString, E>>{{text, E::cannotOpen},
                                            {fifo, E::notRegularFile},
                                            {folder.path(), E::notRegularFile},
                                            {"concat:" + movie + "|" + movie, E::notAbsolutePath},
                                            {"pipe:0", E::notAbsolutePath},
                                            {"http://127.0.0.1:9/a.mov", E::notAbsolutePath}}) {
        const auto result = MediaInspector::inspectNow(path);
        ASSERT_FALSE(result.has_value()) << path.toStdString();
        const auto* error = std::get_if<MovieAsset::Error>(&result.error());
        ASSERT_NE(error, nullptr) << path.toStdString();
        EXPECT_EQ(error->kind, kind) << path.toStdString();
        EXPECT_EQ(MediaInspector::description(result.error()), error->description());
        // Unreadable files count as having audio: the import then offers it.
        EXPECT_TRUE(MediaInspector::hasAudioTrackNow(path)) << path.toStdString();
    }
}

TEST(MediaInspectorTest, AudioTrackCheck) {
    EXPECT_TRUE(MediaInspector::hasAudioTrackNow(TestMovies::path(Kind::h264Mp4_25)));
    EXPECT_TRUE(MediaInspector::hasAudioTrackNow(TestMovies::path(Kind::audioOnly)));
    EXPECT_FALSE(MediaInspector::hasAudioTrackNow(TestMovies::path(Kind::variableFrameRate)));
    EXPECT_FALSE(MediaInspector::hasAudioTrack(TestMovies::path(Kind::nineFrames)).result());
}

TEST(MediaInspectorTest, ResultArrivesOnTheContextThreadThroughTheEventLoop) {
    const QString path = TestMovies::path(Kind::h264Mov25);
    QObject context;
    std::optional<MediaInspector::Result> received;
    QThread* deliveredOn = nullptr;
    MediaInspector::inspect(path, &context, [&](MediaInspector::Result result) {
        deliveredOn = QThread::currentThread();
        received = std::move(result);
    });
    // Never synchronously from inside the call.
    EXPECT_FALSE(received.has_value());
    QElapsedTimer timer;
    timer.start();
    while (!received && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    ASSERT_TRUE(received->has_value());
    EXPECT_EQ((*received)->frameRate, FrameRate::fps25());
    EXPECT_EQ(**received, inspectOrThrow(path));
}

TEST(MediaInspectorTest, AResultReadyBeforeTheCallReturnsStillWaitsForTheEventLoop) {
    // A file that is not there fails at once, so the work often ends on its pool thread
    // before the call has returned; the caller must still never see its result inside the
    // call.
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.mov"));
    QObject context;
    bool insideTheCall = false;
    int deliveredInsideTheCall = 0;
    int delivered = 0;
    for (int i = 0; i < 20000; ++i) {
        insideTheCall = true;
        MediaInspector::inspect(missing, &context, [&](MediaInspector::Result result) {
            EXPECT_FALSE(result.has_value());
            deliveredInsideTheCall += insideTheCall ? 1 : 0;
            ++delivered;
        });
        insideTheCall = false;
    }
    EXPECT_EQ(deliveredInsideTheCall, 0);
    QElapsedTimer timer;
    timer.start();
    while (delivered < 20000 && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(delivered, 20000);
}

TEST(MediaInspectorTest, NothingIsDeliveredToADestroyedContext) {
    bool delivered = false;
    {
        QObject context;
        MediaInspector::inspect(TestMovies::path(Kind::h264Mov29_97), &context,
                                [&](MediaInspector::Result) { delivered = true; });
    }
    ParallelWorkPool::pool()->waitForDone(60000);
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(delivered);
}

namespace {

MediaInspector::TrackProperties properties(MediaTime duration, MediaTime minimum, float nominal) {
    MediaInspector::TrackProperties p;
    p.duration = duration;
    p.naturalWidth = 1920;
    p.naturalHeight = 1080;
    p.nominalFrameRate = nominal;
    p.minimumFrameDuration = minimum;
    p.naturalTimeScale = 24000;
    p.formatSubtype = MovieAsset::fourCharacterCode('a', 'v', 'c', '1');
    return p;
}

} // namespace

TEST(MediaInspectorTest, DecisionsFromLoadedValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MediaTime ten(240000, 24000);
    struct Case {
        const char* name;
        MediaInspector::TrackProperties properties;
        std::expected<FrameRate, Error> expected;
    };
    const std::vector<Case> cases = {
        {"zero duration", properties(MediaTime(0, 600), MediaTime(1, 25), 25),
         std::unexpected(Error{Error::Kind::invalidDuration})},
        {"invalid duration", properties(MediaTime::invalid(), MediaTime(1, 25), 25),
         std::unexpected(Error{Error::Kind::invalidDuration})},
        {"indefinite duration", properties(MediaTime::indefinite(), MediaTime(1, 25), 25),
         std::unexpected(Error{Error::Kind::invalidDuration})},
        {"minimum decides over nominal", properties(ten, MediaTime(1001, 24000), 30),
         FrameRate::fps23_976()},
        {"nominal without minimum", properties(ten, MediaTime::invalid(), 25), FrameRate::fps25()},
        {"no rate at all", properties(ten, MediaTime::invalid(), 0),
         std::unexpected(Error{Error::Kind::frameRateUnavailable})},
        {"nominal not a number", properties(ten, MediaTime::invalid(), nan),
         std::unexpected(Error{Error::Kind::frameRateUnavailable})},
        {"zero-valued minimum falls to nominal", properties(ten, MediaTime(0, 24000), 50),
         FrameRate::fps50()},
        // 100/2399 s is 23.99 fps, 0.01 from 24: too far; the nominal 24.0 is the second try.
        {"23.99 with nominal 24", properties(ten, MediaTime(100, 2399), 24.0F), FrameRate::fps24()},
        {"23.99 with nominal 23.99", properties(ten, MediaTime(100, 2399), 23.99F),
         std::unexpected(Error::unsupportedFrameRate(23.99))},
    };
    for (const Case& c : cases) {
        bool scanned = false;
        const auto info =
            MediaInspector::makeMediaInfo("/movies/a.mov", c.properties, [&](const FrameRate&) {
                scanned = true;
                return Scan::verifiedConstant;
            });
        ASSERT_EQ(info.has_value(), c.expected.has_value()) << c.name;
        EXPECT_EQ(scanned, info.has_value()) << c.name;
        if (info) {
            EXPECT_EQ(info->frameRate, *c.expected) << c.name;
        } else if (info.error().kind == Error::Kind::unsupportedFrameRate) {
            EXPECT_NEAR(info.error().measuredRate, c.expected.error().measuredRate, 1e-9) << c.name;
            EXPECT_EQ(info.error().description(), "Unsupported frame rate: 23.990000 fps.");
        } else {
            EXPECT_EQ(info.error(), c.expected.error()) << c.name;
        }
    }
    EXPECT_EQ(Error{Error::Kind::invalidDuration}.description(),
              "The video duration is unavailable or invalid.");
    EXPECT_EQ(Error{Error::Kind::frameRateUnavailable}.description(),
              "FFmpeg could not determine the video frame rate.");
    EXPECT_EQ(Error{Error::Kind::noVideoTrack}.message(AppLanguage::russian),
              "The selected file has no video track.");
}

TEST(MediaInspectorTest, RecordTakesTheScanVerdictSizeAndCodec) {
    auto p = properties(MediaTime(240000, 24000), MediaTime(1001, 24000), 23.976F);
    p.preferredTransform = {0, 1, -1, 0, 1080, 0};
    p.formatSubtype.reset();
    for (const auto& [scan, reliability, warning] :
         std::vector<std::tuple<Scan, Reliability, std::optional<QString>>>{
             {Scan::verifiedConstant, Reliability::constantVerified, std::nullopt},
             {Scan::variable, Reliability::variableFrameRate, kVariable},
             {Scan::notVerified, Reliability::metadataOnly, kMetadataOnly}}) {
        std::optional<FrameRate> scannedAt;
        const auto info = MediaInspector::makeMediaInfo("/m.mov", p, [&](const FrameRate& rate) {
            scannedAt = rate;
            return scan;
        });
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(scannedAt, std::optional<FrameRate>(FrameRate::fps23_976()));
        EXPECT_EQ(info->timingReliability, reliability);
        EXPECT_EQ(info->warning, warning);
        EXPECT_EQ(info->width, 1080);
        EXPECT_EQ(info->height, 1920);
        EXPECT_EQ(info->codec, std::nullopt);
        EXPECT_EQ(info->trackTimeScale, 24000);
        EXPECT_FLOAT_EQ(info->nominalFrameRate, 23.976F);
        EXPECT_EQ(info->url, "/m.mov");
    }
}

namespace {

// Durations alone, as a reader that gives no sample's start reads them.
MovieAsset::SampleTimes samplesOf(std::vector<MediaTime> durations, MovieAsset::SampleReadEnd end) {
    MovieAsset::SampleTimes samples;
    samples.durations = std::move(durations);
    samples.end = end;
    return samples;
}

std::vector<MediaTime> repeated(MediaTime duration, size_t count) {
    return std::vector<MediaTime>(count, duration);
}

} // namespace

TEST(MediaInspectorTest, SampleTimingVerdicts) {
    using End = MovieAsset::SampleReadEnd;
    const MediaTime frame(1, 24);
    auto withShortLast = repeated(frame, 240);
    withShortLast.back() = MediaTime(1, 48);
    // 0.0425 s is 0.00083 s off 1/24 s against a tolerance of 1/24 × 0.002 ≈ 0.0000833 s.
    auto withOddSample = withShortLast;
    withOddSample[100] = MediaTime(425, 10000);
    // 1/24 s + 0.00008 s stays within the tolerance.
    auto withinTolerance = repeated(frame, 240);
    withinTolerance[7] = MediaTime(41747, 1000000);
    auto nineUsable = repeated(frame, 9);
    nineUsable.push_back(MediaTime::invalid());
    nineUsable.push_back(MediaTime(0, 24));
    auto oddLastShortOfEnd = repeated(frame, 5000);
    oddLastShortOfEnd.back() = MediaTime(1, 48);

    struct Case {
        const char* name;
        MovieAsset::SampleTimes samples;
        Scan expected;
    };
    const std::vector<Case> cases = {
        {"regular, short last, read to the end", samplesOf(withShortLast, End::endOfTrack),
         Scan::verifiedConstant},
        {"one sample off", samplesOf(withOddSample, End::endOfTrack), Scan::variable},
        {"off by less than the tolerance", samplesOf(withinTolerance, End::endOfTrack),
         Scan::verifiedConstant},
        {"nine usable of eleven", samplesOf(nineUsable, End::endOfTrack), Scan::notVerified},
        {"ten samples", samplesOf(repeated(frame, 10), End::endOfTrack), Scan::verifiedConstant},
        {"reader failed", samplesOf(repeated(frame, 240), End::failed), Scan::notVerified},
        {"stopped at the limit", samplesOf(repeated(frame, 5000), End::limitReached),
         Scan::notVerified},
        {"exactly the limit, even when the track ends there",
         samplesOf(repeated(frame, 5000), End::endOfTrack), Scan::notVerified},
        {"short last sample counts when the end was not read",
         samplesOf(oddLastShortOfEnd, End::limitReached), Scan::variable},
        {"short last sample counts after a failure", samplesOf(withShortLast, End::failed),
         Scan::variable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MediaInspector::judgeSampleTiming(c.samples, FrameRate::fps24()), c.expected)
            << c.name;
    }
}

TEST(MediaInspectorTest, CodecTextAndDisplayedSize) {
    EXPECT_EQ(MediaInspector::codecName(0x61766331), "avc1");
    EXPECT_EQ(MediaInspector::codecName(0x61706376), "apcv");
    EXPECT_EQ(MediaInspector::codecName(0x00766331), "?vc1");
    EXPECT_EQ(MediaInspector::codecName(0x7F1F2020), "??  ");

    using T = MovieAsset::Transform;
    EXPECT_EQ(MediaInspector::displayedSize(1920, 1080, T{}),
              std::make_pair(int64_t{1920}, int64_t{1080}));
    EXPECT_EQ(MediaInspector::displayedSize(1920, 1080, T{0, 1, -1, 0, 0, 0}),
              std::make_pair(int64_t{1080}, int64_t{1920}));
    EXPECT_EQ(MediaInspector::displayedSize(1920, 1080, T{-1, 0, 0, -1, 1920, 1080}),
              std::make_pair(int64_t{1920}, int64_t{1080}));
    // 720 × 64/45 = 1024: an anamorphic width; halves round away from zero.
    EXPECT_EQ(MediaInspector::displayedSize(1023.5, 575.5, T{}),
              std::make_pair(int64_t{1024}, int64_t{576}));
    EXPECT_EQ(MediaInspector::displayedSize(std::numeric_limits<double>::infinity(), 1080, T{}),
              std::make_pair(int64_t{0}, int64_t{1080}));
}
