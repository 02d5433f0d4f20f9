#include "Playback/VideoPlayerLane.h"

#include "support/FakeMoviePlayer.h"
#include "support/HostClockUnits.h"
#include "support/QStringPrinting.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

#include <memory>

using namespace HostClockUnits;

// Readable texts in failure messages.
namespace {

using Track = MoviePlayer::Track;

MediaTime frameAt25(int64_t frame) {
    return MediaTime(frame, 25);
}

std::vector<Track> videoAndAudio() {
    return {{0, Track::MediaType::video, true}, {1, Track::MediaType::audio, true}};
}

// A lane over a scripted player on a clock the test moves.
struct Lane {
    Lane() {
        auto owned = std::make_unique<FakeMoviePlayer>([this] { return now; });
        player = owned.get();
        lane = std::make_unique<VideoPlayerLane>(std::move(owned), [this] { return now; });
        lane->setDiagnosticLog([this](const QString& line) { log << line; });
        lane->setOnSeekCompleted([this](bool finished, int64_t frame, double latency) {
            completed << QStringLiteral("%1 %2 %3")
                             .arg(finished ? "finished" : "unfinished")
                             .arg(frame)
                             .arg(latency);
        });
        lane->setOnAudioTracksChanged([this](int count, bool enabled) {
            trackReports.push_back({count, enabled});
        });
    }

    // Loaded and ready with a video and an audio track; everything said so far is
    // forgotten.
    void loadReady(const QString& path = QStringLiteral("/movies/a.mov"),
                   std::vector<Track> tracks = videoAndAudio()) {
        lane->load(path, id, FrameRate::fps25());
        player->finishLoading(std::move(tracks), frameAt25(125));
        settle();
    }

    void settle() {
        QCoreApplication::processEvents();
        log.clear();
        completed.clear();
        trackReports.clear();
        player->clearCalls();
    }

    QStringList seekCalls() const { return player->calls().filter(QStringLiteral("seek ")); }

    QStringList linesStartingWith(const QString& prefix) const {
        QStringList lines;
        for (const QString& line : log) {
            if (line.startsWith(prefix)) {
                lines << line;
            }
        }
        return lines;
    }

    uint64_t now = 10 * s;
    QUuid id = QUuid::createUuid();
    FakeMoviePlayer* player = nullptr;
    std::unique_ptr<VideoPlayerLane> lane;
    QStringList log;
    QStringList completed;
    std::vector<std::pair<int, bool>> trackReports;
};

} // namespace

TEST(VideoPlayerLane, ANewLaneIsEmptyMutedAndSilent) {
    Lane l;
    EXPECT_TRUE(l.player->isMuted());
    EXPECT_EQ(l.player->calls(), QStringList{"setMuted true"});
    EXPECT_EQ(l.lane->audioPlaybackContext(), VideoAudioPlaybackContext::silent);
    EXPECT_EQ(l.lane->audioSettings(), VideoAudioSettings::standard());
    EXPECT_EQ(l.lane->pictureAdjustments(), PictureAdjustments::standard());
    EXPECT_FALSE(l.lane->itemID());
    EXPECT_FALSE(l.lane->url());
    EXPECT_EQ(l.lane->lifecycleGeneration(), 0u);
}

TEST(VideoPlayerLane, HoldsNeedsAnItemAndBothIdentifiers) {
    Lane l;
    // Nothing loaded: false even though the absent identifiers match.
    EXPECT_FALSE(l.lane->holds(std::nullopt, QStringLiteral("/movies/a.mov")));
    l.lane->load(QStringLiteral("/movies/a.mov"), std::nullopt);
    EXPECT_EQ(l.log.last(), "media loaded path=/movies/a.mov");
    EXPECT_TRUE(l.lane->holds(std::nullopt, QStringLiteral("/movies/a.mov")));
    EXPECT_FALSE(l.lane->holds(l.id, QStringLiteral("/movies/a.mov")));
    EXPECT_FALSE(l.lane->holds(std::nullopt, QStringLiteral("/movies/b.mov")));
    l.lane->setItemID(l.id);
    EXPECT_TRUE(l.lane->holds(l.id, QStringLiteral("/movies/a.mov")));

    l.lane->unload();
    EXPECT_FALSE(l.lane->holds(std::nullopt, QStringLiteral("/movies/a.mov")));
    EXPECT_FALSE(l.lane->itemID());
    EXPECT_FALSE(l.lane->url());
}

