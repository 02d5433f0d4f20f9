#include "Platform/Movie/FFmpegMoviePlayer.h"
#include "Platform/Movie/MovieAudioOutput.h"

#include "support/BusyProcesses.h"
#include "support/EventLoopWaiting.h"
#include "support/MachineStallWatch.h"
#include "support/NoiseMovie.h"
#include "support/RecordingAudioOutputDevice.h"
#include "support/TestMovies.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <set>

namespace {

using Kind = TestMovies::Kind;

std::optional<int64_t> frameIndexShown(MoviePlayer& player, uint64_t hostTime) {
    auto frame = player.frameAtHostTime(hostTime);
    if (!frame) {
        return std::nullopt;
    }
    return TestMovies::frameIndexInPicture(frame->image);
}

void loadAndWait(MoviePlayer& player, const QString& path) {
    player.load(path);
    ASSERT_TRUE(waitUntil([&] { return player.status() != MoviePlayer::Status::unknown; }));
    ASSERT_EQ(player.status(), MoviePlayer::Status::readyToPlay)
        << player.errorText().toStdString();
}

TEST(FFmpegMoviePlayer, LoadingReportsReadinessTracksAndDurationOnTheMainThread) {
    FFmpegMoviePlayer player;
    std::vector<MoviePlayer::Status> statuses;
    bool onMainThread = true;
    QObject::connect(&player, &MoviePlayer::statusChanged, [&](MoviePlayer::Status status) {
        statuses.push_back(status);
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    });
    const auto description = TestMovies::description(Kind::h264Mov25);
    player.load(TestMovies::path(Kind::h264Mov25));
    EXPECT_EQ(player.status(), MoviePlayer::Status::unknown);
    EXPECT_TRUE(player.hasItem());
    ASSERT_TRUE(waitUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector{MoviePlayer::Status::readyToPlay});
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(player.duration(), description.frameTime(description.frameCount));
    const std::vector<MoviePlayer::Track> tracks = player.tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].mediaType, MoviePlayer::Track::MediaType::video);
    EXPECT_EQ(tracks[1].mediaType, MoviePlayer::Track::MediaType::audio);
    EXPECT_EQ(player.currentTime(), MediaTime::zero());
    // The first frame is there to show before any seek.
    EXPECT_EQ(frameIndexShown(player, HostClock::nowNanoseconds()), 0);

    player.unload();
    EXPECT_FALSE(player.hasItem());
    EXPECT_EQ(player.frameAtHostTime(HostClock::nowNanoseconds()), nullptr);
}

TEST(FFmpegMoviePlayer, AFileThatIsNoMovieFailsAndItsSeeksDoNotFinish) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("not-a-movie.mov"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is text, not a movie");
    file.close();

    FFmpegMoviePlayer player;
    player.load(path);
    std::optional<bool> finished;
    player.seek(MediaTime(1, 25), [&](bool f) { finished = f; });
    ASSERT_TRUE(waitUntil([&] { return player.status() == MoviePlayer::Status::failed; }));
    EXPECT_FALSE(player.errorText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_FALSE(*finished);
}

class FFmpegMoviePlayerSeeks : public ::testing::TestWithParam<Kind> {};

// Forwards and backwards, near and far: the frame shown after each completion is the
// one whose span covers the requested time, and the current time is the requested
// time itself, not the frame's start.
TEST_P(FFmpegMoviePlayerSeeks, ExactSeekShowsTheCoveringFrameAndReportsTheRequestedTime) {
    const auto description = TestMovies::description(GetParam());
    FFmpegMoviePlayer player;
    loadAndWait(player, TestMovies::path(GetParam()));
    const int64_t last = description.frameCount - 1;
    for (int64_t frame : {int64_t{37}, int64_t{3}, last, int64_t{50}, int64_t{49}, int64_t{48},
                          int64_t{88}, int64_t{0}, int64_t{51}}) {
        // A third of the way into the frame.
        const MediaTime requested =
            MediaTime::add(description.frameTime(frame),
                           MediaTime(description.rateDenominator, 3 * description.rateNumerator));
        std::optional<bool> finished;
        bool onMainThread = false;
        player.seek(requested, [&](bool f) {
            finished = f;
            onMainThread = QThread::currentThread() == qApp->thread();
        });
        EXPECT_FALSE(finished.has_value()) << "completions never run inside seek()";
        ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
        EXPECT_TRUE(*finished);
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(player.currentTime(), requested);
        EXPECT_EQ(frameIndexShown(player, HostClock::nowNanoseconds()), frame);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FFmpegMoviePlayerSeeks,
                         ::testing::Values(Kind::h264Mov23_976, Kind::h264Mp4_29_97,
                                           Kind::proResMov25));

TEST(FFmpegMoviePlayer, ANewerSeekSupersedesThePendingOne) {
    const auto description = TestMovies::description(Kind::h264Mp4_25);
    FFmpegMoviePlayer player;
    loadAndWait(player, TestMovies::path(Kind::h264Mp4_25));
    std::vector<std::pair<int, bool>> completions;
    player.seek(description.frameTime(90), [&](bool f) { completions.emplace_back(1, f); });
    player.seek(description.frameTime(20), [&](bool f) { completions.emplace_back(2, f); });
    player.seek(description.frameTime(70), [&](bool f) { completions.emplace_back(3, f); });
    ASSERT_TRUE(waitUntil([&] { return completions.size() == 3; }));
    EXPECT_EQ(completions, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, true}}));
    EXPECT_EQ(frameIndexShown(player, HostClock::nowNanoseconds()), 70);

    std::optional<bool> cancelled;
    player.seek(description.frameTime(10), [&](bool f) { cancelled = f; });
    player.cancelPendingSeeks();
    ASSERT_TRUE(waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_FALSE(*cancelled);
}

