#include "Playback/VideoPlayerEngine.h"

#include "Media/MediaInspector.h"

#include "Platform/Movie/FFmpegMoviePlayer.h"
#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/Movie/MovieDecoder.h"

#include "Playback/PlaybackSyncController.h"
#include "Playback/VideoPlayerLane.h"
#include "Timeline/ResolvedTimeline.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/EventLoopWaiting.h"
#include "support/FakeMoviePlayer.h"
#include "support/FrameTimingOracle.h"
#include "support/HostClockUnits.h"
#include "support/LogLines.h"
#include "support/MachineStallWatch.h"
#include "support/NoiseMovie.h"
#include "support/QStringPrinting.h"
#include "support/RecordingAudioOutputDevice.h"
#include "support/StoredStartsTable.h"
#include "support/TestMovies.h"
#include "support/UuidText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <iostream>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

using namespace HostClockUnits;

// Readable texts in failure messages.
namespace {

using Track = MoviePlayer::Track;

MediaTime frameTime(int64_t frame) {
    return MediaTime(frame, 25);
}

FakeMoviePlayer* fake(MoviePlayer* player) {
    return static_cast<FakeMoviePlayer*>(player);
}

FakeMoviePlayer& fake(MoviePlayer& player) {
    return static_cast<FakeMoviePlayer&>(player);
}

// An engine whose lanes get scripted players on a clock the test moves.
struct Engine {
    Engine() {
        engine = std::make_unique<VideoPlayerEngine>(
            [this] {
                auto player = std::make_unique<FakeMoviePlayer>([this] { return now; });
                players.push_back(player.get());
                return player;
            },
            [this] { return now; });
        engine->setDiagnosticLog([this](const QString& line) { log << line; });
    }

    FakeMoviePlayer& active() const { return fake(engine->player()); }
    FakeMoviePlayer* standby() const { return fake(engine->standbyPlayer()); }
    FakeMoviePlayer* compare() const { return fake(engine->comparePlayer()); }

    // The player is ready with a video and an audio track.
    static void ready(FakeMoviePlayer& player) {
        player.finishLoading(
            {{0, Track::MediaType::video, true}, {1, Track::MediaType::audio, true}},
            frameTime(125));
    }

    // Slot A active and ready, slot B pre-rolled and ready on the standby lane.
    void activeAndStandby() {
        engine->activate(slotA, pathA, FrameRate::fps25());
        ready(active());
        engine->prepareStandby(slotB, pathB, MediaTime::zero(), FrameRate::fps25());
        ready(*standby());
        settle();
    }

    // Slot A active with version A1, compare lane armed with version A2.
    void activeAndCompare() {
        engine->activate(slotA, pathA, FrameRate::fps25());
        ready(active());
        engine->armCompare(versionA2, pathA2, slotA, versionA1, frameTime(0));
        ready(*compare());
        settle();
    }

    void settle() {
        QCoreApplication::processEvents();
        log.clear();
        for (FakeMoviePlayer* player : players) {
            player->clearCalls();
        }
    }

    // The engine's own lines, without those of its lanes.
    QStringList engineLog() const {
        static const QRegularExpression laneLine(
            QStringLiteral("^(audio tracks|seek |media loaded|the movie player|anchor seek)"));
        QStringList lines = log;
        lines.removeIf([](const QString& line) { return laneLine.match(line).hasMatch(); });
        return lines;
    }

    QStringList linesStartingWith(const QStringList& prefixes) const {
        return ::linesStartingWith(log, prefixes);
    }

    uint64_t now = 10 * s;
    QUuid slotA = QUuid::createUuid();
    QUuid slotB = QUuid::createUuid();
    QUuid versionA1 = QUuid::createUuid();
    QUuid versionA2 = QUuid::createUuid();
    QString pathA = QStringLiteral("/movies/a.mov");
    QString pathB = QStringLiteral("/movies/b.mov");
    QString pathA2 = QStringLiteral("/movies/a-v2.mov");
    std::vector<FakeMoviePlayer*> players;
    std::unique_ptr<VideoPlayerEngine> engine;
    QStringList log;
};

} // namespace

TEST(VideoPlayerEngine, ANewEngineHasOnlyAnEmptyActiveLane) {
    Engine e;
    EXPECT_EQ(e.players.size(), 1u);
    EXPECT_FALSE(e.engine->standbyPlayer());
    EXPECT_FALSE(e.engine->comparePlayer());
    EXPECT_EQ(e.engine->surfaceGeneration(), 0u);
    EXPECT_TRUE(e.engine->isAudioOutputMuted());
    EXPECT_FALSE(e.engine->areAudioTracksEnabled());
    EXPECT_EQ(e.engine->audioTrackCount(), 0);
    EXPECT_FALSE(e.engine->boundaryStatus());
    EXPECT_FALSE(e.engine->lastCompletedFrame());
}

TEST(VideoPlayerEngine, ActivatingLoadsOnlyWhatNoLaneHolds) {
    Engine e;
    // A new item: loaded, published seek values forgotten.
    e.engine->setBoundaryStatus(QStringLiteral("Before video start"));
    EXPECT_FALSE(e.engine->activate(e.slotA, e.pathA, FrameRate::fps25()));
    EXPECT_EQ(e.active().calls().filter("load"), QStringList{"load /movies/a.mov"});
    EXPECT_EQ(e.engineLog().last(),
              "timeline item activated id=" + idText(e.slotA) + " source=load");
    EXPECT_FALSE(e.engine->boundaryStatus());
    Engine::ready(e.active());
    e.engine->seekExactly(frameTime(9), 9, false);
    ASSERT_TRUE(e.active().finishPendingSeek(true));
    EXPECT_EQ(e.engine->lastCompletedFrame(), 9);
    EXPECT_TRUE(e.engine->seekLatencyMilliseconds());

    // The item the active lane holds: nothing happens at all.
    e.settle();
    e.engine->setBoundaryStatus(QStringLiteral("No video at current TC"));
    EXPECT_TRUE(e.engine->activate(e.slotA, e.pathA, FrameRate::fps25()));
    EXPECT_TRUE(e.log.isEmpty());
    EXPECT_TRUE(e.active().calls().isEmpty());
    EXPECT_FALSE(e.engine->boundaryStatus());
    EXPECT_EQ(e.engine->surfaceGeneration(), 0u);
    EXPECT_EQ(e.engine->lastCompletedFrame(), 9);

    // The same slot with another file is loaded anew.
    EXPECT_FALSE(e.engine->activate(e.slotA, e.pathB, FrameRate::fps25()));
    EXPECT_FALSE(e.engine->lastCompletedFrame());
    EXPECT_FALSE(e.engine->seekLatencyMilliseconds());
}

TEST(VideoPlayerEngine, ActivatingThePrerolledItemHandsOverWithoutLoading) {
    Engine e;
    e.activeAndStandby();
    FakeMoviePlayer* oldActive = &e.active();
    FakeMoviePlayer* oldStandby = e.standby();
    const uint64_t generation = e.engine->surfaceGeneration();
    oldActive->setRate(1.0, frameTime(100), e.now);

    EXPECT_TRUE(e.engine->activate(e.slotB, e.pathB, FrameRate::fps25()));
    EXPECT_EQ(&e.active(), oldStandby);
    EXPECT_EQ(e.standby(), oldActive);
    EXPECT_EQ(e.engine->surfaceGeneration(), generation + 1);
    EXPECT_TRUE(oldStandby->calls().filter("load").isEmpty());
    // The old active lane is paused, silent and keeps its item for going back.
    EXPECT_EQ(oldActive->rate(), 0.0);
    EXPECT_TRUE(oldActive->isMuted());
    EXPECT_EQ(oldActive->path(), e.pathA);
    EXPECT_EQ(e.linesStartingWith({"the movie player pause", "timeline item"}),
              (QStringList{"the movie player pause reason=handed-over-to-standby",
                           "timeline item activated id=" + idText(e.slotB) + " source=standby"}));

    // Going back is a hand-over too.
    EXPECT_TRUE(e.engine->activate(e.slotA, e.pathA, FrameRate::fps25()));
    EXPECT_EQ(&e.active(), oldActive);
    EXPECT_EQ(e.engine->surfaceGeneration(), generation + 2);
}

TEST(VideoPlayerEngine, StandbyIsLoadedOnceAndReleasedForTheActiveSlot) {
    Engine e;
    e.engine->activate(e.slotA, e.pathA, FrameRate::fps25());
    e.settle();
    e.engine->prepareStandby(e.slotB, e.pathB, MediaTime::zero(), FrameRate::fps25());
    e.engine->prepareStandby(e.slotB, e.pathB, frameTime(3), FrameRate::fps25());
    ASSERT_TRUE(e.standby());
    EXPECT_EQ(e.engine->surfaceGeneration(), 1u);
    EXPECT_EQ(e.standby()->calls().filter("load"), QStringList{"load /movies/b.mov"});
    EXPECT_EQ(e.standby()->calls().filter("seek "), (QStringList{"seek 0/1", "seek 3/25"}));
    EXPECT_EQ(e.linesStartingWith({"standby"}),
              QStringList{"standby prepared id=" + idText(e.slotB) + " file=b.mov"});
    // The standby lane stays muted and silent.
    EXPECT_TRUE(e.standby()->isMuted());
    EXPECT_EQ(e.engine->standbyLane()->audioPlaybackContext(), VideoAudioPlaybackContext::silent);

    e.log.clear();
    e.engine->prepareStandby(e.slotA, e.pathA, MediaTime::zero(), FrameRate::fps25());
    EXPECT_FALSE(e.standby());
    EXPECT_EQ(e.engineLog(), QStringList{"standby released"});
    EXPECT_EQ(e.engine->surfaceGeneration(), 1u);

    // Without a target, with no standby lane: nothing.
    e.log.clear();
    e.engine->prepareStandby(std::nullopt, std::nullopt, MediaTime::zero(), std::nullopt);
    EXPECT_TRUE(e.log.isEmpty());
}

TEST(VideoPlayerEngine, OnlyTheActiveLanesFinishedSeeksArePublished) {
    Engine e;
    e.activeAndStandby();
    e.engine->armCompare(e.versionA2, e.pathA2, e.slotA, e.versionA1, frameTime(0));
    Engine::ready(*e.compare());
    e.settle();

    e.engine->seekExactly(frameTime(20), 20, false);
    ASSERT_TRUE(e.compare()->finishPendingSeek(true));
    EXPECT_FALSE(e.engine->lastCompletedFrame());
    ASSERT_TRUE(e.active().finishPendingSeek(false));
    EXPECT_FALSE(e.engine->lastCompletedFrame());
    e.engine->seekExactly(frameTime(21), 21, false);
    e.now += 15 * ms;
    ASSERT_TRUE(e.active().finishPendingSeek(true));
    EXPECT_EQ(e.engine->lastCompletedFrame(), 21);
    EXPECT_EQ(e.engine->seekLatencyMilliseconds(), 15.0);
    // The quiet pre-roll of the standby lane does not count either.
    e.engine->prepareStandby(e.slotB, e.pathB, frameTime(40), FrameRate::fps25());
    ASSERT_TRUE(e.standby()->finishPendingSeek(true));
    EXPECT_EQ(e.engine->lastCompletedFrame(), 21);
}

TEST(VideoPlayerEngine, TheCompareLaneFollowsTheActiveLaneSilently) {
    Engine e;
    e.engine->setAudioSettings({true, false, 1.0, true});
    e.activeAndCompare();
    FakeMoviePlayer& active = e.active();
    FakeMoviePlayer& compare = *e.compare();
    EXPECT_EQ(compare.path(), e.pathA2);

    // Scrub sound on the active lane only.
    e.engine->seekExactly(frameTime(30), 30, true);
    EXPECT_EQ(active.calls().filter("seek "), QStringList{"seek 30/25"});
    EXPECT_EQ(compare.calls().filter("seek "), QStringList{"seek 30/25"});
    EXPECT_EQ(e.engine->activeLane().audioPlaybackContext(), VideoAudioPlaybackContext::scrub);
    EXPECT_EQ(e.engine->compareLane()->audioPlaybackContext(), VideoAudioPlaybackContext::silent);
    EXPECT_FALSE(active.isMuted());
    EXPECT_FALSE(e.engine->isAudioOutputMuted());

    // Anchor and start: both lanes map the same item time to the same host moment; only
    // the active lane's completion reaches the caller.
    int completions = 0;
    e.engine->seekForPlaybackAnchor(frameTime(54), 54,
                                    [&](bool, double, MediaTime) { ++completions; });
    ASSERT_TRUE(compare.finishPendingSeek(true));
    EXPECT_EQ(completions, 0);
    ASSERT_TRUE(active.finishPendingSeek(true));
    EXPECT_EQ(completions, 1);
    e.engine->startPlayback(frameTime(54), e.now - 5 * ms);
    const QString start = "setRate 1 54/25 " + QString::number(e.now - 5 * ms);
    EXPECT_EQ(active.calls().filter("setRate"), QStringList{start});
    EXPECT_EQ(compare.calls().filter("setRate"), QStringList{start});
    EXPECT_FALSE(active.isMuted());
    EXPECT_TRUE(compare.isMuted());
    EXPECT_FALSE(compare.isTrackEnabled(1));

    // Enabled settings never reach the compare lane.
    e.engine->setAudioSettings({true, false, 0.7, true});
    EXPECT_TRUE(compare.isMuted());
    EXPECT_EQ(e.engine->compareLane()->audioSettings(), VideoAudioSettings::standard());

    e.engine->pauseAndCancelPendingSeeks(QStringLiteral("stop"));
    EXPECT_EQ(active.rate(), 0.0);
    EXPECT_EQ(compare.rate(), 0.0);
    EXPECT_TRUE(e.engine->isAudioOutputMuted());
}

// A park names the movie's frame at its own rate: the active lane, a compare version at the same
// rate and the standby item, pre-rolled to where it will be needed, show the picture at the middle
// of that frame, each standing at the frame's start. A compare version at another rate (24 fps
// beside 25) counts no such frame there: it shows the picture at the time.
TEST(VideoPlayerEngine, EveryLaneShowsThePictureAtTheMiddleOfTheFrameNamedAtItsMoviesRate) {
    Engine e;
    e.engine->activate(e.slotA, e.pathA, FrameRate::fps25());
    e.ready(e.active());
    e.engine->prepareStandby(e.slotB, e.pathB, MediaTime::zero(), FrameRate::fps25());
    ASSERT_TRUE(e.standby());
    EXPECT_EQ(e.standby()->seekPictureTimes().back(), MediaTime(1, 50));
    e.engine->prepareStandby(e.slotB, e.pathB, frameTime(3), FrameRate::fps25());
    EXPECT_EQ(e.standby()->seekPictureTimes().back(), MediaTime(7, 50));
    EXPECT_EQ(e.standby()->currentTime(), frameTime(3));

    e.engine->armCompare(e.versionA2, e.pathA2, e.slotA, e.versionA1, frameTime(12), 12,
                         FrameRate::fps25());
    e.ready(*e.compare());
    EXPECT_EQ(e.compare()->seekPictureTimes().back(), MediaTime(25, 50));
    e.engine->seekExactly(frameTime(30), 30, false);
    EXPECT_EQ(e.active().seekPictureTimes().back(), MediaTime(61, 50));
    EXPECT_EQ(e.compare()->seekPictureTimes().back(), MediaTime(61, 50));
    ASSERT_TRUE(e.active().finishPendingSeek(true));
    ASSERT_TRUE(e.compare()->finishPendingSeek(true));
    EXPECT_EQ(e.engine->activePosition(), (VideoPlayerLane::Position{frameTime(30), 30}));

    // Inspected anew at another rate, the version is not loaded again.
    e.engine->armCompare(e.versionA2, e.pathA2, e.slotA, e.versionA1, frameTime(30), 30,
                         FrameRate::fps24());
    EXPECT_EQ(e.compare()->calls().filter("load").size(), 1);
    EXPECT_EQ(e.compare()->seekPictureTimes().back(), frameTime(30));
    e.engine->seekExactly(frameTime(31), 31, false);
    EXPECT_EQ(e.active().seekPictureTimes().back(), MediaTime(63, 50));
    EXPECT_EQ(e.compare()->seekPictureTimes().back(), frameTime(31));
}

// The movies of the active and the standby item are inspected anew and taken at 24 fps instead of
// 25: neither lane loads its movie again, and a park, the pre-roll and the hand-over name its
// frames at 24 fps, showing the picture at the middle of the 24 fps frame (17/48 s for frame 8).
// Where the rate is no longer known, the time decides.
TEST(VideoPlayerEngine, AMovieTakenAtAnotherRateIsKeptAndItsFramesAreNamedAtTheNewRate) {
    Engine e;
    e.activeAndStandby();
    const MediaTime frame8At24(8, 24);
    EXPECT_TRUE(e.engine->activate(e.slotA, e.pathA, FrameRate::fps24()));
    e.engine->seekExactly(frame8At24, 8, false);
    EXPECT_EQ(e.active().seekPictureTimes().back(), MediaTime(17, 48));
    ASSERT_TRUE(e.active().finishPendingSeek(true));

    e.engine->prepareStandby(e.slotB, e.pathB, frame8At24, FrameRate::fps24());
    EXPECT_EQ(e.standby()->seekPictureTimes().back(), MediaTime(17, 48));
    FakeMoviePlayer* heldB = e.standby();
    EXPECT_TRUE(e.engine->activate(e.slotB, e.pathB, std::nullopt));
    EXPECT_EQ(&e.active(), heldB);
    e.engine->seekExactly(frame8At24, 8, false);
    EXPECT_EQ(e.active().seekPictureTimes().back(), frame8At24);
    for (FakeMoviePlayer* player : e.players) {
        EXPECT_TRUE(player->calls().filter("load").isEmpty());
    }
}