TEST(VideoPlayerLane, OnlyTheNewestWaitingRequestFollowsTheSeekInFlight) {
    Lane l;
    l.loadReady();
    l.lane->seekExactly(frameAt25(10), 10, false); // A
    EXPECT_TRUE(l.lane->isSeekInFlight());
    EXPECT_EQ(l.lane->inFlightFrame(), 10);
    l.lane->seekExactly(frameAt25(20), 20, false); // B
    l.lane->seekExactly(frameAt25(30), 30, false); // C
    l.lane->seekExactly(frameAt25(40), 40, false); // D
    EXPECT_EQ(l.lane->queuedSeekFrame(), 40);
    EXPECT_EQ(l.seekCalls(), QStringList{"seek 10/25"});
    EXPECT_EQ(l.linesStartingWith("seek "),
              (QStringList{"seek begin frame=10 time=10/25 seconds=0.400000",
                           "seek queued latest frame=20", "seek queued latest frame=30",
                           "seek queued latest frame=40"}));

    l.log.clear();
    l.now += 12 * ms;
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    // A's report, then D starts at once; B and C never reach the player.
    EXPECT_EQ(l.completed, QStringList{"finished 10 12"});
    EXPECT_EQ(l.seekCalls(), (QStringList{"seek 10/25", "seek 40/25"}));
    EXPECT_EQ(l.lane->inFlightFrame(), 40);
    EXPECT_FALSE(l.lane->queuedSeekFrame());
    EXPECT_EQ(l.linesStartingWith("seek "),
              (QStringList{"seek completion frame=10 finished=true landed=10/25 error_ms=0.0000 "
                           "latency_ms=12.00",
                           "seek begin frame=40 time=40/25 seconds=1.600000"}));

    l.now += 7'500'000;
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    EXPECT_EQ(l.completed, (QStringList{"finished 10 12", "finished 40 7.5"}));
    EXPECT_FALSE(l.lane->isSeekInFlight());
    EXPECT_FALSE(l.player->hasPendingSeek());
}

TEST(VideoPlayerLane, RequestsForTheFrameInFlightOrWaitingAreDropped) {
    Lane l;
    l.loadReady();
    l.lane->seekExactly(frameAt25(10), 10, false); // A
    l.player->setRate(1.0, frameAt25(10), l.now);  // something set the player going
    l.lane->seekExactly(frameAt25(10), 10, true);  // A again
    // Dropped, yet the player is paused and the context follows the request.
    EXPECT_EQ(l.player->rate(), 0.0);
    EXPECT_EQ(l.lane->audioPlaybackContext(), VideoAudioPlaybackContext::scrub);
    EXPECT_FALSE(l.lane->queuedSeekFrame());

    l.lane->seekExactly(frameAt25(20), 20, false); // B waits
    l.lane->seekExactly(frameAt25(20), 20, false); // B again: dropped
    EXPECT_EQ(l.lane->queuedSeekFrame(), 20);
    EXPECT_EQ(l.linesStartingWith("seek queued"), QStringList{"seek queued latest frame=20"});
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    EXPECT_EQ(l.seekCalls(), (QStringList{"seek 10/25", "seek 20/25"}));
}

// A DAW parked on A moves on to B while A is on its way, and comes back to A before A lands: the
// picture stays on A, reported once; B, overtaken, never runs, which would leave the picture on a
// frame the DAW has left. Back and forth as often: the last word stands.
TEST(VideoPlayerLane, ARequestBackToTheFrameInFlightDropsTheOneWaiting) {
    Lane l;
    l.loadReady();
    l.lane->seekExactly(frameAt25(10), 10, false); // A
    l.lane->seekExactly(frameAt25(20), 20, false); // B waits
    l.lane->seekExactly(frameAt25(10), 10, false); // A again
    EXPECT_FALSE(l.lane->queuedSeekFrame());
    l.lane->seekExactly(frameAt25(30), 30, false); // C waits
    l.lane->seekExactly(frameAt25(10), 10, false); // A again
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    EXPECT_EQ(l.completed, QStringList{"finished 10 0"});
    EXPECT_FALSE(l.lane->isSeekInFlight());
    EXPECT_FALSE(l.player->hasPendingSeek());
    EXPECT_EQ(l.seekCalls(), QStringList{"seek 10/25"});
    EXPECT_EQ(l.player->currentTime(), frameAt25(10));
}

