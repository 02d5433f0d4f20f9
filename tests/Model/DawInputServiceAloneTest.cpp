#include "Model/DawInputService.h"

#include "Midi/HUIPacketReader.h"
#include "Model/TimelineEditorParts.h"
#include "Playback/PlaybackSyncController.h"
#include "Playback/VideoPlayerLane.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/HostClockUnits.h"
#include "support/HuiTimeDisplayBytes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace HostClockUnits;
using namespace std::chrono_literals;

namespace {

const std::vector<uint8_t> huiPing{0x90, 0x00, 0x00};

// The DAW's input alone over the timeline editor's real small parts, wired as the model wires
// it: a settled timeline change configures the sync, the playback's status is shown. Packets
// are read by the reader the receive thread runs and handed over as the device hands them.
struct DawInputRig : TimelineEditorParts {
    uint64_t nowNanoseconds = 1000 * s;
    HUIPacketReader reader;
    DawInputService dawInput{DawInputService::Parts{defaults, playback, editor}, scheduler,
                             [this] { return nowNanoseconds; }, ModelLog(logger)};

    DawInputRig() {
        // As the model starts: the sync reports its status and logs.
        playback.start();
        QObject::connect(&editor, &TimelineEditorService::timelineChangeSettled, &dawInput,
                         [this] { dawInput.configurePlaybackSync(); });
        QObject::connect(&playback, &PlaybackService::syncStatusChanged, &dawInput,
                         &DawInputService::showSyncStatus);
    }

    void hand(const std::vector<uint8_t>& bytes, uint64_t hostTimeNanoseconds) {
        dawInput.accept(bytes, hostTimeNanoseconds, reader.read(bytes).display);
    }

    // One slot from 01:00:00:00 at 25 fps whose movie runs ten seconds, taken as an edit is.
    QUuid placeOneSlot() {
        using namespace TimelineTestSupport;
        const VideoTimeline placed =
            timeline({slot("01:00:00:00", {inspected("reel", FrameRate::fps25(), 10)})});
        editor.edit([&](VideoTimeline& edited) { edited = placed; },
                    TimelineEditorService::Persistence::notStored);
        return placed.items.front().id;
    }

    // The player of the active lane, its movie loaded as soon as asked.
    FakeMoviePlayer& activePlayer() {
        auto& player = dynamic_cast<FakeMoviePlayer&>(engine.player());
        if (player.hasItem() && player.status() == MoviePlayer::Status::unknown) {
            player.finishLoading({}, MediaTime(10, 1));
        }
        QCoreApplication::processEvents();
        return player;
    }
};

SMPTETimecode tc25(const char* text) {
    return SMPTETimecode::parse(QString::fromLatin1(text), FrameRate::fps25()).value();
}

} // namespace