TEST(VideoPlayerEngine, ArmingTheCompareLaneNeedsADifferentVersionOfTheActiveSlot) {
    Engine e;
    struct Case {
        const char* name;
        std::function<void(Engine&)> arm;
    };
    const Case cases[] = {
        {"same version",
         [](Engine& x) {
             x.engine->armCompare(x.versionA1, x.pathA2, x.slotA, x.versionA1, MediaTime::zero());
         }},
        {"another slot",
         [](Engine& x) {
             x.engine->armCompare(x.versionA2, x.pathA2, x.slotB, x.versionA1, MediaTime::zero());
         }},
        {"no file",
         [](Engine& x) {
             x.engine->armCompare(x.versionA2, std::nullopt, x.slotA, x.versionA1,
                                  MediaTime::zero());
         }},
        {"no version",
         [](Engine& x) {
             x.engine->armCompare(std::nullopt, x.pathA2, x.slotA, x.versionA1, MediaTime::zero());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine x;
        x.activeAndCompare();
        const uint64_t generation = x.engine->surfaceGeneration();
        c.arm(x);
        EXPECT_FALSE(x.compare());
        EXPECT_EQ(x.engineLog(), QStringList{"compare released"});
        EXPECT_EQ(x.engine->surfaceGeneration(), generation + 1);
        // Once released, swapping does nothing.
        EXPECT_FALSE(x.engine->swapWithCompare());
    }

    // An empty active lane cannot be compared.
    e.engine->armCompare(e.versionA2, e.pathA2, e.slotA, e.versionA1, MediaTime::zero());
    EXPECT_FALSE(e.compare());
    EXPECT_EQ(e.engine->surfaceGeneration(), 0u);
}

TEST(VideoPlayerEngine, ReArmingAHeldVersionOnlySeeksAgain) {
    Engine e;
    e.engine->activate(e.slotA, e.pathA, FrameRate::fps25());
    e.ready(e.active());
    e.log.clear();
    // Arming loads the version once and says so.
    e.engine->armCompare(e.versionA2, e.pathA2, e.slotA, e.versionA1, frameTime(0));
    EXPECT_EQ(e.engineLog(), QStringList{"compare armed slot=" + idText(e.slotA) +
                                         " version=" + idText(e.versionA2) + " file=a-v2.mov"});
    e.ready(*e.compare());
    e.settle();
    const uint64_t generation = e.engine->surfaceGeneration();
    e.engine->armCompare(e.versionA2, e.pathA2, e.slotA, e.versionA1, frameTime(12));
    EXPECT_TRUE(e.engineLog().isEmpty());
    EXPECT_TRUE(e.compare()->calls().filter("load").isEmpty());
    EXPECT_EQ(e.compare()->calls().filter("seek "), QStringList{"seek 12/25"});
    EXPECT_EQ(e.engine->surfaceGeneration(), generation);
}

TEST(VideoPlayerEngine, SwappingWithTheCompareLaneTwiceRestoresTheLanes) {
    Engine e;
    e.activeAndCompare();
    FakeMoviePlayer* first = &e.active();
    FakeMoviePlayer* second = e.compare();
    const uint64_t generation = e.engine->surfaceGeneration();

    ASSERT_TRUE(e.engine->swapWithCompare());
    EXPECT_EQ(&e.active(), second);
    EXPECT_EQ(e.compare(), first);
    EXPECT_EQ(e.engine->activeLane().itemID(), e.slotA);
    EXPECT_EQ(e.engine->compareLane()->itemID(), e.versionA1);
    EXPECT_EQ(e.engineLog().last(), "compare swapped slot=" + idText(e.slotA) +
                                        " now_active=" + idText(e.versionA2) +
                                        " now_compare=" + idText(e.versionA1));
    // No positioning and no start: only roles change.
    EXPECT_TRUE(first->calls().filter(QRegularExpression("^(seek |setRate)")).isEmpty());
    EXPECT_TRUE(second->calls().filter(QRegularExpression("^(seek |setRate)")).isEmpty());

    e.log.clear();
    ASSERT_TRUE(e.engine->swapWithCompare());
    EXPECT_EQ(&e.active(), first);
    EXPECT_EQ(e.compare(), second);
    EXPECT_EQ(e.engine->activeLane().itemID(), e.slotA);
    EXPECT_EQ(e.engine->compareLane()->itemID(), e.versionA2);
    EXPECT_EQ(e.engineLog().last(), "compare swapped slot=" + idText(e.slotA) +
                                        " now_active=" + idText(e.versionA1) +
                                        " now_compare=" + idText(e.versionA2));
    EXPECT_EQ(e.engine->surfaceGeneration(), generation + 2);

    // The slot stays the same to the sync controller: activating it loads nothing.
    e.settle();
    EXPECT_TRUE(e.engine->activate(e.slotA, e.pathA, FrameRate::fps25()));
    EXPECT_TRUE(e.compare());
}

TEST(VideoPlayerEngine, SwappingWhilePlayingMovesTheSoundToTheNewActiveLane) {
    Engine e;
    e.engine->setAudioSettings({true, false, 1.0, false});
    e.activeAndCompare();
    e.engine->startPlayback(frameTime(10), e.now);
    FakeMoviePlayer* first = &e.active();
    FakeMoviePlayer* second = e.compare();
    EXPECT_FALSE(first->isMuted());
    EXPECT_TRUE(second->isMuted());

    ASSERT_TRUE(e.engine->swapWithCompare());
    EXPECT_EQ(second->rate(), 1.0);
    EXPECT_EQ(e.engine->activeLane().audioPlaybackContext(), VideoAudioPlaybackContext::playing);
    EXPECT_FALSE(second->isMuted());
    EXPECT_TRUE(second->isTrackEnabled(1));
    EXPECT_TRUE(first->isMuted());
    EXPECT_FALSE(first->isTrackEnabled(1));
    EXPECT_FALSE(e.engine->isAudioOutputMuted());
    EXPECT_TRUE(e.engine->areAudioTracksEnabled());
}

// A lane whose sound cannot be heard (its server went away) makes the engine say so, while the
// movie's sound is on; with it off nothing is missed, and the engine says so no longer; once the
// lane plays again, or goes, it is heard again.
TEST(VideoPlayerEngine, SaysTheSoundCannotBeHeardOnlyWhileTheMoviesSoundIsOn) {
    Engine e;
    e.engine->setAudioSettings({true, false, 1.0, false});
    e.activeAndCompare();
    std::vector<bool> said;
    QObject::connect(e.engine.get(), &VideoPlayerEngine::isSoundUnavailableChanged,
                     [&](bool unavailable) { said.push_back(unavailable); });
    EXPECT_FALSE(e.engine->isSoundUnavailable());
    e.compare()->setSoundUnavailable(true);
    EXPECT_TRUE(e.engine->isSoundUnavailable());
    e.engine->setAudioSettings({false, false, 1.0, false});
    EXPECT_FALSE(e.engine->isSoundUnavailable());
    e.engine->setAudioSettings({true, true, 1.0, false});
    EXPECT_TRUE(e.engine->isSoundUnavailable());
    e.compare()->setSoundUnavailable(false);
    EXPECT_FALSE(e.engine->isSoundUnavailable());
    e.active().setSoundUnavailable(true);
    EXPECT_TRUE(e.engine->isSoundUnavailable());
    e.active().setSoundUnavailable(false);
    EXPECT_EQ(said, (std::vector<bool>{true, false, true, false, true, false}));
}

// The standby lane's movie has sound half a second before its picture. Only while it stands
// ready and the audio settings let sound through does the engine offer it ahead; played ahead,
// that lane sounds from before its item's start on the anchor while the active lane stays silent.
// Handed over by activation, it goes on as it plays (no new rate, no seek), and a play start from
// the same anchor leaves it alone while a compare lane armed for the item joins it.
TEST(VideoPlayerEngine, TheStandbyLanePlaysAheadAndIsHandedOverPlaying) {
    Engine e;
    e.engine->activate(e.slotA, e.pathA, FrameRate::fps25());
    Engine::ready(e.active());
    e.engine->prepareStandby(e.slotB, e.pathB, MediaTime::zero(), FrameRate::fps25());
    const MediaTime soundStart(-1, 2);
    e.standby()->setSoundStart(soundStart);
    EXPECT_EQ(e.engine->soundAheadOf(e.slotB), std::nullopt) << "not ready yet";
    Engine::ready(*e.standby());
    EXPECT_EQ(e.engine->soundAheadOf(e.slotB), std::nullopt) << "sound not enabled";
    e.engine->setAudioSettings({true, true, 1.0, false});
    EXPECT_EQ(e.engine->soundAheadOf(e.slotB), std::nullopt) << "muted";
    e.engine->setAudioSettings({true, false, 0.0, false});
    EXPECT_EQ(e.engine->soundAheadOf(e.slotB), std::nullopt) << "volume 0";
    e.engine->setAudioSettings({true, false, 1.0, false});
    EXPECT_EQ(e.engine->soundAheadOf(QUuid::createUuid()), std::nullopt) << "another item";
    EXPECT_EQ(e.engine->soundAheadOf(e.slotB), soundStart);
    e.standby()->setSoundStart(MediaTime::zero());
    EXPECT_EQ(e.engine->soundAheadOf(e.slotB), std::nullopt) << "sound from the picture on";
    e.standby()->setSoundStart(soundStart);
    e.engine->silenceActive();
    e.settle();

    FakeMoviePlayer* ahead = e.standby();
    FakeMoviePlayer* gap = &e.active();
    const MediaTime anchor(-37, 25);
    const uint64_t anchorHost = e.now;
    e.engine->playAhead(e.slotB, anchor, anchorHost);
    EXPECT_EQ(ahead->calls().filter("setRate"),
              QStringList{"setRate 1 -37/25 " + QString::number(anchorHost)});
    EXPECT_FALSE(ahead->isMuted());
    EXPECT_TRUE(ahead->isTrackEnabled(1));
    EXPECT_TRUE(gap->isMuted());
    EXPECT_EQ(gap->rate(), 0.0);
    EXPECT_EQ(e.engineLog(),
              QStringList{"lane plays ahead lane=standby id=" + idText(e.slotB) +
                          " anchor_item=-37/25 anchor_host_ns=" + QString::number(anchorHost)});
    EXPECT_EQ(e.engine->laneAhead(), e.engine->standbyLane());
    // The active lane's published state is still the silent one of the gap.
    EXPECT_TRUE(e.engine->isAudioOutputMuted());

    e.settle();
    e.now += 1480 * ms;
    EXPECT_TRUE(e.engine->activate(e.slotB, e.pathB, FrameRate::fps25()));
    EXPECT_EQ(&e.active(), ahead);
    EXPECT_EQ(e.engine->laneAhead(), nullptr);
    EXPECT_TRUE(e.engine->isPlayingFrom(anchor, anchorHost));
    EXPECT_EQ(ahead->rate(), 1.0);
    EXPECT_FALSE(ahead->isMuted());
    EXPECT_FALSE(e.engine->isAudioOutputMuted());
    EXPECT_EQ(ahead->currentTime(), MediaTime::zero());

    e.engine->armCompare(e.versionA2, e.pathA2, e.slotB, e.versionA1, ahead->currentTime());
    Engine::ready(*e.compare());
    e.settle();
    e.engine->startPlayback(anchor, anchorHost);
    EXPECT_TRUE(ahead->calls().filter(QRegularExpression("setRate|seek|pause")).isEmpty())
        << ahead->calls().join(", ").toStdString();
    EXPECT_EQ(e.compare()->calls().filter("setRate"),
              QStringList{"setRate 1 -37/25 " + QString::number(anchorHost)});
    EXPECT_TRUE(e.compare()->isMuted());
}

// The DAW stands in the gap before B with B still in the active lane (it left B for the gap): that
// lane plays B's sound ahead, and B's activation at the cut goes on with it as it plays.
TEST(VideoPlayerEngine, TheActiveLaneHoldingTheNextItemPlaysAheadAndGoesOnAtTheCut) {
    Engine e;
    e.engine->setAudioSettings({true, false, 1.0, false});
    e.engine->activate(e.slotB, e.pathB, FrameRate::fps25());
    Engine::ready(e.active());
    e.engine->prepareStandby(e.slotB, e.pathB, MediaTime::zero(), FrameRate::fps25());
    ASSERT_EQ(e.engine->standbyLane(), nullptr);
    e.engine->silenceActive();
    FakeMoviePlayer* ahead = &e.active();
    EXPECT_EQ(e.engine->soundAheadOf(e.slotB), std::nullopt) << "sound from the picture on";
    ahead->setSoundStart(MediaTime(-1, 2));
    EXPECT_EQ(e.engine->soundAheadOf(e.slotB), MediaTime(-1, 2));
    e.settle();

    const MediaTime anchor(-37, 25);
    const uint64_t anchorHost = e.now;
    e.engine->playAhead(e.slotB, anchor, anchorHost);
    EXPECT_EQ(ahead->calls().filter("setRate"),
              QStringList{"setRate 1 -37/25 " + QString::number(anchorHost)});
    EXPECT_FALSE(ahead->isMuted());
    EXPECT_TRUE(ahead->isTrackEnabled(1));
    EXPECT_FALSE(e.engine->isAudioOutputMuted());
    EXPECT_EQ(e.engine->laneAhead(), &e.engine->activeLane());
    EXPECT_EQ(e.engineLog(),
              QStringList{"lane plays ahead lane=active id=" + idText(e.slotB) +
                          " anchor_item=-37/25 anchor_host_ns=" + QString::number(anchorHost)});

    // Every position in the gap silences the active lane, but not the sound it plays ahead.
    e.now += 40 * ms;
    e.engine->silenceActive();
    EXPECT_EQ(ahead->rate(), 1.0);
    EXPECT_FALSE(ahead->isMuted());

    e.settle();
    e.now += 1440 * ms;
    EXPECT_TRUE(e.engine->activate(e.slotB, e.pathB, FrameRate::fps25()));
    EXPECT_EQ(&e.active(), ahead);
    EXPECT_EQ(e.engine->laneAhead(), nullptr);
    EXPECT_TRUE(e.engine->isPlayingFrom(anchor, anchorHost));
    e.engine->startPlayback(anchor, anchorHost);
    EXPECT_TRUE(ahead->calls().filter(QRegularExpression("setRate|seek|pause")).isEmpty())
        << ahead->calls().join(", ").toStdString();
    EXPECT_FALSE(e.engine->isAudioOutputMuted());
    EXPECT_TRUE(e.linesStartingWith({"lane ahead"}).isEmpty());
}

// Whatever else is asked of the active lane, or of the lane that plays ahead, stops it first, so
// that two movies are never heard at once: it falls silent and stands at its item's start again.
// The standby lane and the active lane (holding the next item while the DAW stands outside the
// pictures) alike.
TEST(VideoPlayerEngine, AnythingElseAskedStopsTheLanePlayingAhead) {
    struct Case {
        const char* name;
        std::function<void(Engine&)> ask;
        bool stopsTheStandbyLane;
        bool stopsTheActiveLane;
    };
    const Case cases[] = {
        {"stopped", [](Engine& e) { e.engine->stopPlayingAhead(); }, true, true},
        {"A activated", [](Engine& e) { e.engine->activate(e.slotA, e.pathA, FrameRate::fps25()); },
         true, true},
        {"another item activated",
         [](Engine& e) {
             e.engine->activate(QUuid::createUuid(), QStringLiteral("/movies/c.mov"),
                                FrameRate::fps25());
         },
         true, true},
        {"a seek", [](Engine& e) { e.engine->seekExactly(frameTime(3), 3, true); }, true, true},
        {"an anchor seek",
         [](Engine& e) {
             e.engine->seekForPlaybackAnchor(frameTime(3), 3, [](bool, double, MediaTime) {});
         },
         true, true},
        {"a play start", [](Engine& e) { e.engine->startPlayback(frameTime(3), e.now); }, true,
         true},
        {"a pause", [](Engine& e) { e.engine->pauseAndCancelPendingSeeks("stop"); }, true, true},
        {"another standby item",
         [](Engine& e) {
             e.engine->prepareStandby(QUuid::createUuid(), QStringLiteral("/movies/c.mov"),
                                      MediaTime::zero(), FrameRate::fps25());
         },
         true, false},
        {"a position in the gap", [](Engine& e) { e.engine->silenceActive(); }, false, false},
    };
    for (const bool activeLane : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(activeLane ? "active lane, " : "standby lane, ") + c.name);
            Engine e;
            e.engine->setAudioSettings({true, false, 1.0, false});
            if (activeLane) {
                e.engine->activate(e.slotB, e.pathB, FrameRate::fps25());
                Engine::ready(e.active());
                e.engine->silenceActive();
                e.settle();
            } else {
                e.activeAndStandby();
            }
            const VideoPlayerLane* lane =
                activeLane ? &e.engine->activeLane() : e.engine->standbyLane();
            FakeMoviePlayer* ahead = activeLane ? &e.active() : e.standby();
            e.engine->playAhead(e.slotB, MediaTime(-1, 1), e.now);
            ASSERT_EQ(ahead->rate(), 1.0);
            e.settle();
            c.ask(e);
            if (!(activeLane ? c.stopsTheActiveLane : c.stopsTheStandbyLane)) {
                EXPECT_EQ(ahead->rate(), 1.0);
                EXPECT_FALSE(ahead->isMuted());
                EXPECT_EQ(e.engine->laneAhead(), lane);
                EXPECT_TRUE(e.linesStartingWith({"lane ahead"}).isEmpty());
                continue;
            }
            if (activeLane && QString(c.name) == "a play start") {
                // The active lane then plays B from the place asked for.
                EXPECT_EQ(ahead->calls().filter("setRate"),
                          QStringList{"setRate 1 3/25 " + QString::number(e.now)});
            } else {
                EXPECT_EQ(ahead->rate(), 0.0);
                EXPECT_TRUE(ahead->isMuted());
            }
            EXPECT_EQ(e.engine->laneAhead(), nullptr);
            if (ahead->hasItem() && ahead->path() == e.pathB) {
                EXPECT_EQ(ahead->calls().filter("seek ").value(0), "seek 0/1");
            }
            EXPECT_EQ(e.linesStartingWith({"lane ahead"}),
                      QStringList{activeLane ? "lane ahead stopped lane=active"
                                             : "lane ahead stopped lane=standby"});
        }
    }
}