// A change of the picture's adjustments while a park is on its way does not cut the park short: it
// lands and is reported, and is then drawn once more with the new values (unless a newer request
// follows anyway). While an anchor seek is on its way, nothing seeks beside it: the play start
// that follows it draws every frame anew.
TEST(VideoPlayerLane, ARedrawWhileASeekIsOnItsWayWaitsBehindIt) {
    Lane l;
    l.loadReady();
    l.lane->seekExactly(frameAt25(10), 10, false);
    l.lane->setPictureAdjustments(PictureAdjustments{0.2, 1.0, 1.0}, /*redrawsWhenPaused=*/true);
    EXPECT_EQ(l.seekCalls(), QStringList{"seek 10/25"});
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    EXPECT_EQ(l.seekCalls(), (QStringList{"seek 10/25", "seek 10/25"}));
    // The picture of the middle of frame 10 at 25 fps, as the park asked.
    EXPECT_EQ(l.player->seekPictureTimes().back(), MediaTime(21, 50));
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    EXPECT_EQ(l.completed, (QStringList{"finished 10 0", "finished 10 0"}));

    // A newer request waits already: it draws with the new values.
    l.settle();
    l.lane->seekExactly(frameAt25(12), 12, false);
    l.lane->seekExactly(frameAt25(14), 14, false);
    l.lane->setPictureAdjustments(PictureAdjustments{0.3, 1.0, 1.0}, /*redrawsWhenPaused=*/true);
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    EXPECT_FALSE(l.player->hasPendingSeek());
    EXPECT_EQ(l.seekCalls(), (QStringList{"seek 12/25", "seek 14/25"}));
    EXPECT_EQ(l.completed, (QStringList{"finished 12 0", "finished 14 0"}));

    // An anchor seek on its way lands, and its completion is called.
    l.settle();
    std::optional<bool> anchored;
    l.lane->seekForPlaybackAnchor(frameAt25(54), 54,
                                  [&](bool finished, double, MediaTime) { anchored = finished; });
    l.lane->setPictureAdjustments(PictureAdjustments{0.1, 1.0, 1.0}, /*redrawsWhenPaused=*/true);
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    EXPECT_EQ(anchored, true);
    EXPECT_EQ(l.seekCalls(), QStringList{"seek 54/25"});
    EXPECT_FALSE(l.player->hasPendingSeek());
}

// The DAW names the frame on its way again, or goes to another and comes back, while the park
// with the old adjustments is still on its way: the park lands and is drawn once more with the new
// values all the same.
TEST(VideoPlayerLane, ARedrawStaysDueWhenTheDawNamesTheFrameOnItsWayAgain) {
    for (const bool awayAndBack : {false, true}) {
        SCOPED_TRACE(awayAndBack ? "away and back" : "the same frame again");
        Lane l;
        l.loadReady();
        l.lane->seekExactly(frameAt25(10), 10, false);
        l.lane->setPictureAdjustments(PictureAdjustments{0.2, 1.0, 1.0},
                                      /*redrawsWhenPaused=*/true);
        if (awayAndBack) {
            l.lane->seekExactly(frameAt25(30), 30, false);
        }
        l.lane->seekExactly(frameAt25(10), 10, false);
        ASSERT_TRUE(l.player->finishPendingSeek(true));
        EXPECT_EQ(l.seekCalls(), (QStringList{"seek 10/25", "seek 10/25"}));
        ASSERT_TRUE(l.player->finishPendingSeek(true));
        EXPECT_FALSE(l.player->hasPendingSeek());
        EXPECT_EQ(l.completed, (QStringList{"finished 10 0", "finished 10 0"}));
        EXPECT_EQ(l.player->currentTime(), frameAt25(10));
    }
}

TEST(VideoPlayerLane, AnUnfinishedSeekIsReportedAndTheQueueMovesOn) {
    Lane l;
    l.loadReady();
    l.lane->seekExactly(frameAt25(10), 10, false);
    l.lane->seekExactly(frameAt25(20), 20, false);
    ASSERT_TRUE(l.player->finishPendingSeek(false));
    EXPECT_EQ(l.completed, QStringList{"unfinished 10 0"});
    EXPECT_EQ(l.lane->inFlightFrame(), 20);
}

TEST(VideoPlayerLane, AnAnchorSeekCancelsAllSeekWorkAndStaleCompletionsAreOnlyLogged) {
    Lane l;
    l.loadReady();
    l.lane->seekExactly(frameAt25(10), 10, false); // in flight
    l.lane->seekExactly(frameAt25(20), 20, false); // waiting
    const uint64_t generation = l.lane->lifecycleGeneration();

    std::optional<std::tuple<bool, double, MediaTime>> anchor;
    l.lane->seekForPlaybackAnchor(frameAt25(54), 54, [&](bool f, double latency, MediaTime t) {
        anchor = std::make_tuple(f, latency, t);
    });
    EXPECT_EQ(l.lane->lifecycleGeneration(), generation + 1);
    EXPECT_EQ(l.lane->audioPlaybackContext(), VideoAudioPlaybackContext::anchoring);
    EXPECT_EQ(l.lane->inFlightFrame(), 54);
    EXPECT_FALSE(l.lane->queuedSeekFrame());
    EXPECT_EQ(l.seekCalls(), (QStringList{"seek 10/25", "seek 54/25"}));
    EXPECT_TRUE(l.log.contains("anchor seek requested frame=54"));

    // The cancelled seek of frame 10 completes unfinished through the event loop: a log
    // line, no report, and frame 20 never runs.
    l.log.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(l.log, QStringList{"seek completion frame=10 finished=false landed=54/25 "
                                 "error_ms=1760.0000 latency_ms=0.00"});
    EXPECT_TRUE(l.completed.isEmpty());
    EXPECT_FALSE(anchor);

    l.now += 20 * ms;
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    ASSERT_TRUE(anchor);
    EXPECT_EQ(*anchor, std::make_tuple(true, 20.0, frameAt25(54)));
    EXPECT_EQ(l.completed, QStringList{"finished 54 20"});
    EXPECT_EQ(l.seekCalls(), (QStringList{"seek 10/25", "seek 54/25"}));
}