// The test owns the clock: the picture must be the one the clock asks for at each
// display tick, from the anchor's host time on.
TEST(FFmpegMoviePlayer, TimedStartShowsTheAnchorAtItsHostTimeAndThenFollowsTheClock) {
    const auto description = TestMovies::description(Kind::h264Mov29_97);
    std::atomic<uint64_t> clock{1'000'000'000'000};
    FFmpegMoviePlayer player([&] { return clock.load(); });
    loadAndWait(player, TestMovies::path(Kind::h264Mov29_97));

    const int64_t anchorFrame = 40;
    const MediaTime anchorTime = description.frameTime(anchorFrame);
    const uint64_t anchorHost = clock.load() + 50'000'000;
    player.setRate(1.0, anchorTime, anchorHost);
    EXPECT_EQ(player.rate(), 1.0);
    // Before its host time the anchor frame waits.
    EXPECT_EQ(player.currentTime(), anchorTime);

    const double framePeriodNs = 1e9 * description.rateDenominator / description.rateNumerator;
    for (int64_t k = 0; k < 30; ++k) {
        const uint64_t tick = anchorHost + static_cast<uint64_t>((k + 0.5) * framePeriodNs);
        clock = tick;
        ASSERT_TRUE(
            waitUntil([&] { return frameIndexShown(player, tick) == anchorFrame + k; }, 3000))
            << "tick " << k << " shows " << frameIndexShown(player, tick).value_or(-1);
    }
    const uint64_t now = clock.load();
    EXPECT_EQ(player.currentTime(),
              MediaTime::add(anchorTime,
                             MediaTime(static_cast<int64_t>(now - anchorHost), 1'000'000'000)));
    // An earlier instant of the clock gives the time the clock gave then, and before the
    // anchor its time.
    EXPECT_EQ(player.timeAtHostTime(anchorHost + 123'000'000),
              MediaTime::add(anchorTime, MediaTime(123'000'000, 1'000'000'000)));
    EXPECT_EQ(player.timeAtHostTime(anchorHost - 1'000'000), anchorTime);

    player.pause();
    EXPECT_EQ(player.rate(), 0.0);
    const MediaTime pausedAt = player.currentTime();
    clock += 1'000'000'000;
    EXPECT_EQ(player.currentTime(), pausedAt);
    EXPECT_EQ(player.timeAtHostTime(anchorHost + 123'000'000), pausedAt);
    EXPECT_EQ(frameIndexShown(player, clock.load()), anchorFrame + 29);
}

// Unevenly spaced frames (variable frame rate with B-frames: gaps between the spans an MKV
// states, a MOV whose frames state no span, a phone's dropped frames and jittered clock) play
// each in its turn: the clock, owned by the test, shows every frame just after its start and
// at the last millisecond before the next one.
TEST(FFmpegMoviePlayer, UnevenlySpacedFramesPlayEachInItsTurn) {
    for (Kind kind : {Kind::unevenFramesMkv, Kind::unevenFramesMov, Kind::droppedFramesH264Mov,
                      Kind::droppedFramesHevcMov, Kind::jitteredHevcMov}) {
        SCOPED_TRACE(TestMovies::testName(kind));
        const std::vector<TestMovies::TimedFrame> frames = TestMovies::unevenlySpacedFrames(kind);
        std::atomic<uint64_t> clock{3'000'000'000'000};
        FFmpegMoviePlayer player([&] { return clock.load(); });
        loadAndWait(player, TestMovies::path(kind));
        const uint64_t anchorHost = clock.load() + 50'000'000;
        player.setRate(1.0, MediaTime::zero(), anchorHost);
        const auto hostTimeOf = [&](MediaTime time) {
            return anchorHost +
                   static_cast<uint64_t>(time.value() * 1'000'000'000 / time.timescale());
        };
        // The first frame that is not shown in its turn ends the movie's round.
        [&] {
            for (size_t i = 0; i + 1 < frames.size(); ++i) {
                const uint64_t ticks[] = {hostTimeOf(frames[i].start) + 1'000'000,
                                          hostTimeOf(frames[i + 1].start) - 1'000'000};
                for (const uint64_t tick : ticks) {
                    clock = tick;
                    if (!waitUntil([&] { return frameIndexShown(player, tick) == frames[i].code; },
                                   3000)) {
                        ADD_FAILURE() << "frame " << frames[i].code << " shows "
                                      << frameIndexShown(player, tick).value_or(-1);
                        return;
                    }
                }
            }
        }();
    }
}

// An unevenly spaced movie with B-frames trimmed by its edit list a second before its last frames
// (as an editor trims without re-encoding) loads, plays each frame within the edit in its turn on
// the clock the test owns, and ends on the last of them.
TEST(FFmpegMoviePlayer, AMovieTrimmedByItsEditListPlaysUpToTheEditsEnd) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("trimmed.mov"));
    const auto editEnd =
        TestMovies::copyWithVideoEditShortened(Kind::unevenFramesMov, MediaTime(1, 1), path);
    ASSERT_TRUE(editEnd) << editEnd.error().toStdString();
    std::vector<TestMovies::TimedFrame> frames =
        TestMovies::unevenlySpacedFrames(Kind::unevenFramesMov);
    std::erase_if(frames,
                  [&](const auto& f) { return MediaTime::compare(f.start, *editEnd) >= 0; });
    std::atomic<uint64_t> clock{4'000'000'000'000};
    FFmpegMoviePlayer player([&] { return clock.load(); });
    loadAndWait(player, path);
    const uint64_t anchorHost = clock.load() + 50'000'000;
    player.setRate(1.0, MediaTime::zero(), anchorHost);
    const auto hostTimeOf = [&](MediaTime time) {
        return anchorHost + static_cast<uint64_t>(time.value() * 1'000'000'000 / time.timescale());
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const MediaTime next = i + 1 < frames.size() ? frames[i + 1].start : *editEnd;
        for (const uint64_t tick :
             {hostTimeOf(frames[i].start) + 1'000'000, hostTimeOf(next) - 1'000'000}) {
            clock = tick;
            ASSERT_TRUE(
                waitUntil([&] { return frameIndexShown(player, tick) == frames[i].code; }, 3000))
                << "frame " << frames[i].code << " shows "
                << frameIndexShown(player, tick).value_or(-1);
        }
    }
    clock = hostTimeOf(*editEnd) + 500'000'000;
    EXPECT_EQ(frameIndexShown(player, clock.load()), frames.back().code);
}

// Where decoding falls behind the clock, the player says the picture stands at the frame it shows,
// which drift is measured by, while the clock's time goes on. Here the clock, which the test owns,
// jumps 800 ms ahead at once, further than the four frames decoded ahead reach: at that instant
// the picture stands on the last of them, and once decoding has caught up, at the clock's time
// again.
TEST(FFmpegMoviePlayer, WhereDecodingFallsBehindThePictureStandsAtTheFrameItShows) {
    const auto description = TestMovies::description(Kind::h264Mov25);
    std::atomic<uint64_t> clock{6'000'000'000'000};
    FFmpegMoviePlayer player([&] { return clock.load(); });
    loadAndWait(player, TestMovies::path(Kind::h264Mov25));
    const uint64_t anchorHost = clock.load();
    const MediaTime twentyMilliseconds(20, 1000);
    player.setRate(1.0, description.frameTime(10), anchorHost);
    // All four frames decoded ahead: decoding rests until the clock moves, and none is in hand
    // while it jumps (it would count the jump as what that frame cost).
    const auto decodedAhead = [&] {
        return waitUntil([&] { return player.queuedFrameCount() == 4; });
    };
    ASSERT_TRUE(decodedAhead());
    EXPECT_EQ(player.pictureTimeAtHostTime(anchorHost + 20'000'000),
              MediaTime::add(description.frameTime(10), twentyMilliseconds));
    for (int64_t jump = 1; jump <= 3; ++jump) {
        const uint64_t now = anchorHost + static_cast<uint64_t>(jump) * 800'000'000 + 20'000'000;
        const int64_t due = 10 + 20 * jump;
        const MediaTime clockTime = MediaTime::add(description.frameTime(due), twentyMilliseconds);
        // Frames up to four after the one shown (due − 20) are decoded.
        EXPECT_EQ(player.pictureTimeAtHostTime(now), description.frameTime(due - 16))
            << "jump " << jump;
        clock = now;
        EXPECT_EQ(player.timeAtHostTime(now), clockTime);
        ASSERT_TRUE(waitUntil([&] { return player.pictureTimeAtHostTime(now) == clockTime; }))
            << "jump " << jump << ": " << player.pictureTimeAtHostTime(now).text().toStdString();
        EXPECT_EQ(frameIndexShown(player, now), due);
        ASSERT_TRUE(decodedAhead());
    }
    player.pause();
    EXPECT_EQ(player.pictureTimeAtHostTime(clock.load()), player.currentTime());
}

TEST(FFmpegMoviePlayer, AStartWhoseHostTimeHasPassedBeginsWhereTheClockIsNow) {
    const auto description = TestMovies::description(Kind::proResMov25);
    std::atomic<uint64_t> clock{5'000'000'000'000};
    FFmpegMoviePlayer player([&] { return clock.load(); });
    loadAndWait(player, TestMovies::path(Kind::proResMov25));
    // Anchored at frame 10, 400 ms ago: the clock asks for frame 20 now.
    player.setRate(1.0, description.frameTime(10), clock.load() - 400'000'000);
    EXPECT_EQ(player.currentTime(), description.frameTime(20));
    const uint64_t tick = clock.load() + 20'000'000;
    clock = tick;
    ASSERT_TRUE(waitUntil([&] { return frameIndexShown(player, tick) == 20; }, 3000));
}

// A paused player left alone renders the frames after the shown one. A start there, also
// after a seek a frame or two further (a standby item anchored into its pre-roll), has them
// at once, before the decode thread could make a single new frame; a seek to the shown frame
// itself draws it anew and drops them.
TEST(FFmpegMoviePlayer, APausedPlayerPreparesTheFramesAStartThereNeeds) {
    const auto description = TestMovies::description(Kind::proResMov25);
    std::atomic<uint64_t> clock{2'000'000'000'000};
    FFmpegMoviePlayer player([&] { return clock.load(); });
    loadAndWait(player, TestMovies::path(Kind::proResMov25));
    const auto seekAndLand = [&](int64_t frame) {
        std::optional<bool> landed;
        player.seek(description.frameTime(frame), [&](bool f) { landed = f; });
        ASSERT_TRUE(waitUntil([&] { return landed.has_value(); }));
        ASSERT_TRUE(*landed);
    };
    seekAndLand(40);
    ASSERT_TRUE(waitUntil([&] { return player.queuedFrameCount() == 4; }));
    EXPECT_EQ(frameIndexShown(player, clock.load()), 40);

    seekAndLand(42);
    EXPECT_EQ(player.queuedFrameCount(), 2u);
    const uint64_t start = clock.load();
    player.setRate(1.0, description.frameTime(42), start);
    // 25 fps: frame 42 + k is due k × 40 ms after the start.
    for (int64_t k : {0, 1, 2}) {
        EXPECT_EQ(frameIndexShown(player, start + static_cast<uint64_t>(k) * 40'000'000 + 1),
                  42 + k);
    }
    player.pause();

    // The last look showed 44: a seek to it asks for a redraw.
    ASSERT_TRUE(waitUntil([&] { return player.queuedFrameCount() == 4; }));
    seekAndLand(44);
    EXPECT_EQ(player.queuedFrameCount(), 0u);
    EXPECT_EQ(frameIndexShown(player, clock.load()), 44);
}

TEST(FFmpegMoviePlayer, PlayingPausesAtTheEndOfTheItem) {
    FFmpegMoviePlayer player;
    loadAndWait(player, TestMovies::path(Kind::nineFrames));
    bool reachedEnd = false;
    QObject::connect(&player, &MoviePlayer::reachedEnd, [&] { reachedEnd = true; });
    player.setRate(1.0, MediaTime(5, 25), HostClock::nowNanoseconds());
    ASSERT_TRUE(waitUntil([&] { return reachedEnd; }, 3000));
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_EQ(player.currentTime(), MediaTime(9, 25));
}

TEST(FFmpegMoviePlayer, TheFrameFilterChangesEveryFrameThatIsShown) {
    const auto description = TestMovies::description(Kind::h264Mov25);
    FFmpegMoviePlayer player;
    loadAndWait(player, TestMovies::path(Kind::h264Mov25));
    std::atomic<int> filtered{0};
    // Inverting the picture turns the bar code of frame n into that of 65535 − n.
    player.setFrameFilter([&](QImage& image) {
        image.invertPixels();
        ++filtered;
    });
    std::optional<bool> finished;
    player.seek(description.frameTime(12), [&](bool f) { finished = f; });
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(frameIndexShown(player, HostClock::nowNanoseconds()), 65535 - 12);
    EXPECT_GE(filtered.load(), 1);

    player.setFrameFilter({});
    finished.reset();
    player.seek(description.frameTime(12), [&](bool f) { finished = f; });
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(frameIndexShown(player, HostClock::nowNanoseconds()), 12);
}

// Where the sound server is gone (or never was), the players' sound is silent, the log says so once
// for all of them, and each says so; once the server is back, the log says so once, each player
// says so, and the movie is heard again, without a new start.
TEST(FFmpegMoviePlayer, WhereTheSoundServerIsGoneTheSoundIsSilentSaysSoOnceAndComesBack) {
    QTemporaryDir folder;
    const auto movie = NoiseMovie::make(folder.path(), QStringLiteral("noise.mov"), 5);
    ASSERT_TRUE(movie) << movie.error().toStdString();
    const auto heard = std::make_shared<RecordingAudioOutputDevice::Log>();
    QStringList lines;
    std::vector<RecordingAudioOutputDevice*> devices;
    std::vector<std::unique_ptr<FFmpegMoviePlayer>> players;
    std::vector<std::vector<bool>> said(2);
    for (int i = 0; i < 2; ++i) {
        auto device = std::make_unique<RecordingAudioOutputDevice>(heard, HostClock::system());
        device->setAvailable(false);
        devices.push_back(device.get());
        players.push_back(
            std::make_unique<FFmpegMoviePlayer>(HostClock::system(), std::move(device)));
        players.back()->setDiagnosticLog([&](const QString& line) { lines << line; });
        QObject::connect(players.back().get(), &MoviePlayer::soundUnavailableChanged,
                         [&said, i](bool unavailable) { said[i].push_back(unavailable); });
        loadAndWait(*players.back(), movie->path());
        EXPECT_FALSE(players.back()->isSoundUnavailable()) << "before it had anything to play";
    }
    for (auto& player : players) {
        player->setRate(1.0, MediaTime::zero(), HostClock::nowNanoseconds());
    }
    ASSERT_TRUE(waitUntil(
        [&] { return players[0]->isSoundUnavailable() && players[1]->isSoundUnavailable(); }));
    players[0]->pause();
    players[0]->setRate(1.0, MediaTime::zero(), HostClock::nowNanoseconds());
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(lines.filter(QStringLiteral("movie audio")),
              QStringList{QStringLiteral(
                  "movie audio silent reason=sound-server-unavailable error=Connection refused")});
    for (const auto& stretch : heard->stretches()) {
        ADD_FAILURE() << "heard " << stretch.samples.size() << " samples without a server";
    }

    lines.clear();
    heard->clear();
    for (RecordingAudioOutputDevice* device : devices) {
        device->setAvailable(true);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return !players[0]->isSoundUnavailable() && !players[1]->isSoundUnavailable(); }));
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(lines.filter(QStringLiteral("movie audio")),
              QStringList{QStringLiteral("movie audio heard again")});
    for (size_t i = 0; i < said.size(); ++i) {
        EXPECT_EQ(said[i], (std::vector<bool>{true, false})) << "player " << i;
    }
    std::set<int> sounding;
    for (const auto& stretch : heard->stretches()) {
        sounding.insert(stretch.device);
    }
    EXPECT_EQ(sounding.size(), 2u) << "both players heard again";
}

// A 1080p movie with a keyframe every 120 frames, cut by its edit list as an editor's cut
// without re-encoding leaves it into three stretches of 50 frames: by default source frames 0 to
// 49, then 230 to 279 (110 frames after the keyframe at 120), then 110 to 159 (110 after the
// keyframe at 0, across the one at 120). Its boundaries lie at 2 s and 4 s.
struct DeepBoundaries {
    explicit DeepBoundaries(std::vector<int64_t> firstFrames = {0, 230, 110}) {
        const MediaTime twoSeconds(2, 1);
        std::vector<TestMovies::Edit> edits;
        for (const int64_t first : firstFrames) {
            edits.push_back({twoSeconds, MediaTime(first, 25)});
        }
        path = folder.filePath(QStringLiteral("deep-boundaries.mov"));
        const auto copied =
            TestMovies::copyWithEditLists(TestMovies::path(Kind::h264Gop120Mov25), edits, path);
        if (!copied) {
            ADD_FAILURE() << copied.error().toStdString();
            return;
        }
        file = TestMovies::presentation(path);
    }

    static constexpr MediaTime kBoundaries[] = {MediaTime(2, 1), MediaTime(4, 1)};

    QTemporaryDir folder;
    QString path;
    TestMovies::Presentation file;
};

MediaTime milliseconds(int64_t count) {
    return MediaTime(count, 1000);
}

// What a roll showed, judged against the bar code the file presents where the player's clock
// stands, away from frame edges (±4 ms). Near a boundary (from two frames before it to eight
// after) is where a way in that is not ready shows: the picture stands still, then skips frames.
struct RollVerdict {
    int samples = 0;
    // Samples that showed another frame than the file presents there.
    int wrong = 0;
    // Samples that showed a frame the file does not present between the roll's start and the
    // sample's time (or none): not late, misplaced.
    int misplaced = 0;
    // Frames never shown, although a sample fell inside their span; near a boundary.
    std::vector<int64_t> skipped;
    std::vector<int64_t> skippedNearBoundaries;
    // The longest one frame stayed on the screen, from the first sample that showed it to the
    // last; of all frames and of those near a boundary.
    int64_t longestHoldMilliseconds = 0;
    int64_t longestHoldNearBoundariesMilliseconds = 0;
    int64_t longestHeldCode = -1;
    std::chrono::milliseconds machineStall{0};
};

std::ostream& operator<<(std::ostream& out, const RollVerdict& verdict) {
    out << "samples=" << verdict.samples << " wrong=" << verdict.wrong
        << " misplaced=" << verdict.misplaced << " skipped=[";
    for (const int64_t code : verdict.skipped) {
        out << ' ' << code;
    }
    return out << " ] skipped_near_boundaries=" << verdict.skippedNearBoundaries.size()
               << " longest_hold_ms=" << verdict.longestHoldMilliseconds
               << " held_frame=" << verdict.longestHeldCode << " longest_hold_near_boundaries_ms="
               << verdict.longestHoldNearBoundariesMilliseconds
               << " machine_stall_ms=" << verdict.machineStall.count();
}

// Plays from `from` (where the player stands) on the real clock up to `until`, looking at the
// picture about every millisecond.
RollVerdict rollOn(FFmpegMoviePlayer& player, const DeepBoundaries& movie, MediaTime from,
                   MediaTime until) {
    const TestMovies::Presentation& file = movie.file;
    RollVerdict verdict;
    const uint64_t anchorHost = HostClock::nowNanoseconds() + 100'000'000;
    player.setRate(1.0, from, anchorHost);
    const MediaTime length = MediaTime::subtract(until, from);
    const uint64_t endHost =
        anchorHost + static_cast<uint64_t>(length.value() * 1'000'000'000 / length.timescale());
    const MediaTime edge = milliseconds(4);
    std::map<int64_t, std::pair<uint64_t, uint64_t>> seen;
    std::set<int64_t> sampledInside;
    std::set<int64_t> nearBoundaries;
    for (const MediaTime boundary : DeepBoundaries::kBoundaries) {
        for (int64_t frame = -2; frame < 8; ++frame) {
            nearBoundaries.insert(file.codeAt(MediaTime::add(boundary, MediaTime(frame, 25))));
        }
    }
    // Where the file first presents each frame after the roll's start, to the millisecond.
    std::map<int64_t, MediaTime> firstPresented;
    for (MediaTime at = from; MediaTime::compare(at, until) <= 0;
         at = MediaTime::add(at, milliseconds(1))) {
        firstPresented.try_emplace(file.codeAt(at), at);
    }
    MachineStallWatch stallWatch;
    while (HostClock::nowNanoseconds() < endHost) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
        const uint64_t sampleHost = HostClock::nowNanoseconds();
        const std::shared_ptr<const VideoFrame> frame = player.frameAtHostTime(sampleHost);
        // A look held up (this thread descheduled) may see a frame that is right for the present
        // but not for the stale sample time.
        if (HostClock::nowNanoseconds() - sampleHost > 1'000'000 || sampleHost < anchorHost) {
            continue;
        }
        // -1: no picture, or none the bar code can be read from.
        const int64_t shown =
            frame ? TestMovies::frameIndexInPicture(frame->image).value_or(-1) : -1;
        if (shown >= 0) {
            auto [entry, fresh] = seen.try_emplace(shown, sampleHost, sampleHost);
            entry->second.second = sampleHost;
        }
        const MediaTime clock = MediaTime::add(
            from, MediaTime(static_cast<int64_t>(sampleHost - anchorHost), 1'000'000'000));
        const int64_t expected = file.codeAt(clock);
        if (file.codeAt(MediaTime::subtract(clock, edge)) != expected ||
            file.codeAt(MediaTime::add(clock, edge)) != expected) {
            continue;
        }
        ++verdict.samples;
        sampledInside.insert(expected);
        if (shown != expected) {
            ++verdict.wrong;
            const auto presented = firstPresented.find(shown);
            if (presented == firstPresented.end() ||
                MediaTime::compare(presented->second, clock) > 0) {
                ++verdict.misplaced;
            }
        }
    }
    verdict.machineStall = stallWatch.stop();
    player.pause();
    for (const int64_t code : sampledInside) {
        if (!seen.contains(code)) {
            verdict.skipped.push_back(code);
            if (nearBoundaries.contains(code)) {
                verdict.skippedNearBoundaries.push_back(code);
            }
        }
    }
    for (const auto& [code, span] : seen) {
        const auto hold = static_cast<int64_t>((span.second - span.first) / 1'000'000);
        if (hold > verdict.longestHoldMilliseconds) {
            verdict.longestHoldMilliseconds = hold;
            verdict.longestHeldCode = code;
        }
        if (nearBoundaries.contains(code)) {
            verdict.longestHoldNearBoundariesMilliseconds =
                std::max(verdict.longestHoldNearBoundariesMilliseconds, hold);
        }
    }
    return verdict;
}

void seekAndLand(FFmpegMoviePlayer& player, MediaTime time) {
    std::optional<bool> landed;
    player.seek(time, [&](bool finished) { landed = finished; });
    ASSERT_TRUE(waitUntil([&] { return landed.has_value(); }));
    ASSERT_TRUE(*landed) << time.text().toStdString();
}

// Near the boundaries every frame is shown, and none stays longer than the frames decoded ahead
// last (four periods, 160 ms): the boundary costs nothing more than any other frame. Never a
// frame of another place.
void expectOnTime(const RollVerdict& verdict) {
    EXPECT_GT(verdict.samples, 100);
    EXPECT_EQ(verdict.misplaced, 0) << verdict;
    EXPECT_TRUE(verdict.skippedNearBoundaries.empty()) << verdict;
    // A machine held back by its host stops every thread, the decoder's too.
    if (verdict.machineStall < std::chrono::milliseconds(40)) {
        EXPECT_LT(verdict.longestHoldNearBoundariesMilliseconds, 160) << verdict;
    }
}

// Rolls through boundaries deep in a long group of pictures beside a machine whose every core is
// busy, each right after a locate almost two seconds before the first boundary: the way into a
// stretch from its keyframe (a walk of 110 frames) is decoded before the picture reaches it,
// where decoding only a few frames ahead would begin it at the boundary and the picture would
// stand still there for a tenth of a second or more, then skip frames. The second roll, after a
// locate back from the last stretch, takes a way in made anew.
TEST(FFmpegMoviePlayerOnTheRealClock, ABoundaryDeepInALongGroupOfPicturesCostsNoStall) {
    DeepBoundaries movie;
    ASSERT_FALSE(movie.file.picture.empty());
    FFmpegMoviePlayer player;
    loadAndWait(player, movie.path);
    const BusyProcesses busy;
    for (int roll = 0; roll < 2; ++roll) {
        seekAndLand(player, milliseconds(200));
        const RollVerdict verdict = rollOn(player, movie, milliseconds(200), milliseconds(5600));
        std::cout << "roll " << roll << " from 0.2 s to 5.6 s: " << verdict << "\n";
        expectOnTime(verdict);
    }
}

// A stop just before a boundary, after decoding ahead had crossed it, a locate there and a roll on;
// a locate into the middle stretch and a roll through the next boundary; a locate back past both
// boundaries and a roll through the first; then another movie, the same stretches in another
// order, loaded while the first one's way in stood ready, and rolled through its first boundary:
// each time the way in that the picture takes is the one to where it goes, nothing of an earlier
// one, and the boundary costs no stall (the rolls begin once the way in is ready: this is about
// what a stop, a locate and another movie leave, not about how soon a busy machine decodes it).
TEST(FFmpegMoviePlayerOnTheRealClock, AStopOrALocateNearABoundaryLeavesNoStaleWayIn) {
    DeepBoundaries movie;
    ASSERT_FALSE(movie.file.picture.empty());
    FFmpegMoviePlayer player;
    loadAndWait(player, movie.path);
    const BusyProcesses busy;
    const MediaTime first = DeepBoundaries::kBoundaries[0];
    const MediaTime second = DeepBoundaries::kBoundaries[1];
    struct Roll {
        MediaTime from;
        MediaTime until;
        MediaTime boundary;
    };
    const Roll rolls[] = {{milliseconds(1200), milliseconds(1920), first},
                          {milliseconds(1920), milliseconds(2800), first},
                          {milliseconds(3000), milliseconds(4800), second},
                          {milliseconds(1000), milliseconds(2600), first}};
    for (const Roll& roll : rolls) {
        seekAndLand(player, roll.from);
        ASSERT_TRUE(waitUntil([&] { return player.isWayInReady(roll.boundary); }))
            << roll.from.text().toStdString();
        const RollVerdict verdict = rollOn(player, movie, roll.from, roll.until);
        std::cout << "roll from " << roll.from.seconds() << " s to " << roll.until.seconds()
                  << " s: " << verdict << "\n";
        expectOnTime(verdict);
    }

    seekAndLand(player, milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return player.isWayInReady(first); }));
    const DeepBoundaries reordered({0, 110, 230});
    ASSERT_FALSE(reordered.file.picture.empty());
    loadAndWait(player, reordered.path);
    seekAndLand(player, milliseconds(1000));
    ASSERT_TRUE(waitUntil([&] { return player.isWayInReady(first); }));
    const RollVerdict verdict = rollOn(player, reordered, milliseconds(1000), milliseconds(2600));
    std::cout << "another movie, roll from 1 s to 2.6 s: " << verdict << "\n";
    expectOnTime(verdict);
}

} // namespace

// While paused, a snippet of the movie's sound is heard once at the place asked for, whole, and
// nothing else: until its length is over, or until a new snippet, a play start or its sound track
// turned off ends it (a seek or a pause does not); what ends it is heard at once. A muted player's
// snippet is silent, a player without a sound track on plays none, and a playing player plays its
// sound as it does, without a snippet.
TEST(FFmpegMoviePlayerOnTheRealClock, ASnippetOfTheSoundIsHeardWholeUntilSomethingElseEndsIt) {
    QTemporaryDir folder;
    const auto movie = NoiseMovie::make(folder.path(), QStringLiteral("noise.mov"), 7);
    ASSERT_TRUE(movie) << movie.error().toStdString();
    const auto log = std::make_shared<RecordingAudioOutputDevice::Log>();
    const RecordingAudioOutputDevice::Latency latency;
    FFmpegMoviePlayer player(HostClock::system(), std::make_unique<RecordingAudioOutputDevice>(
                                                      log, HostClock::system(), latency));
    loadAndWait(player, movie->path());
    int32_t soundTrack = -1;
    for (const MoviePlayer::Track& track : player.tracks()) {
        soundTrack =
            track.mediaType == MoviePlayer::Track::MediaType::audio ? track.trackID : soundTrack;
    }
    ASSERT_GE(soundTrack, 0);

    const MediaTime length(2, 25);
    const int64_t samples = length.convertedToScale(NoiseMovie::kRate).value();
    const int64_t fade = NoiseMovie::kRate / 500;
    const auto settle = [] {
        const uint64_t until = HostClock::nowNanoseconds() + 400 * 1'000'000ull;
        while (HostClock::nowNanoseconds() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    };
    // Everything the device heard since the last clear.
    const auto heardNow = [&] {
        const auto takes = log->takes();
        return takes.empty() ? RecordingAudioOutputDevice::Take{} : takes.back();
    };
    const auto nonSilent = [](const std::vector<float>& heard, size_t from, size_t to) {
        return std::count_if(heard.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                             heard.begin() + static_cast<std::ptrdiff_t>(to),
                             [](float sample) { return sample != 0.0f; });
    };
    enum class After { nothing, snippetAt3s, playingSound };
    struct Case {
        const char* name;
        // Done 30 ms after the snippet at 1 s was asked for; returns the host time it was done.
        std::function<uint64_t()> then;
        // Whether the snippet at 1 s is heard whole, and what is heard after it.
        bool whole;
        After after;
    };
    const Case cases[] = {
        {"left alone", [] { return HostClock::nowNanoseconds(); }, true, After::nothing},
        {"a seek elsewhere",
         [&] {
             player.seek(MediaTime(3, 1), {});
             return HostClock::nowNanoseconds();
         },
         true, After::nothing},
        {"a new snippet elsewhere",
         [&] {
             player.previewSound(MediaTime(3, 1), length);
             return HostClock::nowNanoseconds();
         },
         false, After::snippetAt3s},
        {"a pause",
         [&] {
             player.pause();
             return HostClock::nowNanoseconds();
         },
         true, After::nothing},
        {"its sound track turned off",
         [&] {
             player.setTrackEnabled(soundTrack, false);
             const uint64_t done = HostClock::nowNanoseconds();
             player.setTrackEnabled(soundTrack, true);
             return done;
         },
         false, After::nothing},
        {"a play start",
         [&] {
             player.setRate(1.0, MediaTime(3, 1), HostClock::nowNanoseconds());
             const uint64_t done = HostClock::nowNanoseconds();
             QThread::msleep(100);
             player.pause();
             return done;
         },
         false, After::playingSound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        log->clear();
        const uint64_t asked = HostClock::nowNanoseconds();
        player.previewSound(MediaTime(1, 1), length);
        QThread::msleep(30);
        const uint64_t done = c.then();
        settle();
        const RecordingAudioOutputDevice::Take take = heardNow();
        const auto heard = movie->find(take.samples, MediaTime(1, 1), samples, fade);
        ASSERT_TRUE(heard) << "the snippet was not heard";
        const size_t heardEnd = static_cast<size_t>(heard->offset + heard->length);
        std::cout << c.name << ": heard from "
                  << (take.hostTimeOfSample(heard->offset) - asked) / 1e6
                  << " ms after it was asked for, " << heard->length * 1000.0 / NoiseMovie::kRate
                  << " ms of " << length.seconds() * 1000 << " ms\n";
        EXPECT_TRUE(heard->exact);
        EXPECT_EQ(nonSilent(take.samples, 0, static_cast<size_t>(heard->offset)), 0)
            << "sound before the snippet";
        if (c.whole) {
            EXPECT_EQ(heard->length, samples);
        } else {
            // Cut short: nothing of it is heard after what ended it, but for what the output
            // held already (a machine that held this thread past the snippet's end heard it
            // whole).
            const uint64_t cutAt = take.hostTimeOfSample(heard->offset + heard->length);
            EXPECT_LE(cutAt, done + latency.outputNanoseconds + 2'000'000);
            if (take.hostTimeOfSample(heard->offset + samples) > done + 20'000'000) {
                EXPECT_LT(heard->length, samples);
            }
        }
        switch (c.after) {
        case After::nothing:
            EXPECT_EQ(nonSilent(take.samples, heardEnd, take.samples.size()), 0)
                << "sound after the snippet";
            break;
        case After::snippetAt3s: {
            const std::vector<float> rest(
                take.samples.begin() + static_cast<std::ptrdiff_t>(heardEnd), take.samples.end());
            const auto next = movie->find(rest, MediaTime(3, 1), samples, fade);
            ASSERT_TRUE(next) << "the new snippet was not heard";
            EXPECT_EQ(next->length, samples);
            EXPECT_TRUE(next->silentAround) << "sound beside the new snippet";
            break;
        }
        case After::playingSound:
            EXPECT_GT(nonSilent(take.samples, heardEnd, take.samples.size()), 0)
                << "the movie's sound did not play";
            break;
        }
    }

    // Muted, the snippet is silent; with its sound track off there is none; while playing, the
    // movie plays on as it did.
    settle();
    log->clear();
    player.setMuted(true);
    player.previewSound(MediaTime(1, 1), length);
    settle();
    player.setMuted(false);
    EXPECT_EQ(nonSilent(heardNow().samples, 0, heardNow().samples.size()), 0) << "muted";
    log->clear();
    player.setTrackEnabled(soundTrack, false);
    player.previewSound(MediaTime(1, 1), length);
    settle();
    EXPECT_EQ(nonSilent(heardNow().samples, 0, heardNow().samples.size()), 0) << "sound track off";
    player.setTrackEnabled(soundTrack, true);
    player.setRate(1.0, MediaTime(2, 1), HostClock::nowNanoseconds());
    settle();
    log->clear();
    player.previewSound(MediaTime(1, 1), length);
    settle();
    player.pause();
    const RecordingAudioOutputDevice::Take playing = heardNow();
    EXPECT_FALSE(movie->find(playing.samples, MediaTime(1, 1), samples, fade)) << "playing";
    EXPECT_GT(nonSilent(playing.samples, 0, playing.samples.size()), 0) << "playing";
}

// While playing, every sample heard is the movie's sample of the item time the clock gives for the
// moment it is heard, whatever the output holds before it is heard: from a start ahead on the
// clock (silence until then), from a start whose time has passed, and on after the output dropped
// what it held (the volume changed).
TEST(FFmpegMoviePlayerOnTheRealClock, EverySampleHeardWhilePlayingIsTheOneOfItsMomentOnTheClock) {
    QTemporaryDir folder;
    // Its picture begins half a second after its sound: the sound before item time 0 is heard.
    const auto movie = NoiseMovie::make(folder.path(), QStringLiteral("noise.mov"), 11, 5, 500);
    ASSERT_TRUE(movie) << movie.error().toStdString();
    const auto log = std::make_shared<RecordingAudioOutputDevice::Log>();
    // An output that holds 37 ms, of which 30 ms can be dropped.
    FFmpegMoviePlayer player(
        HostClock::system(),
        std::make_unique<RecordingAudioOutputDevice>(
            log, HostClock::system(), RecordingAudioOutputDevice::Latency{7'000'000, 30'000'000}));
    loadAndWait(player, movie->path());
    const auto pass = [](uint64_t nanoseconds) {
        const uint64_t until = HostClock::nowNanoseconds() + nanoseconds;
        while (HostClock::nowNanoseconds() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    // How far the first and the last 50 ms of each stretch of sound heard lie from the samples
    // their moments on the clock give, in samples (0: sample-exact); none where it is not the
    // movie's sound near there.
    const auto offsetsFrom = [&](const PlaybackAnchor& anchor) {
        std::vector<std::optional<int64_t>> offsets;
        for (const auto& stretch : log->stretches(NoiseMovie::kRate / 100, 0)) {
            const auto size = static_cast<int64_t>(stretch.samples.size());
            const int64_t count = std::min<int64_t>(2400, size);
            for (const int64_t from : {int64_t{0}, size - count}) {
                const MediaTime itemTime = anchor.itemTimeAt(stretch.hostTimeOfSample(from));
                const int64_t expected = itemTime.convertedToScale(NoiseMovie::kRate).value();
                std::optional<int64_t> found;
                for (int64_t shift = -48; shift <= 48 && !found; ++shift) {
                    const std::vector<float> own =
                        movie->soundAt(MediaTime(expected + shift, NoiseMovie::kRate), count);
                    if (std::equal(own.begin(), own.end(),
                                   stretch.samples.begin() + static_cast<std::ptrdiff_t>(from),
                                   [](float a, float b) { return std::abs(a - b) < 1e-5f; })) {
                        found = shift;
                    }
                }
                offsets.push_back(found);
            }
        }
        return offsets;
    };
    struct Roll {
        const char* name;
        int64_t hostOffsetMilliseconds;
        bool changeVolume;
        MediaTime from = MediaTime(1, 1);
    };
    const Roll rolls[] = {
        {"a start 150 ms ahead", 150, false},
        {"a start 100 ms past", -100, false},
        {"the volume changed on the way", 100, true},
        {"a start in the sound before the picture", 100, false, MediaTime(-2, 5)}};
    for (const Roll& roll : rolls) {
        SCOPED_TRACE(roll.name);
        pass(300'000'000);
        log->clear();
        const uint64_t now = HostClock::nowNanoseconds();
        const PlaybackAnchor anchor{roll.from,
                                    static_cast<uint64_t>(static_cast<int64_t>(now) +
                                                          roll.hostOffsetMilliseconds * 1'000'000),
                                    1.0};
        player.setRate(1.0, anchor.itemTime, anchor.hostTimeNanoseconds);
        pass(400'000'000);
        if (roll.changeVolume) {
            player.setVolume(0.5f);
            pass(200'000'000);
            player.setVolume(1.0f);
        }
        pass(200'000'000);
        player.pause();
        pass(100'000'000);
        const auto stretches = log->stretches(NoiseMovie::kRate / 100, 0);
        ASSERT_FALSE(stretches.empty());
        const double firstHeardMs = (static_cast<double>(stretches.front().startHostNanoseconds) -
                                     static_cast<double>(anchor.hostTimeNanoseconds)) /
                                    1e6;
        std::cout << roll.name << ": first sound heard " << firstHeardMs
                  << " ms after the anchor's host time\n";
        if (roll.hostOffsetMilliseconds > 0) {
            EXPECT_NEAR(firstHeardMs, 0.0, 0.05) << "the start is heard at its host time";
        }
        // Its head and its tail (after the volume was back at full, where it changed).
        const auto offsets = offsetsFrom(anchor);
        ASSERT_EQ(offsets.size(), 2u) << "the sound broke off";
        for (const auto& offset : offsets) {
            ASSERT_TRUE(offset) << "not the movie's sound at its moment";
            EXPECT_LE(std::abs(*offset), 1) << *offset << " samples off";
        }
    }
}

namespace {

// How many of this process's open files are the file at the path.
int openDescriptorsOf(const QString& path) {
    const std::filesystem::path file(QFileInfo(path).canonicalFilePath().toStdString());
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        count += std::filesystem::read_symlink(entry.path(), unreadable) == file ? 1 : 0;
    }
    return count;
}

} // namespace

// The movie's sound keeps its file open from one snippet to the next, not past the item: once the
// player unloads it, or loads another, the file is no longer open (its disk may be taken away).
TEST(FFmpegMoviePlayer, TheSoundLetsGoOfItsMovieWithTheItem) {
    QTemporaryDir folder;
    const auto movie = NoiseMovie::make(folder.path(), QStringLiteral("noise.mov"), 3, 2);
    ASSERT_TRUE(movie) << movie.error().toStdString();
    const auto log = std::make_shared<RecordingAudioOutputDevice::Log>();
    for (const bool unload : {true, false}) {
        SCOPED_TRACE(unload ? "unloaded" : "another loaded");
        FFmpegMoviePlayer player(HostClock::system(), std::make_unique<RecordingAudioOutputDevice>(
                                                          log, HostClock::system()));
        loadAndWait(player, movie->path());
        player.previewSound(MediaTime(1, 2), MediaTime(2, 25));
        ASSERT_TRUE(waitUntil([&] {
            const auto stretches = log->stretches();
            return !stretches.empty() && stretches.back().samples.size() > 3000;
        }));
        EXPECT_GE(openDescriptorsOf(movie->path()), 1);
        if (unload) {
            player.unload();
        } else {
            loadAndWait(player, TestMovies::path(Kind::h264Mov25));
        }
        EXPECT_TRUE(waitUntil([&] { return openDescriptorsOf(movie->path()) == 0; }))
            << openDescriptorsOf(movie->path()) << " still open";
    }
}