TEST(VideoPlayerEngine, ActivatingAnotherSlotReleasesTheCompareLaneFirst) {
    Engine e;
    e.activeAndCompare();
    const uint64_t generation = e.engine->surfaceGeneration();
    EXPECT_FALSE(e.engine->activate(e.slotB, e.pathB, FrameRate::fps25()));
    EXPECT_FALSE(e.compare());
    EXPECT_EQ(e.engineLog().first(), "compare released");
    EXPECT_EQ(e.engine->surfaceGeneration(), generation + 1);
}

TEST(VideoPlayerEngine, UnloadEmptiesAllLanesAndResetsThePublishedState) {
    Engine e;
    e.engine->setAudioSettings({true, false, 1.0, false});
    e.activeAndStandby();
    e.engine->armCompare(e.versionA2, e.pathA2, e.slotA, e.versionA1, frameTime(0));
    Engine::ready(*e.compare());
    e.engine->startPlayback(frameTime(0), e.now);
    e.engine->seekExactly(frameTime(5), 5, false);
    ASSERT_TRUE(e.active().finishPendingSeek(true));
    e.engine->startPlayback(frameTime(5), e.now);
    EXPECT_FALSE(e.engine->isAudioOutputMuted());
    EXPECT_EQ(e.engine->audioTrackCount(), 1);
    e.settle();
    const uint64_t generation = e.engine->surfaceGeneration();

    e.engine->unload();
    EXPECT_EQ(e.log.filter(QRegularExpression("released")),
              (QStringList{"compare released", "standby released"}));
    EXPECT_FALSE(e.compare());
    EXPECT_FALSE(e.standby());
    EXPECT_FALSE(e.active().hasItem());
    EXPECT_FALSE(e.engine->lastCompletedFrame());
    EXPECT_FALSE(e.engine->seekLatencyMilliseconds());
    EXPECT_EQ(e.engine->audioTrackCount(), 0);
    EXPECT_FALSE(e.engine->areAudioTracksEnabled());
    EXPECT_TRUE(e.engine->isAudioOutputMuted());
    EXPECT_EQ(e.engine->surfaceGeneration(), generation + 2);
}

TEST(VideoPlayerEngine, SettingsReachTheLanesAndAreLogged) {
    Engine e;
    e.activeAndStandby();
    e.engine->setAudioSettings({true, true, 0.456, true});
    EXPECT_EQ(e.engineLog().last(), "video audio enabled=true mute=true volume=0.46 scrub=true");
    EXPECT_EQ(e.engine->standbyLane()->audioSettings(),
              (VideoAudioSettings{true, true, 0.456, true}));
    EXPECT_EQ(e.engine->activeLane().audioSettings(),
              (VideoAudioSettings{true, true, 0.456, true}));

    e.engine->seekExactly(frameTime(8), 8, false);
    ASSERT_TRUE(e.active().finishPendingSeek(true));
    e.settle();
    e.engine->setPictureAdjustments({0.1, 1.25, 0.0});
    EXPECT_EQ(e.engineLog().last(),
              "picture controls brightness=0.100 contrast=1.250 saturation=0.000 "
              "pipeline=picture-filter");
    // Only the active lane draws its paused frame again.
    EXPECT_EQ(e.active().calls(), (QStringList{"setFrameFilter on", "seek 8/25"}));
    EXPECT_EQ(e.standby()->calls(), QStringList{"setFrameFilter on"});

    e.engine->setPictureAdjustments(PictureAdjustments::standard());
    EXPECT_EQ(e.engineLog().last(),
              "picture controls brightness=0.000 contrast=1.000 saturation=1.000 "
              "pipeline=direct");
    EXPECT_FALSE(e.active().hasFrameFilter());
    EXPECT_FALSE(e.standby()->hasFrameFilter());
}

TEST(VideoPlayerEngine, NewLanesTakeTheEnginesSettingsAndLog) {
    Engine e;
    e.engine->setAudioSettings({true, false, 0.5, false});
    e.engine->setPictureAdjustments({0.0, 0.5, 1.0});
    e.engine->activate(e.slotA, e.pathA, FrameRate::fps25());
    Engine::ready(e.active());
    e.engine->prepareStandby(e.slotB, e.pathB, MediaTime::zero(), FrameRate::fps25());
    e.engine->armCompare(e.versionA2, e.pathA2, e.slotA, e.versionA1, MediaTime::zero());
    EXPECT_EQ(e.engine->standbyLane()->audioSettings(),
              (VideoAudioSettings{true, false, 0.5, false}));
    EXPECT_EQ(e.engine->compareLane()->audioSettings(), VideoAudioSettings::standard());
    EXPECT_TRUE(e.standby()->hasFrameFilter());
    EXPECT_TRUE(e.compare()->hasFrameFilter());
    EXPECT_TRUE(e.log.contains("media loaded path=/movies/b.mov"));
    EXPECT_TRUE(e.log.contains("media loaded path=/movies/a-v2.mov"));
}

TEST(VideoPlayerEngine, TheAnchorCompletionRunsAtOnceOnAnEmptyActiveLane) {
    Engine e;
    e.engine->setBoundaryStatus(QStringLiteral("After video end"));
    std::optional<bool> finished;
    MediaTime landed = MediaTime::zero();
    e.engine->seekForPlaybackAnchor(frameTime(3), 3, [&](bool f, double, MediaTime t) {
        finished = f;
        landed = t;
    });
    EXPECT_EQ(finished, false);
    EXPECT_FALSE(landed.isValid());
    EXPECT_FALSE(e.engine->boundaryStatus());
}

TEST(VideoPlayerEngine, PublishedPropertiesSignalOnlyChanges) {
    Engine e;
    int boundaryChanges = 0;
    int mutedChanges = 0;
    QObject::connect(e.engine.get(), &VideoPlayerEngine::boundaryStatusChanged,
                     [&] { ++boundaryChanges; });
    QObject::connect(e.engine.get(), &VideoPlayerEngine::isAudioOutputMutedChanged,
                     [&] { ++mutedChanges; });
    e.engine->setBoundaryStatus(QStringLiteral("Before video start"));
    e.engine->setBoundaryStatus(QStringLiteral("Before video start"));
    e.engine->setBoundaryStatus(std::nullopt);
    EXPECT_EQ(boundaryChanges, 2);
    e.engine->setAudioSettings({true, false, 1.0, false});
    e.engine->setAudioSettings({true, false, 0.5, false});
    EXPECT_EQ(mutedChanges, 0) << "still muted while nothing plays";
}

// --- with the sync controller and real movie players ------------------------------------

namespace {

// Three movies of 125 frames at 25 fps back to back from 01:00:00:00:
//   A (H.264 .mov) [hour, hour+125)  B (ProRes) [hour+125, hour+250)  C (H.264 .mp4) [hour+250,
//   hour+375)
// driven by a DAW that sends one position per frame, on the real host clock or on one the test
// moves (the engine hands it to its real movie players).
struct SyncedEngine {
    explicit SyncedEngine(HostClock::NowFunction clock = HostClock::system())
        : hour(3600 * 25)
        , now(std::move(clock))
        , engine({}, now)
        , controller(engine, visual, PlaybackSyncConfiguration::conservativeInitial()) {
        const FrameRate rate = FrameRate::fps25();
        timeline = std::make_unique<ResolvedTimeline>(
            rate,
            std::vector<TimelinePlacement>{{a, 0, hour, 125, rate},
                                           {b, 1, hour + 125, 125, rate},
                                           {c, 2, hour + 250, 125, rate}},
            QHash<QUuid, TimelineItemDiagnostics>{});
        paths = {{a, TestMovies::path(TestMovies::Kind::h264Mov25)},
                 {b, TestMovies::path(TestMovies::Kind::proResMov25)},
                 {c, TestMovies::path(TestMovies::Kind::h264Mp4_25)}};
        const auto sink = [this](const QString& line) { log << line; };
        engine.setDiagnosticLog(sink);
        controller.setDiagnosticLog(sink);
        controller.configure(*timeline, paths);
    }

    void send(int64_t frame, uint64_t host) {
        controller.handle(
            {SMPTETimecode::fromAbsoluteFrames(frame, FrameRate::fps25()).value(), host});
    }

    // The frame index the active player shows at a host time (now by default), read from the
    // picture's bar code.
    std::optional<int64_t> frameShown(std::optional<uint64_t> host = std::nullopt) {
        auto frame = engine.player().frameAtHostTime(host.value_or(now()));
        return frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
    }

    // The item and local frame the DAW's timeline frame falls in.
    QUuid itemAt(int64_t timelineFrame) const {
        return timelineFrame < hour + 125 ? a : (timelineFrame < hour + 250 ? b : c);
    }
    int64_t localFrameOf(int64_t timelineFrame) const { return (timelineFrame - hour) % 125; }

    // Positions the DAW at a timeline frame and waits until the picture landed there.
    void positionAndLand(int64_t frame, int64_t localFrame) {
        send(frame, now());
        ASSERT_TRUE(waitUntil([&] {
            return engine.lastCompletedFrame() == localFrame &&
                   !engine.activeLane().isSeekInFlight();
        })) << "frame "
            << frame;
        EXPECT_EQ(frameShown(), localFrame) << "frame " << frame;
    }

    QStringList linesContaining(const QString& text) const { return log.filter(text); }

    const int64_t hour;
    HostClock::NowFunction now;
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    QUuid c = QUuid::createUuid();
    std::unique_ptr<ResolvedTimeline> timeline;
    QHash<QUuid, QString> paths;
    VideoPlayerEngine engine;
    VisualTimelinePositionProvider visual;
    PlaybackSyncController controller;
    QStringList log;
};

// "p95_abs=0.013fr" → 0.013.
std::optional<double> fieldValue(const QString& line, const QString& key) {
    const QRegularExpression pattern(QStringLiteral("(?:^| )") + key +
                                     QStringLiteral("=(-?[0-9.]+)"));
    const auto match = pattern.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toDouble();
}

} // namespace

// Positions, a ten-second roll across both boundaries and the stop on the real clock, as a
// user sees them: the frame mapping itself is proven frame for frame on a clock the test moves
// (below); here what is shown must never be ahead of the DAW, unreadable or from another item,
// and lateness stays within a budget.
TEST(VideoPlayerEngineWithSyncControllerOnTheRealClock,
     FollowsADawThroughPositionsARollAcrossItemsAndAStop) {
    SyncedEngine s;
    const QString idA = idText(s.a), idB = idText(s.b), idC = idText(s.c);

    // Positions: into A (loaded), into B (pre-rolled), back into A (loaded again, since the
    // standby lane holds C by then).
    s.positionAndLand(s.hour + 60, 60);
    ASSERT_TRUE(waitUntil([&] { return s.engine.standbyLane() != nullptr; }));
    s.positionAndLand(s.hour + 200, 75);
    s.positionAndLand(s.hour + 30, 30);
    s.positionAndLand(s.hour + 100, 100);
    EXPECT_EQ(s.linesContaining("timeline item activated"),
              (QStringList{"timeline item activated id=" + idA + " source=load",
                           "timeline item activated id=" + idB + " source=standby",
                           "timeline item activated id=" + idA + " source=load"}));
    for (int64_t frame : {60, 75, 30, 100}) {
        EXPECT_EQ(s.log
                      .filter(QRegularExpression(QStringLiteral("^seek completion frame=%1 "
                                                                "finished=true")
                                                     .arg(frame)))
                      .size(),
                  1)
            << frame;
    }
    // B is pre-rolled again for the roll.
    ASSERT_TRUE(waitUntil([&] {
        return s.engine.standbyLane() && s.engine.standbyLane()->itemID() == s.b &&
               s.engine.standbyPlayer()->status() == MoviePlayer::Status::readyToPlay;
    }));

    // The roll: ten seconds from hour + 101 to hour + 350, one position per 40 ms, with the
    // 50 ms signal tick. While the picture plays, the frame shown is compared with the
    // frame the DAW's clock stands at, away from frame edges.
    constexpr uint64_t period = 40 * ms;
    const int64_t first = s.hour + 101;
    const int64_t frames = 250;
    const uint64_t start = HostClock::nowNanoseconds() + 100 * ms;
    uint64_t nextTick = start;
    int64_t sent = 0;
    int samples = 0, exact = 0, oneLate = 0, moreLate = 0, wrong = 0, heldUp = 0;
    int64_t worstLateness = 0;
    const uint64_t end = start + static_cast<uint64_t>(frames) * period + 400 * ms;
    MachineStallWatch stallWatch;
    while (HostClock::nowNanoseconds() < end) {
        const uint64_t now = HostClock::nowNanoseconds();
        // After a stall of this thread every position that came due is handed over, in
        // order, before the tick: MIDI packets wait in the event queue the same way, and a
        // tick that saw none of them would take the stall for the DAW stopping.
        while (sent < frames && now >= start + static_cast<uint64_t>(sent) * period) {
            const uint64_t host = start + static_cast<uint64_t>(sent) * period;
            s.send(first + sent, host);
            ++sent;
        }
        if (now >= nextTick) {
            s.controller.tick(now);
            nextTick += 50 * ms;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const uint64_t sampleHost = HostClock::nowNanoseconds();
        const uint64_t intoFrame = (sampleHost - start) % period;
        const int64_t dawFrame = first + static_cast<int64_t>((sampleHost - start) / period);
        if (sent > 0 && sent < frames && sampleHost >= start && intoFrame > 4 * ms &&
            intoFrame < period - 4 * ms &&
            s.controller.phase() == PlaybackSyncController::Phase::playing &&
            s.engine.activeLane().itemID() == s.itemAt(dawFrame)) {
            const auto shown = s.frameShown(sampleHost);
            // The decode thread moves the picture on by its own reading of the clock: a
            // sample whose reading was held up (this thread descheduled under load) may see a
            // frame that is right for the present but ahead of the stale sample time.
            if (HostClock::nowNanoseconds() - sampleHost > 1 * ms) {
                ++heldUp;
                QThread::usleep(500);
                continue;
            }
            const int64_t expected = s.localFrameOf(dawFrame);
            ++samples;
            // Ahead, unreadable, or a frame of another item (far from the expected index).
            if (!shown || *shown > expected || expected - *shown > 25) {
                ++wrong;
            } else {
                const int64_t lateness = expected - *shown;
                worstLateness = std::max(worstLateness, lateness);
                (lateness == 0 ? exact : (lateness == 1 ? oneLate : moreLate)) += 1;
            }
        }
        QThread::usleep(500);
    }
    const std::chrono::milliseconds longestStall = stallWatch.stop();

    EXPECT_EQ(s.linesContaining("timeline item activated").mid(3),
              (QStringList{"timeline item activated id=" + idB + " source=standby",
                           "timeline item activated id=" + idC + " source=standby"}));
    const QStringList summaries = s.linesContaining("playback summary");
    ASSERT_EQ(summaries.size(), 1) << summaries.join('\n').toStdString();
    EXPECT_TRUE(summaries[0].startsWith("playback summary reason=stop "))
        << summaries[0].toStdString();
    EXPECT_GE(fieldValue(summaries[0], QStringLiteral("samples")).value_or(0), 200.0);
    // Measured drift includes how late this thread handles each position, which a loaded
    // machine stretches: a budget here, while the clock the test moves (below) must show none.
    const auto p95 = fieldValue(summaries[0], QStringLiteral("p95_abs"));
    ASSERT_TRUE(p95);
    // A stall of the whole machine (a virtual machine held back by its host) of a frame or more
    // makes every position it spans late by as much, whatever the engine does: the budget is
    // judged on a roll the machine ran through steadily.
    if (longestStall < std::chrono::milliseconds(40)) {
        EXPECT_LE(*p95, 1.0) << summaries[0].toStdString();
    } else {
        std::cout << "drift budget not judged: the machine stalled for " << longestStall.count()
                  << " ms\n";
    }
    EXPECT_LE(fieldValue(summaries[0], QStringLiteral("hard_resyncs")).value_or(99), 1.0)
        << s.linesContaining("hard resync").join('\n').toStdString();

    // A late picture is the newest decoded frame while decoding catches up, never a wrong
    // one. The budget: most pictures exact, few more than a frame late.
    std::cout << "playback samples=" << samples << " exact=" << exact << " one_late=" << oneLate
              << " more_late=" << moreLate << " worst_lateness=" << worstLateness
              << " wrong=" << wrong << " held_up=" << heldUp << "\n"
              << summaries[0].toStdString() << "\n";
    EXPECT_GT(samples, 500);
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(exact, samples / 2);
    EXPECT_LE(moreLate, samples / 10);

    // The stop: the picture settles exactly on the DAW's last frame, C's frame 100.
    ASSERT_TRUE(waitUntil([&] {
        return s.engine.lastCompletedFrame() == 100 && !s.engine.activeLane().isSeekInFlight();
    }));
    EXPECT_EQ(s.engine.player().rate(), 0.0);
    EXPECT_EQ(s.frameShown(), 100);
    EXPECT_EQ(s.controller.phase(), PlaybackSyncController::Phase::idle);
}

// The DAW's packet for `dawFrame` at `host` on the clock the test moves, after `sent` (what the
// test looks at as the packet lands), and the controller's 50 ms tick when it is due; the clock
// then stops in the middle of the frame until detection and anchoring finish.
template <class Synced>
bool packetOnTheTestsClock(Synced& s, std::atomic<uint64_t>& clock, int64_t dawFrame, uint64_t host,
                           uint64_t& nextTick, const std::function<void()>& sent = {}) {
    constexpr uint64_t period = 40 * ms;
    clock = host;
    s.send(dawFrame, host);
    if (sent) {
        sent();
    }
    if (host >= nextTick) {
        s.controller.tick(host);
        nextTick += 50 * ms;
    }
    clock = host + period / 2;
    return waitUntil([&] {
        const auto phase = s.controller.phase();
        return phase != PlaybackSyncController::Phase::anchoring &&
               phase != PlaybackSyncController::Phase::resyncing &&
               !s.engine.activeLane().isSeekInFlight();
    });
}

// The same DAW on a clock the test moves. At every packet the clock stops in the middle of
// the DAW's frame until the picture is ready, so no load can disturb what is checked: from
// the play start on the anchoring packet's host time, across both hand-overs to the pre-rolled
// item, every frame shown is exactly the DAW's, and the stop settles on its last frame.
TEST(VideoPlayerEngineWithSyncController, OnAClockTheTestMovesEveryFrameOfARollIsTheDawsFrame) {
    std::atomic<uint64_t> clock{1'000'000'000'000};
    SyncedEngine s([&] { return clock.load(); });
    s.positionAndLand(s.hour + 100, 100);
    ASSERT_TRUE(waitUntil([&] {
        return s.engine.standbyLane() && s.engine.standbyLane()->itemID() == s.b &&
               s.engine.standbyPlayer()->status() == MoviePlayer::Status::readyToPlay;
    }));

    constexpr uint64_t period = 40 * ms;
    const int64_t first = s.hour + 101;
    const int64_t frames = 250;
    const uint64_t start = clock.load() + 100 * ms;
    uint64_t nextTick = start;
    int64_t checked = 0;
    for (int64_t k = 0; k < frames; ++k) {
        const int64_t dawFrame = first + k;
        const uint64_t host = start + static_cast<uint64_t>(k) * period;
        ASSERT_TRUE(packetOnTheTestsClock(s, clock, dawFrame, host, nextTick))
            << "frame " << dawFrame;
        if (s.controller.phase() != PlaybackSyncController::Phase::playing) {
            continue;
        }
        ASSERT_EQ(s.engine.activeLane().itemID(), s.itemAt(dawFrame)) << "frame " << dawFrame;
        const int64_t expected = s.localFrameOf(dawFrame);
        ASSERT_TRUE(waitUntil([&] { return s.frameShown() == expected; }))
            << "frame " << dawFrame << " shows " << s.frameShown().value_or(-1) << " instead of "
            << expected;
        ++checked;
        // As on the real clock, the frame of the DAW's next packet is decoded ahead before the
        // packet comes: drift is measured from the picture the player shows at that instant.
        const uint64_t nextHost = host + period;
        ASSERT_TRUE(waitUntil([&] {
            return s.engine.player().pictureTimeAtHostTime(nextHost) ==
                   s.engine.player().timeAtHostTime(nextHost);
        })) << "frame "
            << dawFrame + 1 << " not decoded ahead";
    }
    // Playing from the fifth packet on, through both boundaries.
    EXPECT_GE(checked, frames - 10);
    EXPECT_EQ(s.linesContaining("timeline item activated").mid(1),
              (QStringList{"timeline item activated id=" + idText(s.b) + " source=standby",
                           "timeline item activated id=" + idText(s.c) + " source=standby"}));

    // The DAW stops after C's frame 100: the controller notices on its tick.
    const uint64_t lastHost = start + static_cast<uint64_t>(frames - 1) * period;
    for (uint64_t t = lastHost + 50 * ms; t <= lastHost + 400 * ms; t += 50 * ms) {
        clock = t;
        s.controller.tick(t);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] {
        return s.engine.lastCompletedFrame() == 100 && !s.engine.activeLane().isSeekInFlight();
    }));
    EXPECT_EQ(s.frameShown(), 100);
    EXPECT_EQ(s.controller.phase(), PlaybackSyncController::Phase::idle);
    const QStringList summaries = s.linesContaining("playback summary");
    ASSERT_EQ(summaries.size(), 1) << summaries.join('\n').toStdString();
    EXPECT_TRUE(summaries[0].startsWith("playback summary reason=stop "))
        << summaries[0].toStdString();
    EXPECT_EQ(fieldValue(summaries[0], QStringLiteral("hard_resyncs")), 0.0);
    EXPECT_EQ(fieldValue(summaries[0], QStringLiteral("maximum_abs")), 0.0)
        << summaries[0].toStdString();
    EXPECT_TRUE(s.linesContaining("hard resync").isEmpty());
}