TEST(VideoPlayerLane, AnAnchorSeekWithoutItemReportsAtOnce) {
    Lane l;
    std::optional<std::tuple<bool, double, MediaTime>> anchor;
    l.lane->seekForPlaybackAnchor(frameAt25(54), 54, [&](bool f, double latency, MediaTime t) {
        anchor = std::make_tuple(f, latency, t);
    });
    ASSERT_TRUE(anchor);
    EXPECT_EQ(*anchor, std::make_tuple(false, 0.0, MediaTime::invalid()));
    EXPECT_EQ(l.lane->lifecycleGeneration(), 0u);
    EXPECT_TRUE(l.log.isEmpty());
}

TEST(VideoPlayerLane, InvalidatingSeeksLetsTheNextRequestStartAtOnce) {
    Lane l;
    l.loadReady();
    l.lane->seekExactly(frameAt25(10), 10, false);
    l.lane->invalidateSeeks();
    EXPECT_FALSE(l.lane->isSeekInFlight());
    l.lane->seekExactly(frameAt25(30), 30, false);
    EXPECT_EQ(l.seekCalls(), (QStringList{"seek 10/25", "seek 30/25"}));
    EXPECT_FALSE(l.lane->queuedSeekFrame());
    // The first seek's completion arrives stale and changes nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(l.completed.isEmpty());
    EXPECT_EQ(l.lane->inFlightFrame(), 30);
}