// Alone: a display the receive thread read becomes the timecode, connects the DAW, reaches the
// sync as a position at the packet's time and seeks the placed movie to its frame; the picture
// area says where the DAW stands. Two seconds of silence on the tick lose the link, the last
// display staying shown.
TEST(DawInputServiceTest, AloneADisplayIsShownFollowedToItsFrameAndTheLinkLostInSilence) {
    DawInputRig r;
    const QUuid slotID = r.placeOneSlot();
    QSignalSpy timecodes(&r.dawInput, &DawInputService::timecodeChanged);
    QSignalSpy taken(&r.dawInput, &DawInputService::timeDisplayTaken);
    EXPECT_EQ(r.dawInput.timecode(), "--:--:--:--");

    r.hand(huiPing, 10 * s);
    EXPECT_TRUE(r.dawInput.isConnected());
    EXPECT_EQ(r.dawInput.huiConnectionState(), HUIConnectionState::disconnected);

    r.hand(huiTimeDisplayBytes("01:00:02:05"), 10 * s + 40 * ms);
    EXPECT_EQ(r.dawInput.timecode(), "01:00:02:05");
    EXPECT_EQ(timecodes.count(), 1);
    ASSERT_EQ(taken.count(), 1);
    EXPECT_EQ(r.dawInput.huiConnectionState(), HUIConnectionState::connected);
    EXPECT_TRUE(r.dawInput.hasReceivedHUITimeDisplay());
    const std::optional<HUIPositionEvent> event = r.playback.syncController().latestEvent();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->timecode, tc25("01:00:02:05"));
    EXPECT_EQ(event->hostTimeNanoseconds, 10 * s + 40 * ms);
    EXPECT_EQ(r.engine.activeLane().itemID(), slotID);
    FakeMoviePlayer& player = r.activePlayer();
    EXPECT_EQ(player.path(), "/movies/reel.mov");
    const QStringList seeks = player.calls().filter(QStringLiteral("seek "));
    ASSERT_FALSE(seeks.isEmpty()) << player.calls().join(", ").toStdString();
    EXPECT_EQ(seeks.last(), "seek 55/25") << player.calls().join(", ").toStdString();
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::ready());
    // The sync's status, as the playback reports it, is what is shown.
    EXPECT_EQ(r.dawInput.syncStateText(), r.playback.syncController().statusText());

    r.hand(huiTimeDisplayBytes("00:59:59:00"), 11 * s);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::beforeStart(tc25("01:00:00:00")));

    // Silence from 11 s: the later reading decides.
    r.dawInput.tick(11 * s, 13 * s - 1);
    EXPECT_TRUE(r.dawInput.isConnected());
    EXPECT_EQ(r.dawInput.huiConnectionState(), HUIConnectionState::connected);
    r.dawInput.tick(11 * s, 13 * s);
    EXPECT_FALSE(r.dawInput.isConnected());
    EXPECT_EQ(r.dawInput.huiConnectionState(), HUIConnectionState::disconnected);
    EXPECT_FALSE(r.dawInput.hasReceivedHUITimeDisplay());
    EXPECT_EQ(r.dawInput.timecode(), "00:59:59:00");
}

// Alone: a refused movie's notice stays 3 s and then gives way to what the picture area
// evaluates; a newer state shown meanwhile (another refusal, an inspection starting) is not
// undone by the late reset, and the end of that inspection evaluates again.
TEST(DawInputServiceTest, AloneAnUnsupportedNoticeLastsItsTimeUnlessSomethingNewerIsShown) {
    DawInputRig r;
    r.placeOneSlot();
    r.hand(huiTimeDisplayBytes("01:00:00:00"), 10 * s);
    ASSERT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::ready());
    QSignalSpy surfaces(&r.dawInput.videoSurface(), &PublishedVideoSurfaceState::changed);

    const QString reason = QStringLiteral("The file is damaged");
    r.dawInput.showUnsupportedVideo(reason);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::unsupported(reason));
    EXPECT_EQ(r.scheduler->pendingDelays(), std::vector<std::chrono::nanoseconds>{3000ms});
    r.scheduler->advance(2999ms);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::unsupported(reason));
    r.scheduler->advance(1ms);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::ready());
    EXPECT_EQ(surfaces.count(), 2);

    // A second refusal a second later: the first one's reset leaves it up its full time.
    r.dawInput.showUnsupportedVideo(reason);
    r.scheduler->advance(1000ms);
    r.dawInput.showUnsupportedVideo(std::nullopt);
    r.scheduler->advance(2000ms);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::unsupported(std::nullopt));
    r.scheduler->advance(1000ms);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::ready());

    // Newer: the reset finds the inspection's loading and leaves it.
    r.dawInput.showUnsupportedVideo(std::nullopt);
    r.dawInput.noteInspectionFlag(/*isInspecting=*/true, /*wasInspecting=*/false);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::loading());
    r.scheduler->advance(3000ms);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::loading());
    // While inspecting, a display keeps loading shown; the end of the inspection evaluates.
    r.hand(huiTimeDisplayBytes("01:00:20:00"), 11 * s);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::loading());
    r.dawInput.noteInspectionFlag(/*isInspecting=*/false, /*wasInspecting=*/true);
    EXPECT_EQ(r.dawInput.videoSurfaceState(), VideoSurfaceState::afterEnd(tc25("01:00:09:24")));
}