// A DAW parked on every frame of a movie whose 90 kHz track clock rounds the frames' starts, half
// of them up (23.976 and 59.94 fps): each locate carries the DAW's frame from the timecode through
// the sync controller to the real player, which shows that frame. The locates jump about as a
// user's do, so that the DAW never seems to roll.
TEST(VideoPlayerEngineWithSyncController,
     ParkedOnEveryFrameOfAMovieWhoseClockRoundsShowsThatFrame) {
    for (const auto& [kind, rate] :
         {std::pair{TestMovies::Kind::h264Mov23_976At90kHz, FrameRate::fps23_976()},
          std::pair{TestMovies::Kind::h264Mp4_59_94At90kHz, FrameRate::fps59_94()}}) {
        SCOPED_TRACE(TestMovies::testName(kind));
        const int64_t frames = TestMovies::description(kind).frameCount;
        const int64_t hour = 3600 * int64_t{rate.timecodeBase};
        const QUuid item = QUuid::createUuid();
        VideoPlayerEngine engine({}, HostClock::system());
        VisualTimelinePositionProvider visual;
        PlaybackSyncController controller(engine, visual,
                                          PlaybackSyncConfiguration::conservativeInitial());
        controller.configure(ResolvedTimeline(rate, {{item, 0, hour, frames, rate}},
                                              QHash<QUuid, TimelineItemDiagnostics>{}),
                             {{item, TestMovies::path(kind)}});
        int wrong = 0;
        for (int64_t k = 0; k < frames && wrong < 5; ++k) {
            const int64_t frame = k * 37 % frames;
            controller.handle({SMPTETimecode::fromAbsoluteFrames(hour + frame, rate).value(),
                               HostClock::nowNanoseconds()});
            ASSERT_TRUE(waitUntil([&] {
                return engine.lastCompletedFrame() == frame &&
                       !engine.activeLane().isSeekInFlight();
            })) << "frame "
                << frame;
            const auto picture = engine.player().frameAtHostTime(HostClock::nowNanoseconds());
            const std::optional<int64_t> shown =
                picture ? TestMovies::frameIndexInPicture(picture->image) : std::nullopt;
            if (shown != frame) {
                ADD_FAILURE() << "parked on frame " << frame << ", shows " << shown.value_or(-1);
                ++wrong;
            }
        }
    }
}

namespace {

// Parks the sync controller of a real engine on each timeline frame of `parks`, on a timeline of
// `rate` holding one slot from 01:00:00:00 with the movie at `path` of `movieRate` over `span`
// frames; the bar code shown after each park goes to `judge`, which says whether it was right.
// Returns how many parks were judged wrong.
//
// The DAW stands a second on each park, whatever time the landings take: parks on neighbouring
// frames that came as fast as a roll's (a landing or two of 23 to 76 ms on a busy machine) would be
// a roll to the sync controller, which would start playing and correct the picture only once its
// tick saw the DAW stop.
int parksShownWrong(const QString& path, const FrameRate& rate, const FrameRate& movieRate,
                    int64_t span, const std::vector<int64_t>& parks,
                    const std::function<bool(int64_t park, std::optional<int64_t> shown)>& judge) {
    const int64_t hour = 3600 * int64_t{rate.timecodeBase};
    const QUuid item = QUuid::createUuid();
    VideoPlayerEngine engine({}, HostClock::system());
    VisualTimelinePositionProvider visual;
    PlaybackSyncController controller(engine, visual,
                                      PlaybackSyncConfiguration::conservativeInitial());
    controller.configure(ResolvedTimeline(rate, {{item, 0, hour, span, movieRate}},
                                          QHash<QUuid, TimelineItemDiagnostics>{}),
                         {{item, path}});
    const ResolvedTimeline timeline(rate, {{item, 0, hour, span, movieRate}},
                                    QHash<QUuid, TimelineItemDiagnostics>{});
    int wrong = 0;
    uint64_t dawHostTime = HostClock::nowNanoseconds();
    for (const int64_t park : parks) {
        dawHostTime += 1'000'000'000;
        controller.handle(
            {SMPTETimecode::fromAbsoluteFrames(hour + park, rate).value(), dawHostTime});
        const int64_t localFrame = timeline.resolve(hour + park).localFrame;
        if (!waitUntil([&] {
                return engine.lastCompletedFrame() == localFrame &&
                       !engine.activeLane().isSeekInFlight();
            })) {
            ADD_FAILURE() << "the park on " << park << " did not land";
            return static_cast<int>(parks.size());
        }
        const auto picture = engine.player().frameAtHostTime(HostClock::nowNanoseconds());
        if (!judge(park,
                   picture ? TestMovies::frameIndexInPicture(picture->image) : std::nullopt)) {
            ++wrong;
        }
    }
    return wrong;
}

} // namespace

// Parked on every frame of ordinary variants of a movie whose 90 kHz clock rounds its frames'
// starts (one frame dropped, written in fragments, the head cut by a stream copy inside a group
// of pictures, the edit's end trimmed by two frames, a broadcast segment cut from a frame whose
// start was rounded down), the DAW's frame N shows the movie's frame N counted from its first
// frame shown (the one before, where frame N was never recorded).
TEST(VideoPlayerEngineWithSyncController,
     ParkedOnEveryFrameOfAVariantOfAMovieWhoseClockRoundsShowsThatFrame) {
    QTemporaryDir folder;
    const struct {
        TestMovies::Kind kind;
        bool tailTrimmed;
    } variants[] = {{TestMovies::Kind::droppedFrameMov23_976At90kHz, false},
                    {TestMovies::Kind::droppedFrameMp4_59_94At90kHz, false},
                    {TestMovies::Kind::fragmentedMp4_23_976At90kHz, false},
                    {TestMovies::Kind::fragmentedMov59_94At90kHz, false},
                    {TestMovies::Kind::headCutMov23_976At90kHz, false},
                    {TestMovies::Kind::h264Mov23_976At90kHz, true},
                    {TestMovies::Kind::broadcastCutMp4_23_976At90kHz, false}};
    for (const auto& v : variants) {
        const std::string name =
            TestMovies::testName(v.kind) + (v.tailTrimmed ? " tail trimmed" : "");
        SCOPED_TRACE(name);
        const auto d = TestMovies::description(v.kind);
        const FrameRate rate =
            d.rateNumerator == 60000 ? FrameRate::fps59_94() : FrameRate::fps23_976();
        QString path = TestMovies::path(v.kind);
        if (v.tailTrimmed) {
            path = folder.filePath(QStringLiteral("tail-trimmed.mov"));
            const auto trimmed =
                TestMovies::copyWithVideoEditShortened(v.kind, MediaTime(2 * 1001, 24000), path);
            ASSERT_TRUE(trimmed) << trimmed.error().toStdString();
        }
        // The frame shown at the middle of the first DAW frame (an edit that starts a sliver before
        // a frame shows the frame before for that sliver) and the movie's length in frames, as the
        // movie says.
        auto decoder = MovieDecoder::open(path);
        ASSERT_TRUE(decoder) << decoder.error().toStdString();
        auto first = (*decoder)->pictureAt(MediaTime(d.rateDenominator, 2 * d.rateNumerator));
        ASSERT_TRUE(first);
        const std::optional<int64_t> firstCode =
            TestMovies::frameIndexInPicture((*decoder)->render(*first)->image);
        ASSERT_TRUE(firstCode);
        // Where the movie lasts beyond its last frame's end (a head cut inside a frame), the DAW's
        // frames after it show the last frame.
        auto last = (*decoder)->pictureAt(MediaTime::positiveInfinity());
        ASSERT_TRUE(last);
        const std::optional<int64_t> lastCode =
            TestMovies::frameIndexInPicture((*decoder)->render(*last)->image);
        ASSERT_TRUE(lastCode);
        // The movie's duration in frames, to the nearest: a stored end may be a tick off.
        const MediaTime duration = (*decoder)->info().duration;
        const int64_t frameCount =
            (2 * duration.value() * d.rateNumerator + duration.timescale() * d.rateDenominator) /
            (2 * int64_t{duration.timescale()} * d.rateDenominator);
        ASSERT_GT(frameCount, 60);
        const std::optional<int64_t> frames = frameCount;
        decoder->reset();

        std::vector<int64_t> parks;
        for (int64_t k = 0; k < *frames; ++k) {
            parks.push_back(k * 37 % *frames);
        }
        int reported = 0;
        const int wrong = parksShownWrong(
            path, rate, rate, *frames, parks, [&](int64_t park, std::optional<int64_t> shown) {
                const int64_t expected =
                    std::min(TestMovies::codeOfFrame(v.kind, *firstCode, park), *lastCode);
                if (shown != expected && ++reported <= 3) {
                    ADD_FAILURE() << "parked on frame " << park << ", shows " << shown.value_or(-1)
                                  << " for " << expected;
                }
                return shown == expected;
            });
        EXPECT_EQ(wrong, 0) << name << ": " << wrong << " of " << parks.size() << " parks wrong";
    }
}

namespace {

FrameRate knownRate(int32_t numerator, int32_t denominator) {
    for (const FrameRate& rate : FrameRate::knownRates()) {
        if (rate.numerator == numerator && rate.denominator == denominator) {
            return rate;
        }
    }
    return FrameRate::fps25();
}

// The DAW's frames of a movie at its rate: up to the one where its last frame starts.
int64_t dawFramesOf(const std::vector<TestMovies::ShownFrame>& frames, const FrameRate& rate) {
    const std::optional<double> last = rate.fractionalFrames(frames.back().start);
    return static_cast<int64_t>(std::llround(last.value_or(0))) + 1;
}

} // namespace

// The generated table of movies as they reach a mixing room (every known rate, .mov and .mp4,
// FFmpeg's own track clock and 90 kHz, 1 kHz and 600 Hz ones, and the variants: as made, remuxed
// from Matroska, joined from reels, a reel cut at its head and joined, a join cut at its head,
// B-frames, a frame late by a tick or a third of a frame, a frame dropped). Parked through the
// sync controller on every DAW frame N at the movie's rate, in a jumping order, each park shows
// the frame whose span holds the middle of DAW frame N, as the movie's own timestamps (read by
// the ffmpeg tools) say.
TEST(VideoPlayerEngineWithSyncController, EveryParkOnAGeneratedMovieShowsTheFrameAtTheMiddleOfIt) {
    int wrongRows = 0;
    int parksInAll = 0;
    for (const TestMovies::Generated& movie : TestMovies::generatedTable(/*turn=*/1)) {
        const std::string name = TestMovies::testName(movie);
        SCOPED_TRACE(name);
        const QString path = TestMovies::path(movie);
        const std::vector<TestMovies::ShownFrame> shown = TestMovies::shownFrames(path);
        const FrameRate rate = knownRate(movie.rateNumerator, movie.rateDenominator);
        const int64_t frames = dawFramesOf(shown, rate);
        std::vector<int64_t> parks;
        for (int64_t k = 0; k < frames; ++k) {
            parks.push_back(k * 37 % frames);
        }
        int reported = 0;
        const int wrong = parksShownWrong(
            path, rate, rate, frames, parks, [&](int64_t park, std::optional<int64_t> code) {
                const int64_t expected = TestMovies::codeShownAt(
                    shown, MediaTime::add(rate.timeOfFrame(park),
                                          MediaTime(rate.denominator, 2 * rate.numerator)));
                if (code != expected && ++reported <= 2) {
                    ADD_FAILURE() << "parked on frame " << park << ", shows " << code.value_or(-1)
                                  << " for " << expected;
                }
                return code == expected;
            });
        parksInAll += static_cast<int>(parks.size());
        if (wrong > 0) {
            ++wrongRows;
            std::cout << name << ": " << wrong << " of " << parks.size() << " parks wrong\n";
        }
    }
    EXPECT_EQ(wrongRows, 0) << "of " << TestMovies::generatedTable().size() << " movies, "
                            << parksInAll << " parks";
}