TEST(VideoPlayerLane, CompletionsAfterTheLaneIsGoneDoNothing) {
    Lane l;
    l.loadReady();
    bool called = false;
    l.lane->seekForPlaybackAnchor(frameAt25(5), 5, [&](bool, double, MediaTime) { called = true; });
    // The player outlives nothing here: destroying the lane destroys it with its pending
    // seek, and queued completions of the lane must not run.
    l.lane->seekExactly(frameAt25(6), 6, false);
    l.lane.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(VideoPlayerLane, PlaybackStartsOnTheAnchorsHostTime) {
    Lane l;
    l.loadReady();
    // Anchor 30 ms in the past: the player gets the anchor's own host time.
    const uint64_t anchorHost = l.now - 30 * ms;
    l.lane->startPlayback(frameAt25(54), anchorHost);
    EXPECT_EQ(l.player->calls().filter("setRate"),
              QStringList{"setRate 1 54/25 " + QString::number(anchorHost)});
    EXPECT_EQ(l.lane->audioPlaybackContext(), VideoAudioPlaybackContext::playing);
    EXPECT_EQ(l.log.last(), "the movie player host-clock play rate=1.0 muted=true "
                            "anchor_item=54/25 anchor_host=" +
                                QString::number(anchorHost) + "/1000000000 seek_elapsed_ms=30.000");
    // 30 ms after the anchor the item stands at frame 54 + 0.75.
    EXPECT_EQ(l.player->currentTime(), MediaTime::add(frameAt25(54), MediaTime(30, 1000)));

    // An anchor in the future counts as now.
    l.player->clearCalls();
    l.lane->startPlayback(frameAt25(60), l.now + 500 * ms);
    EXPECT_EQ(l.player->calls().filter("setRate"),
              QStringList{"setRate 1 60/25 " + QString::number(l.now)});
    EXPECT_TRUE(l.log.last().endsWith(" seek_elapsed_ms=0.000"));
}

// A start from the very anchor the lane plays from (a lane that played ahead of its item, handed
// over) leaves the player going as it is; any pause, seek or load ends that, and another anchor
// starts it anew.
TEST(VideoPlayerLane, AStartFromTheAnchorItPlaysFromGoesOnAsItIs) {
    Lane l;
    l.loadReady();
    const MediaTime anchor(-37, 25);
    const uint64_t anchorHost = l.now - 10 * ms;
    EXPECT_FALSE(l.lane->isPlayingFrom(anchor, anchorHost));
    l.lane->startPlayback(anchor, anchorHost);
    EXPECT_TRUE(l.lane->isPlayingFrom(anchor, anchorHost));
    EXPECT_FALSE(l.lane->isPlayingFrom(anchor, anchorHost + 1));
    l.settle();
    l.now += 1480 * ms;
    l.lane->startPlayback(anchor, anchorHost);
    EXPECT_TRUE(l.player->calls().filter(QRegularExpression("setRate|seek|pause")).isEmpty())
        << l.player->calls().join(", ").toStdString();
    EXPECT_TRUE(l.log.filter("host-clock play").isEmpty());
    EXPECT_EQ(l.lane->audioPlaybackContext(), VideoAudioPlaybackContext::playing);

    l.lane->startPlayback(frameAt25(3), l.now);
    EXPECT_EQ(l.player->calls().filter("setRate").size(), 1);
    EXPECT_FALSE(l.lane->isPlayingFrom(anchor, anchorHost));

    const std::function<void(Lane&)> stops[] = {
        [](Lane& lane) { lane.lane->pauseAndCancelPendingSeeks(QStringLiteral("stop")); },
        [](Lane& lane) { lane.lane->silence(); },
        [](Lane& lane) { lane.lane->seekExactly(frameAt25(3), 3, false); },
        [](Lane& lane) { lane.lane->prepareQuietly(frameAt25(3)); },
        [](Lane& lane) { lane.loadReady(QStringLiteral("/movies/b.mov")); },
    };
    for (const auto& stop : stops) {
        l.lane->startPlayback(anchor, anchorHost);
        ASSERT_TRUE(l.lane->isPlayingFrom(anchor, anchorHost));
        stop(l);
        EXPECT_FALSE(l.lane->isPlayingFrom(anchor, anchorHost));
        l.settle();
        l.lane->startPlayback(anchor, anchorHost);
        EXPECT_EQ(l.player->calls().filter("setRate").size(), 1);
        l.settle();
    }
}

TEST(VideoPlayerLane, AStartBeforeTheItemIsReadyWaitsAndKeepsItsAnchor) {
    Lane l;
    l.lane->load(QStringLiteral("/movies/a.mov"), l.id);
    l.settle();
    const uint64_t anchorHost = l.now;
    l.lane->startPlayback(frameAt25(54), anchorHost);
    EXPECT_TRUE(l.lane->hasPendingPlaybackStart());
    EXPECT_TRUE(l.player->calls().filter("setRate").isEmpty());
    EXPECT_EQ(l.log.last(), "the movie player play deferred reason=item-not-ready");

    // Loading takes 250 ms; the start absorbs it.
    l.now += 250 * ms;
    l.log.clear();
    l.player->finishLoading(videoAndAudio(), frameAt25(125));
    EXPECT_FALSE(l.lane->hasPendingPlaybackStart());
    EXPECT_EQ(
        l.linesStartingWith("the movie player"),
        (QStringList{"the movie player deferred play resumed",
                     "the movie player host-clock play rate=1.0 muted=true "
                     "anchor_item=54/25 anchor_host=" +
                         QString::number(anchorHost) + "/1000000000 seek_elapsed_ms=250.000"}));
    // 54/25 s + 0.25 s = 60.25 frames.
    EXPECT_EQ(l.player->currentTime(), MediaTime::add(frameAt25(54), MediaTime(1, 4)));

    // A later status report does not start it again.
    l.player->clearCalls();
    l.player->finishLoading(videoAndAudio(), frameAt25(125));
    EXPECT_TRUE(l.player->calls().filter("setRate").isEmpty());
}

TEST(VideoPlayerLane, AWaitingStartIsDroppedByPauseSilenceLoadAndUnload) {
    const std::vector<std::pair<const char*, std::function<void(Lane&)>>> droppers = {
        {"pause", [](Lane& l) { l.lane->pauseAndCancelPendingSeeks(QStringLiteral("stop")); }},
        {"silence", [](Lane& l) { l.lane->silence(); }},
        {"load", [](Lane& l) { l.lane->load(QStringLiteral("/movies/b.mov"), l.id); }},
        {"unload", [](Lane& l) { l.lane->unload(); }},
    };
    for (const auto& [name, drop] : droppers) {
        SCOPED_TRACE(name);
        Lane l;
        l.lane->load(QStringLiteral("/movies/a.mov"), l.id);
        l.lane->startPlayback(frameAt25(54), l.now);
        drop(l);
        EXPECT_FALSE(l.lane->hasPendingPlaybackStart());
        l.player->clearCalls();
        if (l.player->hasItem()) {
            l.player->finishLoading(videoAndAudio(), frameAt25(125));
        }
        EXPECT_TRUE(l.player->calls().filter("setRate").isEmpty());
        EXPECT_EQ(l.player->rate(), 0.0);
    }
}

TEST(VideoPlayerLane, PauseLogsItsReasonAndSilenceDoesNot) {
    Lane l;
    l.loadReady();
    l.lane->startPlayback(frameAt25(0), l.now);
    l.lane->pauseAndCancelPendingSeeks(QStringLiteral("stop"));
    EXPECT_EQ(l.player->rate(), 0.0);
    EXPECT_EQ(l.lane->audioPlaybackContext(), VideoAudioPlaybackContext::silent);
    EXPECT_EQ(l.log.last(), "the movie player pause reason=stop");
    l.log.clear();
    l.lane->startPlayback(frameAt25(0), l.now);
    l.log.clear();
    l.lane->silence();
    EXPECT_EQ(l.player->rate(), 0.0);
    EXPECT_TRUE(l.linesStartingWith("the movie player").isEmpty());
}

// The audio decision table: which context lets sound through with which settings.
TEST(VideoPlayerLane, AudioRulesFollowTheContextAndTheSettings) {
    struct Case {
        const char* name;
        VideoAudioSettings settings;
        VideoAudioPlaybackContext context;
        bool tracksEnabled;
        bool muted;
    };
    using C = VideoAudioPlaybackContext;
    const VideoAudioSettings on{true, false, 1.0, false};
    const VideoAudioSettings onWithScrub{true, false, 0.8, true};
    const VideoAudioSettings silentVolume{true, false, 0.0, true};
    const VideoAudioSettings muted{true, true, 1.0, true};
    const VideoAudioSettings disabled{false, false, 1.0, true};
    const Case cases[] = {
        {"on silent", on, C::silent, false, true},
        {"on scrub", on, C::scrub, false, true},
        {"on anchoring", on, C::anchoring, true, true},
        {"on playing", on, C::playing, true, false},
        {"scrub-sound silent", onWithScrub, C::silent, false, true},
        {"scrub-sound scrub", onWithScrub, C::scrub, true, false},
        {"scrub-sound anchoring", onWithScrub, C::anchoring, true, true},
        {"scrub-sound playing", onWithScrub, C::playing, true, false},
        // A volume of 0 turns the tracks off but leaves the mute flag to the context.
        {"volume 0 playing", silentVolume, C::playing, false, false},
        {"volume 0 scrub", silentVolume, C::scrub, false, false},
        {"muted playing", muted, C::playing, false, true},
        {"muted scrub", muted, C::scrub, false, true},
        {"disabled playing", disabled, C::playing, false, true},
        {"disabled scrub", disabled, C::scrub, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane l;
        l.loadReady();
        l.lane->setAudioSettings(c.settings);
        switch (c.context) {
        case C::silent:
            l.lane->prepareQuietly(frameAt25(3));
            break;
        case C::scrub:
            l.lane->seekExactly(frameAt25(3), 3, true);
            break;
        case C::anchoring:
            l.lane->seekForPlaybackAnchor(frameAt25(3), 3, {});
            break;
        case C::playing:
            l.lane->startPlayback(frameAt25(3), l.now);
            break;
        }
        EXPECT_EQ(l.lane->audioPlaybackContext(), c.context);
        EXPECT_EQ(l.player->isTrackEnabled(1), c.tracksEnabled);
        EXPECT_EQ(l.player->isMuted(), c.muted);
        EXPECT_EQ(l.player->volume(), static_cast<float>(c.settings.volume));
        ASSERT_FALSE(l.trackReports.empty());
        EXPECT_EQ(l.trackReports.back(), std::make_pair(1, c.tracksEnabled));
        EXPECT_EQ(l.log.filter("audio tracks").last(),
                  QStringLiteral("audio tracks count=1 enabled=") +
                      (c.tracksEnabled ? "true" : "false") +
                      " context=" + VideoAudioPlaybackContexts::texts.text(c.context));
    }
}

// Every positioning seek that may let sound through, with the movie's sound on, not muted, above
// volume 0 and allowed while positioning, asks for a snippet of the sound at its own time, after
// the tracks are on and the player unmuted: also one the queue keeps waiting or drops for the
// picture. Any other setting, or a seek that lets no sound through, asks for none.
TEST(VideoPlayerLane, APositioningSeekAsksForASnippetOfTheSoundWhereTheSettingsLetItThrough) {
    struct Case {
        const char* name;
        VideoAudioSettings settings;
        bool allowsScrubAudio;
        bool snippets;
    };
    const Case cases[] = {
        {"previews on", {true, false, 0.8, true}, true, true},
        {"a seek without sound", {true, false, 0.8, true}, false, false},
        {"previews off", {true, false, 0.8, false}, true, false},
        {"the movie's sound off", {false, false, 0.8, true}, true, false},
        {"muted", {true, true, 0.8, true}, true, false},
        {"volume 0", {true, false, 0.0, true}, true, false},
    };
    const QString length = VideoPlayerLane::scrubPreviewLength().text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane l;
        l.loadReady();
        l.lane->setAudioSettings(c.settings);
        l.settle();
        // In flight, then waiting, then dropped as the frame in flight, then waiting again.
        for (const int64_t frame : {3, 4, 3, 5}) {
            l.lane->seekExactly(frameAt25(frame), frame, c.allowsScrubAudio);
        }
        const QStringList snippets = l.player->calls().filter("previewSound");
        if (!c.snippets) {
            EXPECT_TRUE(snippets.isEmpty()) << snippets.join(", ").toStdString();
            continue;
        }
        EXPECT_EQ(snippets,
                  (QStringList{"previewSound 3/25 " + length, "previewSound 4/25 " + length,
                               "previewSound 3/25 " + length, "previewSound 5/25 " + length}));
        const QStringList calls = l.player->calls();
        EXPECT_LT(calls.indexOf("setMuted false"), calls.indexOf("previewSound 3/25 " + length));
        EXPECT_TRUE(l.player->isTrackEnabled(1));
    }
}

TEST(VideoPlayerLane, TrackFlagsAreWrittenOnlyWhereTheyDiffer) {
    Lane l;
    const std::vector<Track> twoAudio = {{0, Track::MediaType::video, true},
                                         {1, Track::MediaType::audio, true},
                                         {2, Track::MediaType::audio, false}};
    l.lane->load(QStringLiteral("/movies/a.mov"), l.id);
    l.player->clearCalls();
    l.player->finishLoading(twoAudio, frameAt25(125));
    // The ready report turns off only the track that was on.
    EXPECT_EQ(l.player->calls(), QStringList{"setTrackEnabled 1 false"});
    EXPECT_EQ(l.trackReports.back(), std::make_pair(2, false));

    l.lane->setAudioSettings({true, false, 1.0, false});
    l.player->clearCalls();
    l.lane->startPlayback(frameAt25(0), l.now);
    EXPECT_EQ(l.player->calls().filter("setTrackEnabled"),
              (QStringList{"setTrackEnabled 1 true", "setTrackEnabled 2 true"}));
    l.player->clearCalls();
    l.lane->startPlayback(frameAt25(0), l.now);
    EXPECT_TRUE(l.player->calls().filter("setTrackEnabled").isEmpty());
    EXPECT_EQ(l.trackReports.back(), std::make_pair(2, true));
}

TEST(VideoPlayerLane, AMovieWithoutSoundAndAnUnloadReportNoTracks) {
    Lane l;
    l.lane->setAudioSettings({true, false, 1.0, true});
    l.loadReady(QStringLiteral("/movies/mute.mov"), {{0, Track::MediaType::video, true}});
    l.lane->startPlayback(frameAt25(0), l.now);
    EXPECT_EQ(l.trackReports.back(), std::make_pair(0, false));
    EXPECT_FALSE(l.player->isMuted());

    l.trackReports.clear();
    l.lane->unload();
    ASSERT_FALSE(l.trackReports.empty());
    EXPECT_EQ(l.trackReports.back(), std::make_pair(0, false));
    EXPECT_TRUE(l.player->isMuted());
    EXPECT_EQ(l.lane->audioPlaybackContext(), VideoAudioPlaybackContext::silent);
}

TEST(VideoPlayerLane, QuietPrerollSeeksOutsideTheQueueWithoutReports) {
    Lane l;
    l.loadReady();
    l.lane->seekExactly(frameAt25(10), 10, true);
    const uint64_t generation = l.lane->lifecycleGeneration();
    l.log.clear();
    l.lane->prepareQuietly(frameAt25(0));
    EXPECT_EQ(l.lane->audioPlaybackContext(), VideoAudioPlaybackContext::silent);
    EXPECT_EQ(l.lane->lifecycleGeneration(), generation);
    EXPECT_EQ(l.lane->inFlightFrame(), 10);
    EXPECT_EQ(l.seekCalls(), (QStringList{"seek 10/25", "seek 0/25"}));
    EXPECT_TRUE(l.linesStartingWith("seek").isEmpty());
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    // The queue's own seek was superseded by the player and completes unfinished.
    QCoreApplication::processEvents();
    EXPECT_EQ(l.completed, QStringList{"unfinished 10 0"});
}

// A positioning seek, the request that waited behind it and an anchor seek whose time is the start
// of the frame they name at the movie's own rate show the picture at the middle of that frame, and
// so does the redraw of the picture paused where one of them asked; the player still stands at
// the frame's start. A quiet pre-roll by time alone, the redraw of a picture paused anywhere else,
// a frame number the time does not lie in at the movie's rate (frame 10 at 12/25 s, as a version
// at another rate counts it) and a movie whose rate is not known show the picture at the time
// itself.
TEST(VideoPlayerLane, AFrameNamedAtTheMoviesRateShowsThePictureAtItsMiddle) {
    Lane l;
    l.loadReady();
    const size_t before = l.player->seekPictureTimes().size();
    l.lane->seekExactly(frameAt25(10), 10, true);
    l.lane->seekExactly(frameAt25(12), 12, true); // waiting
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    // The waiting park runs: the player stands at the start of frame 12.
    EXPECT_EQ(l.player->currentTime(), frameAt25(12));
    l.lane->prepareQuietly(frameAt25(3));
    l.lane->seekForPlaybackAnchor(frameAt25(54), 54, {});
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    l.lane->setPictureAdjustments(PictureAdjustments{0.2, 1.0, 1.0}, /*redrawsWhenPaused=*/true);
    l.lane->prepareQuietly(frameAt25(7));
    l.lane->setPictureAdjustments(PictureAdjustments{0.3, 1.0, 1.0}, /*redrawsWhenPaused=*/true);
    l.lane->prepareQuietly(frameAt25(8), 8);
    l.lane->seekExactly(frameAt25(12), 10, true);
    EXPECT_EQ(l.seekCalls(),
              (QStringList{"seek 10/25", "seek 12/25", "seek 3/25", "seek 54/25", "seek 54/25",
                           "seek 7/25", "seek 7/25", "seek 8/25", "seek 12/25"}));
    const std::vector<MediaTime> pictures(l.player->seekPictureTimes().begin() + before,
                                          l.player->seekPictureTimes().end());
    EXPECT_EQ(pictures,
              (std::vector<MediaTime>{MediaTime(21, 50), MediaTime(25, 50), MediaTime(3, 25),
                                      MediaTime(109, 50), MediaTime(109, 50), MediaTime(7, 25),
                                      MediaTime(7, 25), MediaTime(17, 50), MediaTime(12, 25)}));

    Lane unknown;
    unknown.lane->load(QStringLiteral("/movies/a.mov"), unknown.id);
    unknown.player->finishLoading(videoAndAudio(), frameAt25(125));
    unknown.lane->seekExactly(frameAt25(10), 10, true);
    EXPECT_EQ(unknown.player->seekPictureTimes().back(), frameAt25(10));
}

TEST(VideoPlayerLane, OnlyNonIdentityAdjustmentsInstallTheFilter) {
    Lane l;
    l.loadReady();
    EXPECT_FALSE(l.player->hasFrameFilter());
    EXPECT_FALSE(l.lane->hasPictureFilter());

    // Paused: the filter goes in and one seek to the current time redraws the frame.
    l.lane->seekExactly(frameAt25(7), 7, false);
    ASSERT_TRUE(l.player->finishPendingSeek(true));
    l.player->clearCalls();
    const PictureAdjustments bright{0.25, 1.0, 1.0};
    l.lane->setPictureAdjustments(bright, true);
    EXPECT_EQ(l.player->calls(), (QStringList{"setFrameFilter on", "seek 7/25"}));

    // The filter reads the values of the moment for every frame.
    QImage grey(4, 2, QImage::Format_RGB32);
    grey.fill(qRgb(100, 100, 100));
    QImage picture = grey;
    l.player->frameFilter()(picture);
    EXPECT_GT(qRed(picture.pixel(0, 0)), 100);
    l.player->clearCalls();
    l.lane->setPictureAdjustments({-0.25, 1.0, 1.0}, false);
    EXPECT_TRUE(l.player->calls().isEmpty()) << "the same filter serves the new values";
    picture = grey;
    l.player->frameFilter()(picture);
    EXPECT_LT(qRed(picture.pixel(0, 0)), 100);

    // Playing: no redraw seek.
    l.lane->startPlayback(frameAt25(7), l.now);
    l.player->clearCalls();
    l.lane->setPictureAdjustments({0.0, 1.5, 1.0}, true);
    EXPECT_TRUE(l.player->calls().filter("seek").isEmpty());
    // Each value reaches the filter as its own control: contrast 1.5 spreads grey 100 away
    // from middle grey, (100 − 127.5) · 1.5 + 127.5 = 86.25, which saturation would not.
    picture = grey;
    l.player->frameFilter()(picture);
    EXPECT_NEAR(qRed(picture.pixel(0, 0)), 86, 1);
    // Saturation 0 turns pure red into its luma grey, 0.2125 · 255 = 54.
    l.lane->setPictureAdjustments({0.0, 1.0, 0.0}, false);
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    l.player->frameFilter()(red);
    EXPECT_NEAR(qGreen(red.pixel(0, 0)), 54, 1);

    // Identity removes the filter; a paused frame is drawn again once, unfiltered.
    l.lane->pauseAndCancelPendingSeeks(QStringLiteral("stop"));
    l.player->clearCalls();
    l.lane->setPictureAdjustments(PictureAdjustments::standard(), true);
    EXPECT_FALSE(l.player->hasFrameFilter());
    EXPECT_FALSE(l.lane->hasPictureFilter());
    EXPECT_EQ(l.player->calls().filter("seek "), QStringList{"seek 7/25"});
    l.player->clearCalls();
    l.lane->setPictureAdjustments(PictureAdjustments::standard(), true);
    EXPECT_TRUE(l.player->calls().isEmpty());
}

TEST(VideoPlayerLane, LoadingGivesTheNewItemAFilterOnlyForNonIdentityAdjustments) {
    Lane l;
    l.lane->setPictureAdjustments({0.0, 1.0, 0.5}, true);
    // Without an item only the values are kept.
    EXPECT_FALSE(l.player->hasFrameFilter());
    EXPECT_TRUE(l.player->calls().filter("seek").isEmpty());
    l.lane->load(QStringLiteral("/movies/a.mov"), l.id);
    EXPECT_TRUE(l.player->hasFrameFilter());
    // The filter is in place before the item opens.
    const QStringList calls = l.player->calls();
    EXPECT_LT(calls.indexOf("setFrameFilter on"), calls.indexOf("load /movies/a.mov"));

    l.lane->setPictureAdjustments(PictureAdjustments::standard(), false);
    l.lane->load(QStringLiteral("/movies/b.mov"), l.id);
    EXPECT_FALSE(l.player->hasFrameFilter());
    l.lane->unload();
    EXPECT_FALSE(l.player->hasFrameFilter());
}
