#include "Model/PlaybackService.h"

#include "Diagnostics/DiagnosticsLogger.h"
#include "Platform/UserDefaults.h"
#include "Playback/VideoPlayerEngine.h"
#include "Playback/VideoPlayerLane.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/FakeMoviePlayer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The playback alone: a real engine over scripted players, the visual clock, a clock the test
// sets, and a log nobody reads.
struct Rig {
    QTemporaryDir dir;
    UserDefaults standard{dir.filePath(QStringLiteral("standard.plist"))};
    DiagnosticsLogger logger{standard, dir.filePath(QStringLiteral("frame-sync.log")),
                             [](int, const QString&) {}};
    uint64_t nowNanoseconds = 5'000'000'000;
    std::vector<FakeMoviePlayer*> players;
    VideoPlayerEngine engine{[this] {
                                 auto player = std::make_unique<FakeMoviePlayer>(
                                     [this] { return nowNanoseconds; });
                                 players.push_back(player.get());
                                 return player;
                             },
                             [this] { return nowNanoseconds; }};
    VisualTimelinePositionProvider clock;
    std::unique_ptr<PlaybackService> playback = std::make_unique<PlaybackService>(
        engine, clock, [this] { return nowNanoseconds; }, ModelLog(logger));

    // A reel placed at 01:00:00:00 on a 25 fps timeline, played from its start.
    PlaybackService::FreeRunStart firstPlacement(const QUuid& slotID) const {
        return {FrameRate::fps25(), FrameRate::fps25(),
                PlaybackService::FreeRunStart::Placement{slotID, QStringLiteral("/m/reel.mov"),
                                                         90000, MediaTime::zero(), 0,
                                                         FrameRate::fps25()}};
    }
};

constexpr int64_t placedAt = 90000; // 01:00:00:00 at 25 fps

} // namespace

// Free run of a first placement: the clock stands on the placement while its movie loads, rolls
// from there once the first frame lands, and a stop leaves it on the timeline frame the movie
// reached. A stop before the landing, or a service gone by then, starts nothing.
TEST(PlaybackServiceTest, FreeRunOfTheFirstPlacementRollsOnceItsFirstFrameLands) {
    Rig r;
    const QUuid slotID = QUuid::createUuid();
    r.playback->startFreeRun(r.firstPlacement(slotID));
    EXPECT_EQ(r.engine.activeLane().itemID(), slotID);
    ASSERT_NE(r.clock.snapshot().asPositioned(), nullptr);
    EXPECT_EQ(r.clock.snapshot().asPositioned()->assetFrame, placedAt);
    ASSERT_EQ(r.players.size(), 1u);
    FakeMoviePlayer& player = *r.players.front();
    player.finishLoading({}, MediaTime(600, 60));
    QCoreApplication::processEvents();
    ASSERT_TRUE(player.finishPendingSeek());
    QCoreApplication::processEvents();
    EXPECT_EQ(player.rate(), 1.0);
    const auto* playing = r.clock.snapshot().asPlaying();
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(playing->anchorAssetFrame, placedAt);
    EXPECT_EQ(playing->anchorHostTimeNanoseconds, r.nowNanoseconds);

    // Two seconds on, the stop stands the clock 50 frames into the placement.
    r.nowNanoseconds += 2'000'000'000;
    r.playback->stopFreeRun(FrameRate::fps25(), FrameRate::fps25());
    EXPECT_EQ(player.rate(), 0.0);
    ASSERT_NE(r.clock.snapshot().asPositioned(), nullptr);
    EXPECT_EQ(r.clock.snapshot().asPositioned()->assetFrame, placedAt + 50);

    // Started and stopped before the landing: the late landing starts nothing.
    r.playback->startFreeRun(r.firstPlacement(slotID));
    r.playback->stopFreeRun(FrameRate::fps25(), FrameRate::fps25());
    player.finishPendingSeek();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_EQ(r.clock.snapshot().asPlaying(), nullptr);

    // Started, and the service gone before the landing: nothing starts either.
    r.playback->startFreeRun(r.firstPlacement(slotID));
    r.playback.reset();
    player.finishPendingSeek();
    QCoreApplication::processEvents();
    EXPECT_EQ(player.rate(), 0.0);
    EXPECT_EQ(r.clock.snapshot().asPlaying(), nullptr);
}

// The compare lane is armed once for a version: arming it again as it stands seeks nothing, the
// swap exchanges the lanes only when one is armed, and a release empties it.
TEST(PlaybackServiceTest, TheCompareLaneIsArmedOnceAndSwappedOnlyWhenArmed) {
    Rig r;
    const QUuid slotID = QUuid::createUuid();
    const QUuid active = QUuid::createUuid();
    const QUuid compare = QUuid::createUuid();
    r.engine.activate(slotID, QStringLiteral("/m/a.mov"), FrameRate::fps25());
    EXPECT_FALSE(r.playback->swapWithCompare());

    r.playback->armCompare(compare, QStringLiteral("/m/b.mov"), slotID, active, FrameRate::fps25());
    ASSERT_NE(r.engine.compareLane(), nullptr);
    ASSERT_EQ(r.players.size(), 2u);
    FakeMoviePlayer& comparePlayer = *r.players.back();
    const qsizetype callsAfterArming = comparePlayer.calls().size();
    r.playback->armCompare(compare, QStringLiteral("/m/b.mov"), slotID, active, FrameRate::fps25());
    EXPECT_EQ(comparePlayer.calls().size(), callsAfterArming)
        << comparePlayer.calls().join(", ").toStdString();
    EXPECT_EQ(r.players.size(), 2u);

    EXPECT_TRUE(r.playback->swapWithCompare());
    EXPECT_EQ(&r.engine.player(), &comparePlayer);

    r.playback->releaseCompare();
    EXPECT_FALSE(r.playback->swapWithCompare());
    EXPECT_EQ(&r.engine.player(), &comparePlayer);
}