// Movies whose tracks the file's edit lists place: picture and sound shifted against each other
// (the picture or the sound half a second late, through an MPEG-TS, Matroska or FLV whose sound
// begins with the AAC encoder's priming, ten hours in and remuxed keeping those times, written
// without edit lists or in fragments), heads cut a third, a quarter and two thirds of a frame into
// a frame by a stream copy (H.264, ProRes, joined reels), stretches at twice and half the pace and
// a frame held, and tracks that place nothing (a disabled second sound or picture from 0,
// chapters, a timecode, track IDs repeated or set high). Parked through the sync controller on
// every DAW frame N at the movie's rate, in a jumping order, each park shows the frame the file
// presents at the middle of DAW frame N, counted from the picture's first presentation, as read
// from the file itself (its edit lists, and its frames at their media's own times).
TEST(VideoPlayerEngineWithSyncController, EveryParkOnAnEditedMovieShowsWhatItsEditListsPresent) {
    int wrongRows = 0;
    int parksInAll = 0;
    const std::vector<TestMovies::EditedMovie> table = TestMovies::editedTable();
    for (const TestMovies::EditedMovie& movie : table) {
        const std::string name = TestMovies::testName(movie);
        SCOPED_TRACE(name);
        const QString path = TestMovies::path(movie);
        const TestMovies::Presentation file = TestMovies::presentation(path);
        const FrameRate rate = knownRate(movie.rateNumerator, movie.rateDenominator);
        const auto middleOf = [&](int64_t frame) {
            return MediaTime::add(rate.timeOfFrame(frame),
                                  MediaTime(rate.denominator, 2 * rate.numerator));
        };
        // The DAW's frames whose middle the picture reaches.
        int64_t frames = 0;
        while (MediaTime::compare(middleOf(frames), file.pictureEnd()) < 0) {
            ++frames;
        }
        std::vector<int64_t> parks;
        for (int64_t k = 0; k < frames; ++k) {
            parks.push_back(k * 37 % frames);
        }
        int reported = 0;
        const int wrong = parksShownWrong(
            path, rate, rate, frames, parks, [&](int64_t park, std::optional<int64_t> code) {
                const int64_t expected = file.codeAt(middleOf(park));
                if (code != expected && ++reported <= 2) {
                    ADD_FAILURE() << "parked on frame " << park << ", shows " << code.value_or(-1)
                                  << " for " << expected;
                }
                return code == expected;
            });
        parksInAll += static_cast<int>(parks.size());
        wrongRows += wrong > 0 ? 1 : 0;
        std::cout << name << ": " << wrong << " of " << parks.size() << " parks wrong\n";
    }
    EXPECT_EQ(wrongRows, 0) << "of " << table.size() << " movies, " << parksInAll << " parks";
}

namespace {

// A movie of bar codes (the picture of the generated table's movies, 1024×16, frame k showing k)
// whose sample table takes the starts of a row of the generated table of stored starts, in
// `folder`; empty, with the test failed, where it cannot be made.
QString barCodeMovieStoring(const QTemporaryDir& folder, const std::string& name,
                            const StoredStartsTable::Row& row, int64_t lastTicks) {
    const QString source = folder.filePath(QString::fromStdString(name) + ".source.mov");
    const QString movie = folder.filePath(QString::fromStdString(name) + ".mov");
    const QString error = TestMovies::runFfmpeg(
        {"-nostdin",
         "-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         R"(color=c=black:s=16x1:r=25,format=gray,geq=lum='255*mod(trunc(N/pow(2\,15-X))\,2)',)"
         "scale=1024:16:flags=neighbor,format=yuv420p",
         "-frames:v",
         QString::number(row.starts.size()),
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-bf",
         "0",
         "-g",
         "12",
         "-f",
         "mov",
         source});
    if (!error.isEmpty()) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    const auto copied = TestMovies::copyWithSampleStarts(
        source, static_cast<int32_t>(row.tick.denominator), row.starts, lastTicks, movie);
    if (!copied) {
        ADD_FAILURE() << copied.error().toStdString();
        return {};
    }
    return movie;
}

} // namespace

// Movies of the timings whose rate their frames now decide otherwise than before, written through
// their sample tables from the generated table of stored starts: a frame held half a period longer
// at 24 and at 23.976 fps on 12 288 Hz, a frame moved half a period at 29.97 fps on 600 Hz, two
// frames missing on a 24 Hz clock of a tick a frame, 59.94 fps jittering 4 ms on 600 Hz, a
// recorder 100 ppm off 24 fps on 90 kHz, frames shifted a tick from the middle at 24 fps on 1 kHz,
// a phone's 30 fps averaging 29.95 on 600 Hz with a frame dropped. Each is inspected, placed at
// the rate inspection took, which is the one it was made at, and parked through the sync
// controller on DAW frames of it in a jumping order: each park shows the frame the movie presents
// at the middle of the DAW's frame N at the rate its frames were made at (the DAW's), as its own
// timestamps (read by the ffmpeg tools) say.
TEST(VideoPlayerEngineWithSyncController,
     ParkedOnAMovieTakenAtTheRateItsFramesKeepShowsTheFrameAtTheMiddleOfEachDawFrame) {
    using Table = StoredStartsTable;
    using Fraction = Table::Fraction;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        const char* family;
        Fraction rate;
        Fraction tick;
        const char* what;
    } rows[] = {
        {"held frame", {24, 1}, {1, 12288}, "a frame held 1.5 periods"},
        {"held frame", {24000, 1001}, {1, 12288}, "a frame held 1.5 periods"},
        {"half-period moves", {30000, 1001}, {1, 600}, "early"},
        {"drops and repeats", {24, 1}, {1, 24}, "two frames dropped"},
        {"jitter", {60000, 1001}, {1, 600}, "late up to 4000us"},
        {"recorder clock off", {24, 1}, {1, 90000}, " 100ppm"},
        {"one-tick shift", {24, 1}, {1, 1000}, "from the middle"},
        {"phone", {30, 1}, {1, 600}, "averaging 29.95 10 s a frame dropped"},
    };
    int made = 0;
    for (const auto& r : rows) {
        for (const Table::Row& row : Table::rowsOf(r.family, r.rate, r.tick)) {
            const std::string what = r.what;
            if (row.name.size() < what.size() ||
                row.name.compare(row.name.size() - what.size(), what.size(), what) != 0) {
                continue;
            }
            SCOPED_TRACE(row.name);
            ++made;
            const int64_t last = std::max<int64_t>(
                1, std::llround(static_cast<long double>(r.tick.denominator) * r.rate.denominator /
                                (static_cast<long double>(r.tick.numerator) * r.rate.numerator)));
            const QString path =
                barCodeMovieStoring(folder, "movie" + std::to_string(made), row, last);
            ASSERT_FALSE(path.isEmpty());
            const auto inspected = MediaInspector::inspectNow(path);
            ASSERT_TRUE(inspected) << MediaInspector::description(inspected.error()).toStdString();
            const FrameRate rate = inspected->frameRate;
            // The rate the frames were made at, or one as right (a phone's neighbour where its
            // frames' own rate lies nearer it).
            const FrameTimingOracle::Expected expected =
                FrameTimingOracle::expected(row.starts, row.tick, Table::madeOf(row), last);
            std::vector<Fraction> right = expected.alsoRight;
            if (expected.rate) {
                right.push_back(*expected.rate);
            }
            EXPECT_TRUE(std::any_of(right.begin(), right.end(), [&](const Fraction& made) {
                return rate.numerator * made.denominator == made.numerator * rate.denominator;
            })) << rate.shortName().toStdString();
            // The DAW's rate: the one the movie was taken at.
            const Fraction madeAt{rate.numerator, rate.denominator};
            const std::vector<TestMovies::ShownFrame> shown = TestMovies::shownFrames(path);
            const int64_t frames = dawFramesOf(shown, rate);
            std::vector<int64_t> parks;
            for (int64_t k = 0; k < std::min<int64_t>(frames, 60); ++k) {
                parks.push_back(k * 37 % frames);
            }
            int reported = 0;
            const int wrong = parksShownWrong(
                path, rate, rate, frames, parks, [&](int64_t park, std::optional<int64_t> code) {
                    // The middle of the DAW's frame at the rate the frames were made at.
                    const int64_t expected = TestMovies::codeShownAt(
                        shown, MediaTime((2 * park + 1) * madeAt.denominator,
                                         static_cast<int32_t>(2 * madeAt.numerator)));
                    if (code != expected && ++reported <= 2) {
                        ADD_FAILURE() << "parked on frame " << park << ", shows "
                                      << code.value_or(-1) << " for " << expected;
                    }
                    return code == expected;
                });
            EXPECT_EQ(wrong, 0) << wrong << " of " << parks.size() << " parks wrong";
        }
    }
    EXPECT_EQ(made, 8);
}

// A 24 fps movie whose starts are stored to the millisecond (0, 42, 83, 125 …) on a 23.976
// timeline: near where the timeline's frames cross the movie's (timeline frame 1000 of the slot
// is the movie's frame 1001), every park shows the local frame the timeline gives it,
// d × 1001 ÷ 1000 rounded down, never the one after.
TEST(VideoPlayerEngineWithSyncController,
     ParkedOnAMovieAtAnotherRateShowsTheLocalFrameNearWhereTheRatesCross) {
    const TestMovies::Kind kind = TestMovies::Kind::h264Mov24AtMilliseconds;
    const int64_t movieFrames = TestMovies::description(kind).frameCount;
    const FrameRate& rate = FrameRate::fps23_976();
    const int64_t span = movieFrames * 1000 / 1001;
    std::vector<int64_t> parks;
    for (int64_t d = 978; d <= 1021; ++d) {
        parks.push_back(d);
    }
    int reported = 0;
    const int wrong = parksShownWrong(TestMovies::path(kind), rate, FrameRate::fps24(), span, parks,
                                      [&](int64_t park, std::optional<int64_t> shown) {
                                          const int64_t expected = park * 1001 / 1000;
                                          if (shown != expected && ++reported <= 3) {
                                              ADD_FAILURE()
                                                  << "parked on slot frame " << park << ", shows "
                                                  << shown.value_or(-1) << " for " << expected;
                                          }
                                          return shown == expected;
                                      });
    EXPECT_EQ(wrong, 0) << wrong << " of " << parks.size() << " parks wrong";
}

// Parked on the frames of movies whose starts passed through a millisecond clock or that were
// joined by a stream copy: a minute of a recording remuxed from Matroska at 24 and 23.976 fps (180
// parks spread over it), and every frame of two 90 kHz reels joined by the concat demuxer, the
// second up to a millisecond late (23.976 in .mov and .mp4, 59.94). Each park shows the movie's
// frame of that number, in the first reel as in the second.
TEST(VideoPlayerEngineWithSyncController, ParkedOnARemuxedOrJoinedMovieShowsTheDawsFrame) {
    for (const TestMovies::Kind kind :
         {TestMovies::Kind::remuxedMkvMp4Minute24, TestMovies::Kind::remuxedMkvMp4Minute23_976,
          TestMovies::Kind::joinedReelsMov23_976After121,
          TestMovies::Kind::joinedReelsMp4_23_976After121,
          TestMovies::Kind::joinedReelsMov59_94After121}) {
        const std::string name = TestMovies::testName(kind);
        SCOPED_TRACE(name);
        const auto d = TestMovies::description(kind);
        const FrameRate rate = d.rateNumerator == 60000   ? FrameRate::fps59_94()
                               : d.rateNumerator == 24000 ? FrameRate::fps23_976()
                                                          : FrameRate::fps24();
        // 37 has no common factor with the frame counts: every frame of the reels once, 180
        // frames spread over a minute.
        std::vector<int64_t> parks;
        for (int64_t k = 0; k < (d.frameCount > 241 ? 180 : d.frameCount); ++k) {
            parks.push_back(k * 37 % d.frameCount);
        }
        int reported = 0;
        const int wrong = parksShownWrong(TestMovies::path(kind), rate, rate, d.frameCount, parks,
                                          [&](int64_t park, std::optional<int64_t> shown) {
                                              if (shown != park && ++reported <= 3) {
                                                  ADD_FAILURE() << "parked on frame " << park
                                                                << ", shows " << shown.value_or(-1);
                                              }
                                              return shown == park;
                                          });
        EXPECT_EQ(wrong, 0) << name << ": " << wrong << " of " << parks.size() << " parks wrong";
    }
}

// The DAW parks on A, moves on to B while A is on its way and comes back to A before A lands: the
// picture stays on A, as the DAW does; B, overtaken, never runs after A's landing.
TEST(VideoPlayerEngineWithSyncController, AParkBackToTheFrameOnItsWayIsWhereThePictureStays) {
    SyncedEngine s;
    s.positionAndLand(s.hour + 10, 10);
    const int64_t a = 60, b = 100;
    uint64_t host = s.now();
    for (const int64_t frame : {a, b, a}) {
        host += 1'000'000'000;
        s.send(s.hour + frame, host);
    }
    ASSERT_TRUE(waitUntil([&] {
        return s.engine.lastCompletedFrame() != 10 && !s.engine.activeLane().isSeekInFlight();
    }));
    // Long enough for anything that still followed to land.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(s.engine.lastCompletedFrame(), a);
    EXPECT_EQ(s.frameShown(), a);
    EXPECT_TRUE(s.linesContaining(QStringLiteral("seek begin frame=100")).isEmpty());
}

// Parks on neighbouring frames that come as fast as a roll's frames (a frame apart, 40 ms apart
// at 25 fps, as a test whose landings a busy machine slowed once sent them) are a roll to the
// sync controller: it anchors and plays, and no park lands while it does. Nothing is lost: once
// the DAW stands, the controller's tick sees it stop and the picture lands on the last frame.
TEST(VideoPlayerEngineWithSyncController,
     NeighbouringParksAtARollsPaceLandOnTheLastOnceTheDawStands) {
    SyncedEngine s;
    s.positionAndLand(s.hour + 10, 10);
    uint64_t host = s.now();
    for (int64_t frame = 40; frame <= 46; ++frame) {
        host += 40'000'000;
        s.send(s.hour + frame, host);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(s.linesContaining(QStringLiteral("anchor seek requested")).isEmpty());
    for (uint64_t tick = host + 50'000'000; tick <= host + 400'000'000; tick += 50'000'000) {
        s.controller.tick(tick);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] {
        return s.engine.lastCompletedFrame() == 46 && !s.engine.activeLane().isSeekInFlight();
    })) << s.log.join('\n').toStdString();
    EXPECT_EQ(s.frameShown(), 46);
    EXPECT_EQ(s.controller.phase(), PlaybackSyncController::Phase::idle);
}

TEST(VideoPlayerEngineWithMoviePlayers, TheCompareLanePlaysTheCompareVersionInStep) {
    // Version 1 is the H.264 movie, version 2 the ProRes one: both show the same frame
    // indices, so the bar codes of the two players must agree while they play. On a clock the
    // test moves, both lanes must follow one anchor, whatever either's decoding costs.
    std::atomic<uint64_t> clock{3'000'000'000'000};
    VideoPlayerEngine engine({}, [&] { return clock.load(); });
    const QUuid slot = QUuid::createUuid();
    const QUuid version1 = QUuid::createUuid();
    const QUuid version2 = QUuid::createUuid();
    const QString path1 = TestMovies::path(TestMovies::Kind::h264Mov25);
    const QString path2 = TestMovies::path(TestMovies::Kind::proResMov25);
    engine.activate(slot, path1, FrameRate::fps25());
    ASSERT_TRUE(
        waitUntil([&] { return engine.player().status() == MoviePlayer::Status::readyToPlay; }));
    engine.armCompare(version2, path2, slot, version1, MediaTime::zero());
    ASSERT_TRUE(engine.comparePlayer());
    EXPECT_EQ(engine.comparePlayer()->path(), path2);

    std::optional<bool> anchored;
    engine.seekForPlaybackAnchor(frameTime(20), 20,
                                 [&](bool finished, double, MediaTime) { anchored = finished; });
    ASSERT_TRUE(waitUntil([&] {
        return anchored.has_value() &&
               engine.comparePlayer()->status() == MoviePlayer::Status::readyToPlay;
    }));
    ASSERT_TRUE(*anchored);
    const uint64_t anchorHost = clock.load();
    engine.startPlayback(frameTime(20), anchorHost);
    EXPECT_EQ(engine.comparePlayer()->rate(), 1.0);
    EXPECT_TRUE(engine.comparePlayer()->isMuted());

    // A second in, at the middle of frame 20 + 25 = 45 (1 s + 20 ms after the anchor).
    // The clock moves while neither decode thread is at work, so that neither takes the
    // jump for the cost of a frame.
    const auto queueIsFull = [](MoviePlayer& player) {
        return static_cast<FFmpegMoviePlayer&>(player).queuedFrameCount() == 4;
    };
    ASSERT_TRUE(waitUntil(
        [&] { return queueIsFull(engine.player()) && queueIsFull(*engine.comparePlayer()); }));
    const uint64_t sampleHost = anchorHost + 1'020'000'000;
    clock = sampleHost;
    EXPECT_EQ(engine.player().currentTime(), engine.comparePlayer()->currentTime());
    EXPECT_EQ(engine.player().currentTime(), MediaTime::add(frameTime(45), MediaTime(1, 50)));
    const auto indexAt = [&](MoviePlayer& player) -> std::optional<int64_t> {
        auto frame = player.frameAtHostTime(sampleHost);
        return frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
    };
    EXPECT_TRUE(waitUntil([&] { return indexAt(engine.player()) == 45; }))
        << indexAt(engine.player()).value_or(-1);
    EXPECT_TRUE(waitUntil([&] { return indexAt(*engine.comparePlayer()) == 45; }))
        << indexAt(*engine.comparePlayer()).value_or(-1);

    // The A/B switch exchanges the running lanes: the picture goes on from the same frame.
    ASSERT_TRUE(engine.swapWithCompare());
    EXPECT_EQ(engine.player().path(), path2);
    EXPECT_EQ(engine.player().rate(), 1.0);
    EXPECT_EQ(engine.comparePlayer()->path(), path1);
    engine.pauseAndCancelPendingSeeks(QStringLiteral("stop"));
    EXPECT_EQ(engine.player().rate(), 0.0);
    EXPECT_EQ(engine.comparePlayer()->rate(), 0.0);
}