// Alone: the sync's status is published only as it changes, text and drift each with its own
// signal.
TEST(DawInputServiceTest, AloneTheSyncStatusIsPublishedOnlyAsItChanges) {
    DawInputRig r;
    EXPECT_EQ(r.dawInput.syncStateText(), "Stopped");
    QSignalSpy texts(&r.dawInput, &DawInputService::syncStateTextChanged);
    QSignalSpy drifts(&r.dawInput, &DawInputService::syncDriftFramesChanged);
    r.dawInput.showSyncStatus(QStringLiteral("Playing"), -0.25);
    r.dawInput.showSyncStatus(QStringLiteral("Playing"), -0.25);
    EXPECT_EQ(r.dawInput.syncStateText(), "Playing");
    EXPECT_EQ(r.dawInput.syncDriftFrames(), -0.25);
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(drifts.count(), 1);
    r.dawInput.showSyncStatus(QStringLiteral("Playing"), std::nullopt);
    EXPECT_EQ(r.dawInput.syncDriftFrames(), std::nullopt);
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(drifts.count(), 2);
}

// Alone: without the DAW, free run plays the first placement from its start; once the DAW has
// given a position it plays on from where the picture stands. Off again, it stops.
TEST(DawInputServiceTest, AloneFreeRunStartsAtTheFirstPlacementOnlyWithoutTheDAWsPosition) {
    for (const bool dawPosition : {false, true}) {
        SCOPED_TRACE(dawPosition ? "after the DAW's position" : "without the DAW");
        DawInputRig r;
        QSignalSpy freeRunning(&r.dawInput, &DawInputService::isFreeRunningChanged);
        // Without picture information there is nothing to play.
        r.dawInput.toggleFreeRun();
        EXPECT_FALSE(r.dawInput.isFreeRunning());
        EXPECT_EQ(freeRunning.count(), 0);

        const QUuid slotID = r.placeOneSlot();
        qsizetype seeksBefore = 0;
        if (dawPosition) {
            r.hand(huiTimeDisplayBytes("01:00:04:00"), 10 * s);
            FakeMoviePlayer& player = r.activePlayer();
            ASSERT_TRUE(player.finishPendingSeek());
            QCoreApplication::processEvents();
            seeksBefore = player.calls().filter(QStringLiteral("seek ")).size();
        }
        r.dawInput.toggleFreeRun();
        EXPECT_TRUE(r.dawInput.isFreeRunning());
        EXPECT_EQ(r.engine.activeLane().itemID(), slotID);
        FakeMoviePlayer& player = r.activePlayer();
        const QStringList seeks = player.calls().filter(QStringLiteral("seek "));
        if (dawPosition) {
            // Rolling at once from the frame the DAW left the picture on: nothing sought.
            EXPECT_EQ(seeks.size(), seeksBefore) << player.calls().join(", ").toStdString();
            EXPECT_EQ(player.rate(), 1.0);
            ASSERT_NE(r.clock.snapshot().asPlaying(), nullptr);
            EXPECT_EQ(MediaTime::compare(r.clock.snapshot().asPlaying()->anchorAssetTime,
                                         MediaTime(4, 1)),
                      0);
        } else {
            // The placement's first frame is sought, and the clock stands on it meanwhile.
            ASSERT_FALSE(seeks.isEmpty()) << player.calls().join(", ").toStdString();
            EXPECT_EQ(seeks.last(), "seek 0/25") << player.calls().join(", ").toStdString();
            ASSERT_NE(r.clock.snapshot().asPositioned(), nullptr);
            EXPECT_EQ(r.clock.snapshot().asPositioned()->assetFrame, 90000);
        }

        r.dawInput.toggleFreeRun();
        EXPECT_FALSE(r.dawInput.isFreeRunning());
        EXPECT_EQ(freeRunning.count(), 2);
        EXPECT_EQ(player.rate(), 0.0);
    }
}