namespace {

// Parks the active lane of an engine on each of `frames` frames of the movie at `activePath` (at
// `rate`), arms the compare version at `comparePath` where the active lane stands, as the
// application arms it, and switches to it at once, before anything seeks again; returns how many
// switches showed another bar code than `expected` gives for the frame.
int switchesShownWrong(const QString& activePath, const QString& comparePath, const FrameRate& rate,
                       int64_t frames, const std::function<int64_t(int64_t frame)>& expected) {
    VideoPlayerEngine engine({}, HostClock::system());
    const QUuid slot = QUuid::createUuid();
    const QUuid version1 = QUuid::createUuid();
    const QUuid version2 = QUuid::createUuid();
    engine.activate(slot, activePath, rate);
    if (!waitUntil([&] { return engine.player().status() == MoviePlayer::Status::readyToPlay; })) {
        ADD_FAILURE() << "the active movie never became ready";
        return static_cast<int>(frames);
    }
    engine.armCompare(version2, comparePath, slot, version1, MediaTime::zero(), std::nullopt, rate);
    if (!waitUntil(
            [&] { return engine.comparePlayer()->status() == MoviePlayer::Status::readyToPlay; })) {
        ADD_FAILURE() << "the compare movie never became ready";
        return static_cast<int>(frames);
    }
    const auto barCodeShown = [](MoviePlayer& player) -> std::optional<int64_t> {
        auto frame = player.frameAtHostTime(HostClock::nowNanoseconds());
        return frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
    };
    int wrong = 0;
    for (int64_t k = 0; k < frames; ++k) {
        const int64_t frame = k * 37 % frames;
        engine.seekExactly(rate.timeOfFrame(frame), frame, /*allowsScrubAudio=*/false);
        if (!waitUntil([&] {
                return engine.lastCompletedFrame() == frame &&
                       !engine.activeLane().isSeekInFlight() &&
                       !engine.compareLane()->isSeekInFlight();
            })) {
            ADD_FAILURE() << "the park on frame " << frame << " did not land";
            return static_cast<int>(frames);
        }
        const VideoPlayerLane::Position at = engine.activePosition();
        EXPECT_EQ(at, (VideoPlayerLane::Position{rate.timeOfFrame(frame), frame}));
        engine.armCompare(version2, comparePath, slot, version1, at.time, at.frame, rate);
        if (!waitUntil([&] {
                return !static_cast<FFmpegMoviePlayer*>(engine.comparePlayer())->isSeeking();
            }) ||
            !engine.swapWithCompare()) {
            ADD_FAILURE() << "no switch on frame " << frame;
            return static_cast<int>(frames);
        }
        const std::optional<int64_t> shown = barCodeShown(engine.player());
        if (shown != expected(frame) && ++wrong <= 3) {
            ADD_FAILURE() << "parked on frame " << frame << ", the switch shows "
                          << shown.value_or(-1) << " for " << expected(frame);
        }
        engine.swapWithCompare();
    }
    return wrong;
}

} // namespace

// Parked on each frame of a 59.94 movie whose 90 kHz clock rounds its frames' starts (half of them
// up), with the same frames in an .mp4 as the compare version, and on each frame of two 24 fps
// reels joined on FFmpeg's own clock (the second 4 ticks late), with another version of the same
// file: the A/B switch shows the parked frame at once, the one at the middle of the DAW's frame.
TEST(VideoPlayerEngineWithMoviePlayers, AnABSwitchWhileParkedShowsTheParkedFrameAtOnce) {
    {
        SCOPED_TRACE("59.94 on 90 kHz");
        const auto d = TestMovies::description(TestMovies::Kind::h264Mov59_94At90kHz);
        const int wrong = switchesShownWrong(
            TestMovies::path(TestMovies::Kind::h264Mov59_94At90kHz),
            TestMovies::path(TestMovies::Kind::h264Mp4_59_94At90kHz), FrameRate::fps59_94(),
            d.frameCount, [](int64_t frame) { return frame; });
        EXPECT_EQ(wrong, 0) << wrong << " of " << d.frameCount << " switches showed another frame";
    }
    {
        TestMovies::Generated movie;
        movie.rateNumerator = 24;
        movie.variant = TestMovies::Generated::Variant::joined;
        movie.container = TestMovies::Generated::Container::mp4;
        movie.reelDifference = 2;
        SCOPED_TRACE(TestMovies::testName(movie));
        const QString path = TestMovies::path(movie);
        const std::vector<TestMovies::ShownFrame> shown = TestMovies::shownFrames(path);
        const FrameRate& rate = FrameRate::fps24();
        const int64_t frames = dawFramesOf(shown, rate);
        const int wrong = switchesShownWrong(path, path, rate, frames, [&](int64_t frame) {
            return TestMovies::codeShownAt(
                shown, MediaTime::add(rate.timeOfFrame(frame), MediaTime(1, 48)));
        });
        EXPECT_EQ(wrong, 0) << wrong << " of " << frames << " switches showed another frame";
    }
}

// The picture is brightened while a park lands: the landing is rendered with the old values
// before the lane hears of it, and the DAW then names the same frame again, or another frame and
// the first again. Once everything settled, the parked frame shows the new brightness (its black
// bar code blocks grey), each of ten times.
TEST(VideoPlayerEngineWithMoviePlayers, APictureAdjustmentMadeWhileAParkLandsStaysOnThePicture) {
    const TestMovies::Kind kind = TestMovies::Kind::h264Mov25;
    VideoPlayerEngine engine({}, HostClock::system());
    engine.activate(QUuid::createUuid(), TestMovies::path(kind), FrameRate::fps25());
    ASSERT_TRUE(
        waitUntil([&] { return engine.player().status() == MoviePlayer::Status::readyToPlay; }));
    const auto shown = [&] { return engine.player().frameAtHostTime(HostClock::nowNanoseconds()); };
    // The luma of the leftmost bar code block, black for every frame below 32 768.
    const auto blockLuma = [](const std::shared_ptr<const VideoFrame>& frame) {
        return frame ? qGray(frame->image.pixel(32, 8)) : -1;
    };
    int lost = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        engine.setPictureAdjustments(PictureAdjustments::standard());
        const int64_t frame = 10 + 9 * attempt;
        const int64_t away = 110 - 7 * attempt;
        engine.seekExactly(frameTime(frame), frame, /*allowsScrubAudio=*/false);
        // The decode thread lands and renders while the main thread hears nothing yet.
        QElapsedTimer landing;
        landing.start();
        while (!(shown() && TestMovies::frameIndexInPicture(shown()->image) == frame)) {
            ASSERT_LT(landing.elapsed(), 10000) << "frame " << frame << " never landed";
            QThread::usleep(500);
        }
        engine.setPictureAdjustments(PictureAdjustments{0.5, 1.0, 1.0});
        if (attempt % 2 == 1) {
            engine.seekExactly(frameTime(away), away, false);
        }
        engine.seekExactly(frameTime(frame), frame, false);
        ASSERT_TRUE(waitUntil([&] {
            return engine.lastCompletedFrame() == frame && !engine.activeLane().isSeekInFlight();
        }));
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        if (blockLuma(shown()) < 100 && ++lost <= 3) {
            ADD_FAILURE() << "parked on frame " << frame << (attempt % 2 == 1 ? " and back" : "")
                          << ", the block's luma is " << blockLuma(shown());
        }
    }
    EXPECT_EQ(lost, 0) << lost << " of 10 adjustments lost";
}

namespace {

// A (H.264 .mov, 125 frames at 25 fps) from 01:00:00:00, a gap of two seconds, then B from
// hour + 175: a movie whose picture the file puts half a second after its sound (an -itsoffset
// remux), with a click in the sound before the first picture. Without A, B is the first slot.
// The movie audio is on. A DAW sends one position per frame, on the real host clock or on one the
// test moves.
struct SoundBeforeThePicture {
    SoundBeforeThePicture(HostClock::NowFunction clock, bool withA)
        : hour(3600 * 25)
        , bStart(hour + 175)
        , hasA(withA)
        , now(std::move(clock))
        , engine({}, now)
        , controller(engine, visual, PlaybackSyncConfiguration::conservativeInitial()) {
        for (const TestMovies::EditedMovie& movie : TestMovies::editedTable()) {
            if (movie.variant == TestMovies::EditedMovie::Variant::pictureOffset &&
                movie.rateNumerator == 25 && movie.rateDenominator == 1) {
                pathB = TestMovies::path(movie);
            }
        }
        file = TestMovies::presentation(pathB);
        const FrameRate rate = FrameRate::fps25();
        // B's frames: those whose middle its picture reaches.
        while (MediaTime::compare(MediaTime::add(rate.timeOfFrame(bFrames), MediaTime(1, 50)),
                                  file.pictureEnd()) < 0) {
            ++bFrames;
        }
        std::vector<TimelinePlacement> placements{{b, 1, bStart, bFrames, rate}};
        QHash<QUuid, QString> paths{{b, pathB}};
        if (withA) {
            placements.insert(placements.begin(), {a, 0, hour, 125, rate});
            paths.insert(a, TestMovies::path(TestMovies::Kind::h264Mov25));
        }
        timeline = std::make_unique<ResolvedTimeline>(rate, placements,
                                                      QHash<QUuid, TimelineItemDiagnostics>{});
        engine.setAudioSettings({true, false, 1.0, false});
        const auto sink = [this](const QString& line) { log << line; };
        engine.setDiagnosticLog(sink);
        controller.setDiagnosticLog(sink);
        controller.configure(*timeline, paths);
    }

    void send(int64_t frame, uint64_t host) {
        controller.handle(
            {SMPTETimecode::fromAbsoluteFrames(frame, FrameRate::fps25()).value(), host});
    }

    std::optional<int64_t> frameShown(uint64_t host) {
        auto frame = engine.player().frameAtHostTime(host);
        return frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
    }

    // The player of the lane that holds B, active or standby.
    FFmpegMoviePlayer* playerOfB() const {
        if (engine.activeLane().itemID() == b) {
            return static_cast<FFmpegMoviePlayer*>(&engine.player());
        }
        if (engine.standbyLane() && engine.standbyLane()->itemID() == b) {
            return static_cast<FFmpegMoviePlayer*>(engine.standbyPlayer());
        }
        return nullptr;
    }

    // The DAW's frame at a host time of a roll whose frame `first` came at `start`, and the
    // host time at which that roll's clock reaches B's item time `itemTime`.
    static int64_t dawFrameAt(int64_t first, uint64_t start, uint64_t host) {
        return first + static_cast<int64_t>((host - start) / (40 * ms));
    }
    uint64_t dawHostOf(int64_t first, uint64_t start, MediaTime itemTime) const {
        const MediaTime sinceFirst =
            MediaTime::add(MediaTime(bStart - first, 25), itemTime).convertedToScale(1'000'000'000);
        return start + static_cast<uint64_t>(sinceFirst.value());
    }

    // How many players of the engine sound now: playing with a sound track on and not muted.
    int soundingPlayers() const {
        int sounding = 0;
        for (MoviePlayer* player :
             {&engine.player(), engine.standbyPlayer(), engine.comparePlayer()}) {
            const auto* movie = static_cast<const FFmpegMoviePlayer*>(player);
            sounding += movie && movie->soundAnchor() && !movie->isMuted() ? 1 : 0;
        }
        return sounding;
    }

    const int64_t hour;
    const int64_t bStart;
    const bool hasA;
    int64_t bFrames = 0;
    HostClock::NowFunction now;
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    QString pathB;
    TestMovies::Presentation file;
    std::unique_ptr<ResolvedTimeline> timeline;
    VideoPlayerEngine engine;
    VisualTimelinePositionProvider visual;
    PlaybackSyncController controller;
    QStringList log;
};

constexpr int kHeardRate = NoiseMovie::kRate;

// Where each click of a movie's sound begins, in samples of the first channel decoded from
// `from` (item time) on: the first sample above 3/8 of the loudest at least a tenth of a second
// after the click before, as the movie audio tests find them.
std::vector<int64_t> clicksDecodedFrom(const QString& path, MediaTime from, MediaTime until) {
    const auto decoded = NoiseMovie::firstChannelOf(
        path, from, MediaTime::subtract(until, from).convertedToScale(kHeardRate).value());
    if (!decoded) {
        ADD_FAILURE() << "the sound of " << path.toStdString() << " does not decode";
        return {};
    }
    const std::vector<float>& samples = *decoded;
    float peak = 0;
    for (const float sample : samples) {
        peak = std::max(peak, std::abs(sample));
    }
    std::vector<int64_t> onsets;
    for (size_t i = 0; i < samples.size() && peak > 0.05f; ++i) {
        if (std::abs(samples[i]) > peak * 3 / 8 &&
            (onsets.empty() || static_cast<int64_t>(i) - onsets.back() > kHeardRate / 10)) {
            onsets.push_back(static_cast<int64_t>(i));
        }
    }
    return onsets;
}

// What a roll plays of B's sound: the anchor its player's sound output was started on, the host
// time it started by, and how often it started since the roll began (begin()).
struct SoundOfB {
    std::optional<PlaybackAnchor> anchor;
    uint64_t startedBy = 0;
    uint64_t starts = 0;
    // The player that holds B, and how often it had started its sound before the roll.
    const FFmpegMoviePlayer* player = nullptr;
    uint64_t startsBefore = 0;

    // The item time the sound output began to play from (seconds; NaN when it never did).
    double beganFrom() const { return anchor ? anchor->itemTimeAt(startedBy).seconds() : NAN; }

    void begin(const SoundBeforeThePicture& s) {
        player = s.playerOfB();
        startsBefore = player ? player->soundStartCount() : 0;
        anchor = player ? player->soundAnchor() : std::nullopt;
    }

    void look(const SoundBeforeThePicture& s, uint64_t host) {
        const FFmpegMoviePlayer* now = s.playerOfB();
        if (!now) {
            return;
        }
        if (now != player) {
            // B was loaded anew: every start of this player came during the roll.
            player = now;
            startsBefore = 0;
        }
        const uint64_t startsNow = now->soundStartCount() - startsBefore;
        if (startsNow != starts || now->soundAnchor() != anchor) {
            starts = startsNow;
            anchor = now->soundAnchor();
            startedBy = host;
        }
    }

    // How late each click B's file puts before its first picture is heard against the DAW's
    // clock (the roll's frame `first` came at `start`), in milliseconds: as the sound output plays
    // it, decoding the track from the item time its anchor gave when it started. None for a click
    // it never plays.
    std::vector<std::optional<double>> clicksLate(const SoundBeforeThePicture& s, int64_t first,
                                                  uint64_t start) const {
        // The clicks as the movie's own sound has them, decoded from well before the first.
        const MediaTime from = MediaTime::subtract(s.file.clicks.front(), MediaTime(1, 5));
        std::vector<MediaTime> own;
        for (const int64_t onset : clicksDecodedFrom(s.pathB, from, MediaTime::zero())) {
            own.push_back(MediaTime::add(from, MediaTime(onset, kHeardRate)));
        }
        std::vector<std::optional<double>> late(own.size());
        if (!anchor) {
            return late;
        }
        const MediaTime played = anchor->itemTimeAt(startedBy);
        const std::vector<int64_t> heard = clicksDecodedFrom(s.pathB, played, MediaTime(1, 2));
        for (size_t i = 0; i < own.size(); ++i) {
            const double due = static_cast<double>(s.dawHostOf(first, start, own[i]));
            for (const int64_t onset : heard) {
                const double at =
                    static_cast<double>(startedBy) + static_cast<double>(onset) * 1e9 / kHeardRate;
                if (std::abs(at - due) < 50e6) {
                    late[i] = (at - due) / 1e6;
                }
            }
        }
        return late;
    }
};

std::string lateText(const std::vector<std::optional<double>>& late) {
    std::string text;
    for (const std::optional<double>& click : late) {
        text += (text.empty() ? "" : ", ") +
                (click ? std::to_string(*click) + " ms" : std::string("not heard"));
    }
    return text;
}

} // namespace

namespace {

// Rolls from the DAW's frame `parked` (parked there first) to B's frame 30, one position per
// 40 ms: on the clock the test moves (`clock` set), which stops in the middle of each of the
// DAW's frames until the picture is ready, or on the real one. Checks at every frame that no
// picture of B is shown before B's start (inside A the active lane shows A, elsewhere the picture
// is covered) and that no two movies sound at once, and on the moved clock that every frame shown
// while playing is the DAW's. Returns how the roll played B's sound and showed its picture.
struct RollIntoB {
    SoundOfB sound;
    int64_t first = 0;
    uint64_t start = 0;
    // Samples of the picture on the real clock, from B's start on: the DAW's frame, exactly or a
    // frame late, more, or wrong (ahead, unreadable, or another movie's).
    int samples = 0, exact = 0, oneLate = 0, moreLate = 0, wrong = 0;
    std::chrono::milliseconds longestStall{0};
    // Frames at which two movies sounded at once.
    int twoMoviesHeard = 0;
};

void lookAtThePicture(const SoundBeforeThePicture& s, int64_t dawFrame, RollIntoB& roll) {
    if (dawFrame < s.bStart) {
        if (s.hasA && dawFrame >= s.hour && dawFrame < s.hour + 125) {
            EXPECT_EQ(s.engine.activeLane().itemID(), s.a) << "frame " << dawFrame;
        } else {
            EXPECT_TRUE(s.engine.boundaryStatus()) << "frame " << dawFrame;
        }
    }
    roll.twoMoviesHeard += s.soundingPlayers() > 1 ? 1 : 0;
}

// B's frame the DAW's frame shows, or A's before B.
int64_t expectedAt(const SoundBeforeThePicture& s, int64_t dawFrame) {
    return dawFrame < s.bStart ? dawFrame - s.hour
                               : s.file.codeAt(MediaTime::add(MediaTime(dawFrame - s.bStart, 25),
                                                              MediaTime(1, 50)));
}

// One position of a roll on the clock the test moves, at `host`; the controller's 50 ms tick
// runs when it is due.
void rollOneFrame(SoundBeforeThePicture& s, std::atomic<uint64_t>& clock, int64_t dawFrame,
                  uint64_t host, uint64_t& nextTick, RollIntoB& roll) {
    EXPECT_TRUE(packetOnTheTestsClock(s, clock, dawFrame, host, nextTick,
                                      [&] { roll.sound.look(s, host); }))
        << "frame " << dawFrame;
    lookAtThePicture(s, dawFrame, roll);
    const bool inAPicture =
        (s.hasA && dawFrame >= s.hour && dawFrame < s.hour + 125) || dawFrame >= s.bStart;
    if (!inAPicture || s.controller.phase() != PlaybackSyncController::Phase::playing) {
        EXPECT_LT(dawFrame, s.bStart) << "B's picture does not play";
        return;
    }
    const int64_t expected = expectedAt(s, dawFrame);
    EXPECT_TRUE(waitUntil([&] { return s.frameShown(clock.load()) == expected; }))
        << "frame " << dawFrame << " shows " << s.frameShown(clock.load()).value_or(-1)
        << " instead of " << expected;
    roll.exact += dawFrame >= s.bStart ? 1 : 0;
    roll.samples += dawFrame >= s.bStart ? 1 : 0;
    // As on the real clock, the frame of the DAW's next packet is decoded ahead before the packet
    // comes.
    const uint64_t nextHost = host + 40 * ms;
    EXPECT_TRUE(waitUntil([&] {
        return s.engine.player().pictureTimeAtHostTime(nextHost) ==
               s.engine.player().timeAtHostTime(nextHost);
    })) << "frame "
        << dawFrame + 1 << " not decoded ahead";
}

RollIntoB rollIntoB(SoundBeforeThePicture& s, int64_t parked, std::atomic<uint64_t>* clock) {
    RollIntoB roll;
    const auto hostNow = [&] { return clock ? clock->load() : HostClock::nowNanoseconds(); };
    s.send(parked, hostNow());
    if (s.hasA && parked >= s.hour && parked < s.hour + 125) {
        EXPECT_TRUE(waitUntil([&] {
            return s.engine.lastCompletedFrame() == parked - s.hour &&
                   !s.engine.activeLane().isSeekInFlight();
        }));
    }
    EXPECT_TRUE(waitUntil([&] {
        return s.playerOfB() && s.playerOfB()->status() == MoviePlayer::Status::readyToPlay;
    }));
    roll.sound.begin(s);

    constexpr uint64_t period = 40 * ms;
    roll.first = parked + 1;
    const int64_t frames = s.bStart + 30 - roll.first;
    roll.start = hostNow() + 100 * ms;
    uint64_t nextTick = roll.start;
    if (clock) {
        for (int64_t k = 0; k < frames; ++k) {
            rollOneFrame(s, *clock, roll.first + k, roll.start + static_cast<uint64_t>(k) * period,
                         nextTick, roll);
        }
        return roll;
    }

    int64_t sent = 0;
    const uint64_t end = roll.start + static_cast<uint64_t>(frames) * period;
    MachineStallWatch stallWatch;
    while (HostClock::nowNanoseconds() < end) {
        const uint64_t now = HostClock::nowNanoseconds();
        // Positions that came due while this thread stood are handed over in order, with their
        // own host times, before the tick, as MIDI packets wait in the event queue.
        while (sent < frames && now >= roll.start + static_cast<uint64_t>(sent) * period) {
            const uint64_t host = roll.start + static_cast<uint64_t>(sent) * period;
            s.send(roll.first + sent, host);
            roll.sound.look(s, HostClock::nowNanoseconds());
            lookAtThePicture(s, roll.first + sent, roll);
            ++sent;
        }
        if (now >= nextTick) {
            s.controller.tick(now);
            nextTick += 50 * ms;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        roll.sound.look(s, HostClock::nowNanoseconds());
        const uint64_t sampleHost = HostClock::nowNanoseconds();
        const uint64_t intoFrame = (sampleHost - roll.start) % period;
        const int64_t dawFrame =
            roll.first + static_cast<int64_t>((sampleHost - roll.start) / period);
        if (dawFrame >= s.bStart && dawFrame < roll.first + frames && intoFrame > 4 * ms &&
            intoFrame < period - 4 * ms &&
            s.controller.phase() == PlaybackSyncController::Phase::playing &&
            s.engine.activeLane().itemID() == s.b) {
            const auto shown = s.frameShown(sampleHost);
            // A reading held up (this thread descheduled) may see a frame right for the present
            // but ahead of the stale sample time.
            if (HostClock::nowNanoseconds() - sampleHost > 1 * ms) {
                QThread::usleep(500);
                continue;
            }
            const int64_t expected = expectedAt(s, dawFrame);
            ++roll.samples;
            if (!shown || *shown > expected || expected - *shown > 25) {
                ++roll.wrong;
            } else {
                const int64_t lateness = expected - *shown;
                (lateness == 0 ? roll.exact : (lateness == 1 ? roll.oneLate : roll.moreLate)) += 1;
            }
        }
        QThread::usleep(500);
    }
    roll.longestStall = stallWatch.stop();
    return roll;
}

} // namespace

// On a clock the test moves, rolls toward B from A through the gap, from a park in the gap a
// second before B, and from a park before B as the first slot: the click B's file puts before its
// first picture is heard when the DAW's clock reaches it (to the sample), while the picture stays
// as the gap shows it (no lane of B is shown); from B's first frame on every frame shown is the
// DAW's, B's sound never starts again (no break, no second sound) and no seek of B breaks its
// picture off at the cut.
TEST(VideoPlayerEngineWithSyncController,
     OnAClockTheTestMovesTheSoundBeforeThePictureIsHeardAtItsPlaceOnARollFromTheGap) {
    struct Case {
        const char* name;
        bool withA;
        int64_t parked; // from the hour
    };
    for (const Case& c :
         {Case{"from A through the gap", true, 100}, Case{"from a park in the gap", true, 150},
          Case{"from a park before the first slot", false, 150}}) {
        SCOPED_TRACE(c.name);
        std::atomic<uint64_t> clock{1'000'000'000'000};
        SoundBeforeThePicture s([&] { return clock.load(); }, c.withA);
        ASSERT_FALSE(s.file.clicks.empty());
        ASSERT_LT(MediaTime::compare(s.file.clicks.front(), MediaTime::zero()), 0);
        const RollIntoB roll = rollIntoB(s, s.hour + c.parked, &clock);
        const std::vector<std::optional<double>> late =
            roll.sound.clicksLate(s, roll.first, roll.start);
        std::cout << c.name
                  << ": clicks before B's first picture, late against the DAW: " << lateText(late)
                  << "; B's sound started " << roll.sound.starts << " time(s), from item time "
                  << roll.sound.beganFrom() << " s; " << roll.exact
                  << " of 30 frames of B the DAW's\n";
        ASSERT_FALSE(late.empty());
        for (size_t i = 0; i < late.size(); ++i) {
            ASSERT_TRUE(late[i]) << "click " << i << " never heard";
            EXPECT_LE(std::abs(*late[i]), 0.1) << "click " << i;
        }
        EXPECT_EQ(roll.sound.starts, 1u);
        EXPECT_EQ(roll.exact, 30);
        EXPECT_TRUE(
            s.log.filter(QRegularExpression("^anchor seek begin .*AV_anchor=0/25")).isEmpty());
        EXPECT_EQ(s.log.filter(QRegularExpression("^play start .* from=sound-ahead")).size(), 1);
    }
}

namespace {

// The DAW stops after the roll's last frame (its packet came at `lastHost`): the controller's tick
// finds the stop. Returns how long after that packet B's sound fell silent (none while it still
// sounds 300 ms after it).
std::optional<uint64_t> stopTheDaw(SoundBeforeThePicture& s, std::atomic<uint64_t>& clock,
                                   uint64_t lastHost) {
    std::optional<uint64_t> silentAfter;
    for (uint64_t after = 10 * ms; after <= 300 * ms; after += 10 * ms) {
        clock = lastHost + after;
        s.controller.tick(lastHost + after);
        QCoreApplication::processEvents();
        if (!silentAfter && s.soundingPlayers() == 0) {
            silentAfter = after;
        }
    }
    EXPECT_TRUE(waitUntil([&] { return !s.engine.activeLane().isSeekInFlight(); }));
    return silentAfter;
}

std::string msText(const std::optional<uint64_t>& nanoseconds) {
    return nanoseconds ? std::to_string(*nanoseconds / ms) + " ms" : std::string("never");
}

void expectHeardOnTime(const std::vector<std::optional<double>>& late) {
    ASSERT_FALSE(late.empty());
    for (size_t i = 0; i < late.size(); ++i) {
        ASSERT_TRUE(late[i]) << "click " << i << " never heard";
        EXPECT_LE(std::abs(*late[i]), 0.1) << "click " << i;
    }
}

} // namespace

// On a clock the test moves: a roll into B, a stop, a locate back into the gap (or before B as the
// first slot) and a second roll, whichever lane held B at the stop. Both rolls hear the click B's
// file puts before its first picture when the DAW's clock reaches it, start B's sound once, show
// every frame of B the DAW's, never sound two movies at once; the stop silences B.
TEST(VideoPlayerEngineWithSyncController,
     OnAClockTheTestMovesTheSoundBeforeThePictureIsHeardOnASecondRollFromTheGap) {
    struct Case {
        const char* name;
        bool withA;
        int64_t firstParked; // from the hour
    };
    for (const Case& c : {Case{"first from A through the gap", true, 100},
                          Case{"first from a park in the gap", true, 150},
                          Case{"before the first slot", false, 150}}) {
        SCOPED_TRACE(c.name);
        std::atomic<uint64_t> clock{1'000'000'000'000};
        SoundBeforeThePicture s([&] { return clock.load(); }, c.withA);
        for (int rollNumber = 1; rollNumber <= 2; ++rollNumber) {
            SCOPED_TRACE(rollNumber);
            const int64_t parked = rollNumber == 1 ? c.firstParked : 150;
            const RollIntoB roll = rollIntoB(s, s.hour + parked, &clock);
            const std::vector<std::optional<double>> late =
                roll.sound.clicksLate(s, roll.first, roll.start);
            const uint64_t lastHost =
                roll.start + static_cast<uint64_t>(s.bStart + 29 - roll.first) * 40 * ms;
            const std::optional<uint64_t> silentAfter = stopTheDaw(s, clock, lastHost);
            std::cout << c.name << ", roll " << rollNumber
                      << ": clicks before B's first picture, late against the DAW: "
                      << lateText(late) << "; B's sound started " << roll.sound.starts
                      << " time(s), from item time " << roll.sound.beganFrom() << " s; "
                      << roll.exact << " of 30 frames of B the DAW's; two movies heard at "
                      << roll.twoMoviesHeard << " frames; silent " << msText(silentAfter)
                      << " after the DAW's last frame\n";
            expectHeardOnTime(late);
            EXPECT_EQ(roll.sound.starts, 1u);
            EXPECT_EQ(roll.exact, 30);
            EXPECT_EQ(roll.twoMoviesHeard, 0);
            EXPECT_TRUE(silentAfter);
        }
        EXPECT_TRUE(
            s.log.filter(QRegularExpression("^anchor seek begin .*AV_anchor=0/25")).isEmpty());
        EXPECT_EQ(s.log.filter(QRegularExpression("^play start .* from=sound-ahead")).size(), 2);
    }
}

// On a clock the test moves, a DAW loops five times over the gap (or the stretch before B as the
// first slot) and B's first ten frames, as a mixer works a cue: every pass hears the click before
// B's first picture when the DAW's clock reaches it, starts B's sound once, shows B's frames as
// the DAW's, and the jump back silences B at once.
TEST(VideoPlayerEngineWithSyncController,
     OnAClockTheTestMovesEveryPassOfALoopHearsTheSoundBeforeThePicture) {
    struct Case {
        const char* name;
        bool withA;
    };
    for (const Case& c : {Case{"over the gap", true}, Case{"before the first slot", false}}) {
        SCOPED_TRACE(c.name);
        std::atomic<uint64_t> clock{1'000'000'000'000};
        SoundBeforeThePicture s([&] { return clock.load(); }, c.withA);
        const int64_t loopStart = s.hour + 150;
        const int64_t loopEnd = s.bStart + 10;
        s.send(loopStart, clock.load());
        ASSERT_TRUE(waitUntil([&] {
            return s.playerOfB() && s.playerOfB()->status() == MoviePlayer::Status::readyToPlay;
        }));
        constexpr uint64_t period = 40 * ms;
        uint64_t host = clock.load() + 100 * ms;
        uint64_t nextTick = host;
        for (int pass = 1; pass <= 5; ++pass) {
            SCOPED_TRACE(pass);
            RollIntoB roll;
            roll.sound.begin(s);
            roll.first = pass == 1 ? loopStart + 1 : loopStart;
            roll.start = host;
            bool silencedByTheJump = true;
            for (int64_t frame = roll.first; frame <= loopEnd; ++frame, host += period) {
                rollOneFrame(s, clock, frame, host, nextTick, roll);
                if (pass > 1 && frame == roll.first) {
                    silencedByTheJump = s.soundingPlayers() == 0;
                }
            }
            const std::vector<std::optional<double>> late =
                roll.sound.clicksLate(s, roll.first, roll.start);
            std::cout << c.name << ", pass " << pass
                      << ": clicks before B's first picture, late against the DAW: "
                      << lateText(late) << "; B's sound started " << roll.sound.starts
                      << " time(s), from item time " << roll.sound.beganFrom() << " s; "
                      << roll.exact << " of 11 frames of B the DAW's; two movies heard at "
                      << roll.twoMoviesHeard << " frames"
                      << (pass > 1 ? (silencedByTheJump ? "; silent at the jump back"
                                                        : "; still sounding at the jump back")
                                   : "")
                      << "\n";
            expectHeardOnTime(late);
            EXPECT_EQ(roll.sound.starts, 1u);
            EXPECT_EQ(roll.exact, 11);
            EXPECT_EQ(roll.twoMoviesHeard, 0);
            EXPECT_TRUE(silencedByTheJump);
        }
        EXPECT_EQ(s.log.filter(QRegularExpression("^play start .* from=sound-ahead")).size(), 5);
    }
}

// The same on the real clock, beside whatever else the machine runs: a roll from a park in the gap
// hears the click before B's first picture at its place (the sound output starts well before it),
// B's sound goes on across the cut without a break, and B's picture is on time from its first
// frame: never ahead nor another movie's, mostly exact. The DAW stops in B, locates back into the
// gap and rolls again: the same, from the lane that still holds B.
TEST(VideoPlayerEngineWithSyncControllerOnTheRealClock,
     EveryRollFromTheGapHearsTheSoundBeforeThePictureAndShowsThePictureOnTime) {
    SoundBeforeThePicture s(HostClock::system(), true);
    for (int rollNumber = 1; rollNumber <= 2; ++rollNumber) {
        SCOPED_TRACE(rollNumber);
        // Parked 1.6 s before B: the roll is found playing 1.44 s before B, 1.2 s before the
        // click.
        const RollIntoB roll = rollIntoB(s, s.hour + 135, nullptr);
        const std::vector<std::optional<double>> late =
            roll.sound.clicksLate(s, roll.first, roll.start);
        const uint64_t lastHost =
            roll.start + static_cast<uint64_t>(s.bStart + 29 - roll.first) * 40 * ms;

        // The DAW stops on B's frame 29: the picture settles there, and B falls silent.
        std::optional<uint64_t> silentAfter;
        const uint64_t stopAt = HostClock::nowNanoseconds() + 300 * ms;
        while (HostClock::nowNanoseconds() < stopAt) {
            s.controller.tick(HostClock::nowNanoseconds());
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!silentAfter && s.soundingPlayers() == 0) {
                silentAfter = HostClock::nowNanoseconds() - lastHost;
            }
        }
        std::cout << "roll " << rollNumber
                  << ": clicks before B's first picture, late against the DAW: " << lateText(late)
                  << "; B's sound started " << roll.sound.starts << " time(s), from item time "
                  << roll.sound.beganFrom() << " s; picture samples=" << roll.samples
                  << " exact=" << roll.exact << " one_late=" << roll.oneLate
                  << " more_late=" << roll.moreLate << " wrong=" << roll.wrong
                  << " longest_stall_ms=" << roll.longestStall.count() << "; two movies heard at "
                  << roll.twoMoviesHeard << " frames; silent " << msText(silentAfter)
                  << " after the DAW's last frame\n";
        expectHeardOnTime(late);
        EXPECT_EQ(roll.sound.starts, 1u);
        EXPECT_EQ(roll.twoMoviesHeard, 0);
        EXPECT_GT(roll.samples, 200);
        EXPECT_EQ(roll.wrong, 0);
        // A stall of the whole machine of a frame or more makes the picture late whatever the
        // engine does: the budget is judged on a roll the machine ran through steadily.
        if (roll.longestStall < std::chrono::milliseconds(40)) {
            EXPECT_GE(roll.exact, roll.samples / 2);
            EXPECT_LE(roll.moreLate, roll.samples / 10);
        }
        ASSERT_TRUE(waitUntil([&] {
            return s.engine.lastCompletedFrame() == 29 && !s.engine.activeLane().isSeekInFlight();
        }));
        EXPECT_TRUE(silentAfter);
        EXPECT_EQ(s.engine.player().rate(), 0.0);
        EXPECT_EQ(s.frameShown(HostClock::nowNanoseconds()),
                  s.file.codeAt(MediaTime::add(MediaTime(29, 25), MediaTime(1, 50))));
    }
    EXPECT_EQ(s.log.filter(QRegularExpression("^play start .* from=sound-ahead")).size(), 2);
}

namespace {

// A preview as heard: its length, with its edges faded over 2 ms.
const int64_t kPreviewSamples =
    VideoPlayerLane::scrubPreviewLength().convertedToScale(NoiseMovie::kRate).value();
const int64_t kPreviewFade = NoiseMovie::kRate / 500;

// X and Y, two movies of noise (each sound tells every place in it from every other, and from the
// other movie's), of 125 frames at 25 fps: X from the hour, a gap of 50 frames, Y from hour + 175.
// Every player's sound goes to a device that listens as a sound card plays, so that what is heard
// is judged: which movie, from where, for how long, when. A DAW parks and scrubs on the real
// clock.
struct PreviewRig {
    explicit PreviewRig(const VideoAudioSettings& settings)
        : hour(3600 * 25)
        , yStart(hour + 175)
        , heard(std::make_shared<RecordingAudioOutputDevice::Log>())
        , engine(
              [this] {
                  return std::make_unique<FFmpegMoviePlayer>(
                      HostClock::system(),
                      std::make_unique<RecordingAudioOutputDevice>(heard, HostClock::system()));
              },
              HostClock::system())
        , controller(engine, visual, PlaybackSyncConfiguration::conservativeInitial()) {
        auto madeX = NoiseMovie::make(folder.path(), QStringLiteral("x.mov"), 1);
        auto madeY = NoiseMovie::make(folder.path(), QStringLiteral("y.mov"), 2);
        if (!madeX || !madeY) {
            ADD_FAILURE() << (madeX ? madeY.error() : madeX.error()).toStdString();
            return;
        }
        x = *madeX;
        y = *madeY;
        const FrameRate rate = FrameRate::fps25();
        timeline = std::make_unique<ResolvedTimeline>(
            rate,
            std::vector<TimelinePlacement>{{a, 0, hour, 125, rate}, {b, 1, yStart, 125, rate}},
            QHash<QUuid, TimelineItemDiagnostics>{});
        engine.setAudioSettings(settings);
        controller.configure(*timeline, {{a, x.path()}, {b, y.path()}});
    }

    // How much of the preview at an item time the movie's sound can give: it ends with the movie's
    // five seconds.
    static int64_t previewAt(MediaTime itemTime) {
        return std::min(kPreviewSamples, MediaTime::subtract(MediaTime(5, 1), itemTime)
                                             .convertedToScale(NoiseMovie::kRate)
                                             .value());
    }

    // The movie and the item time the DAW's frame shows; none in the gap.
    std::optional<std::pair<const NoiseMovie*, MediaTime>> placeOf(int64_t frame) const {
        if (frame >= hour && frame < hour + 125) {
            return std::pair{&x, MediaTime(frame - hour, 25)};
        }
        if (frame >= yStart && frame < yStart + 125) {
            return std::pair{&y, MediaTime(frame - yStart, 25)};
        }
        return std::nullopt;
    }

    // One position of the DAW, now; the host times right before and after it was handled.
    std::pair<uint64_t, uint64_t> send(int64_t frame) {
        const uint64_t before = HostClock::nowNanoseconds();
        controller.handle(
            {SMPTETimecode::fromAbsoluteFrames(frame, FrameRate::fps25()).value(), before});
        return {before, HostClock::nowNanoseconds()};
    }

    // Lets the event loop run until no device has heard anything for 100 ms, at most five
    // seconds.
    void runUntilSilent() {
        const uint64_t until = HostClock::nowNanoseconds() + 5 * s;
        const auto quiet = [&] {
            const auto stretches = heard->stretches();
            const uint64_t now = HostClock::nowNanoseconds();
            return std::all_of(stretches.begin(), stretches.end(), [&](const auto& stretch) {
                return *stretch.stopHostNanoseconds + 100 * ms < now;
            });
        };
        while (!quiet() && HostClock::nowNanoseconds() < until) {
            runUntil(HostClock::nowNanoseconds() + 20 * ms);
        }
    }

    // Lets the event loop and the controller's 50 ms tick run until the host time.
    void runUntil(uint64_t host) {
        while (HostClock::nowNanoseconds() < host) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const uint64_t now = HostClock::nowNanoseconds();
            if (now >= nextTick) {
                controller.tick(now);
                nextTick = now + 50 * ms;
            }
            QThread::usleep(500);
        }
    }

    const int64_t hour;
    const int64_t yStart;
    QTemporaryDir folder;
    NoiseMovie x;
    NoiseMovie y;
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    std::shared_ptr<RecordingAudioOutputDevice::Log> heard;
    std::unique_ptr<ResolvedTimeline> timeline;
    VideoPlayerEngine engine;
    VisualTimelinePositionProvider visual;
    PlaybackSyncController controller;
    uint64_t nextTick = 0;
};

} // namespace

// Parks on the real clock, with the movie's sound on, not muted, at a volume above 0 and its
// previews while positioning allowed: each park in a picture hears the sound of that movie at the
// DAW's frame, whole (two frames' worth) and nothing else, soon after the DAW's position came;
// a park in the gap hears nothing. With previews not allowed, the movie's sound off, muted or at
// volume 0, parks are silent.
TEST(VideoPlayerEngineWithSyncControllerOnTheRealClock,
     EachParkHearsTheMovieThereWhenPreviewsAreOn) {
    ASSERT_GE(kPreviewSamples, NoiseMovie::kRate / 25) << "a frame or more";
    ASSERT_LE(kPreviewSamples, NoiseMovie::kRate / 10) << "a tenth of a second or less";
    struct Row {
        const char* name;
        VideoAudioSettings settings;
        bool heard;
    };
    const Row rows[] = {
        {"previews on", {true, false, 1.0, true}, true},
        {"previews on at half volume", {true, false, 0.5, true}, true},
        {"previews off", {true, false, 1.0, false}, false},
        {"the movie's sound off", {false, false, 1.0, true}, false},
        {"muted", {true, true, 1.0, true}, false},
        {"at volume 0", {true, false, 0.0, true}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PreviewRig rig(row.settings);
        // The first movie is opened before the parks that are judged.
        rig.send(rig.hour + 5);
        ASSERT_TRUE(waitUntil([&] {
            return rig.engine.lastCompletedFrame() == 5 && rig.engine.standbyPlayer() &&
                   rig.engine.standbyPlayer()->status() == MoviePlayer::Status::readyToPlay;
        }));
        rig.runUntil(HostClock::nowNanoseconds() + 400 * ms);
        const std::vector<int64_t> parks =
            row.heard && row.settings.volume == 1.0
                ? std::vector<int64_t>{rig.hour + 10,   rig.hour + 60,  rig.yStart + 5,
                                       rig.hour + 150,  rig.hour + 124, rig.yStart + 100,
                                       rig.yStart + 99, rig.hour}
                : std::vector<int64_t>{rig.hour + 10, rig.yStart + 5};
        for (const int64_t frame : parks) {
            SCOPED_TRACE(frame - rig.hour);
            rig.heard->clear();
            const auto [before, after] = rig.send(frame);
            rig.runUntil(after + 400 * ms);
            rig.runUntilSilent();
            const std::vector<RecordingAudioOutputDevice::Take> sounding = rig.heard->stretches();
            const auto place = rig.placeOf(frame);
            if (!row.heard || !place) {
                EXPECT_TRUE(sounding.empty()) << sounding.size() << " stretch(es) of sound";
                std::cout << row.name << ", park at hour + " << frame - rig.hour << ": "
                          << (sounding.empty() ? "silent" : "heard") << "\n";
                continue;
            }
            ASSERT_EQ(sounding.size(), 1u);
            const RecordingAudioOutputDevice::Take& take = sounding.front();
            const auto snippet =
                place->first->find(take.samples, place->second, kPreviewSamples, kPreviewFade,
                                   static_cast<float>(row.settings.volume));
            ASSERT_TRUE(snippet) << "not the movie's sound at the DAW's frame";
            const double lateMs =
                static_cast<double>(take.hostTimeOfSample(snippet->offset) - before) / 1e6;
            std::cout << row.name << ", park at hour + " << frame - rig.hour << ": heard "
                      << (place->first == &rig.x ? "X" : "Y") << " from " << place->second.seconds()
                      << " s for " << snippet->length * 1000.0 / NoiseMovie::kRate << " ms, "
                      << lateMs << " ms after the DAW's position\n";
            EXPECT_TRUE(snippet->exact);
            EXPECT_TRUE(snippet->silentAround);
            EXPECT_EQ(snippet->length, PreviewRig::previewAt(place->second));
            EXPECT_LT(lateMs, 200.0);
        }
    }
}

// A scrub on the real clock, with previews on: the DAW jogs a frame at a time forward through X,
// jumps into Y and jogs back, passes through the gap and shuttles through X three frames at a
// time. Every snippet heard is the sound of the movie the DAW stands in, at its frame; it stops
// when the DAW's next position is handled (whole where that came after its end); a position in the
// gap silences it; and no two snippets, of one movie or two, are ever heard at once. Every position
// in an open movie sounds; the first in a movie still opening (on a busy machine, longer than the
// 50 ms to the next) may be passed, or cut at once, before it can be heard, never heard late.
TEST(VideoPlayerEngineWithSyncControllerOnTheRealClock,
     AScrubHearsEachPlaceUntilTheNextPositionAndNeverTwoAtOnce) {
    PreviewRig rig({true, false, 1.0, true});
    rig.send(rig.hour + 95);
    ASSERT_TRUE(waitUntil([&] {
        return rig.engine.lastCompletedFrame() == 95 && rig.engine.standbyPlayer() &&
               rig.engine.standbyPlayer()->status() == MoviePlayer::Status::readyToPlay;
    }));
    rig.runUntil(HostClock::nowNanoseconds() + 400 * ms);
    rig.heard->clear();

    struct Step {
        int64_t frame;
        uint64_t before = 0;
        uint64_t after = 0;
        // Whether the movie there was open as the position was handled: one still opening
        // (entered from the gap) sounds once it is open, unless the next position came first.
        bool open = false;
    };
    std::vector<Step> steps;
    // A jog of a frame every 120 ms (a third of the speed of play: never taken for a roll).
    for (int64_t frame = rig.hour + 100; frame <= rig.hour + 108; ++frame) {
        steps.push_back({frame});
    }
    for (int64_t frame = rig.yStart + 6; frame >= rig.yStart; --frame) {
        steps.push_back({frame});
    }
    steps.push_back({rig.hour + 160});
    const size_t shuttleFrom = steps.size();
    // A shuttle of three frames every 50 ms (faster than play).
    for (int64_t frame = rig.hour + 40; frame <= rig.hour + 70; frame += 3) {
        steps.push_back({frame});
    }
    uint64_t next = HostClock::nowNanoseconds();
    for (size_t i = 0; i < steps.size(); ++i) {
        rig.runUntil(next);
        std::tie(steps[i].before, steps[i].after) = rig.send(steps[i].frame);
        steps[i].open = rig.engine.player().status() == MoviePlayer::Status::readyToPlay;
        next = steps[i].before + (i + 1 < shuttleFrom ? 120 * ms : 50 * ms);
    }
    rig.runUntil(next + 400 * ms);
    rig.runUntilSilent();

    // Each position's snippet, wherever it was heard: on the device of the lane that held its movie
    // then. What is heard of it is accounted, so that every other sound is found too.
    const std::vector<RecordingAudioOutputDevice::Take> takes = rig.heard->takes();
    std::vector<std::vector<bool>> accounted;
    for (const auto& take : takes) {
        accounted.emplace_back(take.samples.size(), false);
    }
    struct Span {
        uint64_t from;
        uint64_t to;
    };
    std::vector<Span> sounded;
    int heardWhole = 0, heardCut = 0, passedWhileOpening = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(s.frame - rig.hour);
        const auto place = rig.placeOf(s.frame);
        if (!place) {
            continue;
        }
        // Looked for where it may be heard, from its position on: a jog's snippets overlap in the
        // movie, and the one before holds the beginning of this one.
        std::optional<NoiseMovie::Heard> snippet;
        size_t in = 0;
        for (; in < takes.size() && !snippet; ++in) {
            const auto& take = takes[in];
            const auto size = static_cast<int64_t>(take.samples.size());
            const int64_t first = std::clamp<int64_t>(
                static_cast<int64_t>((static_cast<double>(s.before) -
                                      static_cast<double>(take.startHostNanoseconds)) *
                                     NoiseMovie::kRate / 1e9),
                0, size);
            std::vector<float> heard(take.samples.begin() + first, take.samples.end());
            snippet = place->first->find(heard, place->second, kPreviewSamples, kPreviewFade);
            if (snippet) {
                snippet->offset += first;
            }
        }
        if (!snippet) {
            // Every position in a movie open as it was handled sounds; one in a movie still
            // opening may be passed before it can.
            const auto before = i > 0 ? rig.placeOf(steps[i - 1].frame) : std::nullopt;
            const bool entered = !before || before->first != place->first;
            EXPECT_TRUE(!s.open && entered) << "no sound at position " << i;
            ++passedWhileOpening;
            continue;
        }
        const auto& take = takes[in - 1];
        const uint64_t from = take.hostTimeOfSample(snippet->offset);
        const uint64_t to = take.hostTimeOfSample(snippet->offset + snippet->length);
        EXPECT_GE(from, s.before) << "heard before its position";
        EXPECT_TRUE(snippet->exact);
        if (i + 1 < steps.size()) {
            // Cut once the next position is handled, but for what the output held already.
            EXPECT_LE(to, steps[i + 1].after +
                              RecordingAudioOutputDevice::Latency{}.outputNanoseconds + 2 * ms)
                << "still heard after the next position";
        }
        const uint64_t wholeEnd = take.hostTimeOfSample(snippet->offset + kPreviewSamples);
        if (i + 1 == steps.size() || wholeEnd + 2 * ms < steps[i + 1].before) {
            EXPECT_EQ(snippet->length, PreviewRig::previewAt(place->second))
                << "cut short before the next position";
        }
        (snippet->length == PreviewRig::previewAt(place->second) ? heardWhole : heardCut) += 1;
        for (int64_t k = 0; k < snippet->length; ++k) {
            accounted[in - 1][static_cast<size_t>(snippet->offset + k)] = true;
        }
        if (snippet->length > 0) {
            sounded.push_back({from, to});
        }
    }
    // Nothing else is heard, but for a snippet cut at once (within its first 3 ms) as its movie
    // opened just before the next position, too short to be told from any other sound.
    int cutWhileOpening = 0;
    for (size_t t = 0; t < takes.size(); ++t) {
        const auto& samples = takes[t].samples;
        for (size_t k = 0; k < samples.size();) {
            if (samples[k] == 0.0f || accounted[t][k]) {
                ++k;
                continue;
            }
            size_t end = k;
            while (
                end < samples.size() && !accounted[t][end] &&
                (samples[end] != 0.0f || (end + 1 < samples.size() && samples[end + 1] != 0.0f))) {
                ++end;
            }
            const uint64_t at = takes[t].hostTimeOfSample(static_cast<int64_t>(k));
            size_t step = 0;
            while (step + 1 < steps.size() && steps[step + 1].before <= at) {
                ++step;
            }
            EXPECT_TRUE(static_cast<int64_t>(end - k) < kPreviewFade + 32 && !steps[step].open)
                << "a sound that is not the movie's at its frame, " << end - k << " samples after "
                << "position " << step;
            sounded.push_back({at, takes[t].hostTimeOfSample(static_cast<int64_t>(end))});
            ++cutWhileOpening;
            k = end;
        }
    }
    std::sort(sounded.begin(), sounded.end(),
              [](const Span& a, const Span& b) { return a.from < b.from; });
    for (size_t i = 1; i < sounded.size(); ++i) {
        EXPECT_LE(sounded[i - 1].to, sounded[i].from) << "two snippets heard at once";
    }
    std::cout << steps.size() << " positions (one in the gap): " << heardWhole
              << " snippets heard whole, " << heardCut << " cut by the next position; "
              << cutWhileOpening << " cut at once and " << passedWhileOpening
              << " passed while their movie opened\n";
    EXPECT_GE(heardWhole + heardCut, static_cast<int>(steps.size()) / 2);
}
