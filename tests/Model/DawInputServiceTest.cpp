#include "Model/DawInputService.h"

#include "Model/AppModel.h"
#include "Model/AppModelTestSupport.h"
#include "Playback/PlaybackSyncController.h"
#include "Timeline/TimelineTestSupport.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/EventLoopWaiting.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace std::chrono_literals;

namespace {

// One slot from 01:00:00:00 at 25 fps whose movie runs ten seconds.
VideoTimeline oneSlotTimeline() {
    using namespace TimelineTestSupport;
    return timeline({slot("01:00:00:00", {inspected("reel", FrameRate::fps25(), 10)})});
}

QHash<QUuid, QString> sourcesOf(const VideoTimeline& timeline) {
    QHash<QUuid, QString> sources;
    for (const PictureSlot& slot : timeline.items) {
        sources.insert(slot.id, QStringLiteral("/movies/") + slot.versions.front().displayName);
    }
    return sources;
}

} // namespace

// The DAW parks, then sends more packets than the receive ring holds while the main thread is
// away, the locate among those dropped; then it steps one frame at a time, sending only the frame
// digit. The model never builds on the digits it missed: it follows only times the DAW showed,
// and says once that displays were dropped. Whether the first packet after the gap is a display
// or a meter, the steps are followed from the located time.
TEST(DawInputServiceTest, AfterPacketsWereDroppedOnlyTimesTheDAWShowedAreFollowed) {
    const std::vector<uint8_t> meter{0xA0, 0x00, 0x10};
    for (const bool meterAfterGap : {false, true}) {
        SCOPED_TRACE(meterAfterGap ? "meter after the gap" : "display after the gap");
        Harness h;
        AppModel& model = h.make();
        model.start();
        const VideoTimeline timeline = oneSlotTimeline();
        publishTimeline(model, timeline);
        model.playback().syncController().configure(model.timelineEditor().resolvedTimeline(),
                                                    sourcesOf(timeline));
        QStringList shown;
        QObject::connect(&model.dawInput(), &DawInputService::timecodeChanged,
                         [&] { shown << model.dawInput().timecode(); });

        h.link->deliver(timeDisplay("01:00:59:20"));
        ASSERT_TRUE(handedOver(model));

        // The main thread is away: the link delivers on it, and nothing is handed over until
        // its event loop runs again. 1,100 meters and the locate (seven digits: the hour units
        // are the leftmost that changed) meet a ring of 1,024.
        for (int i = 0; i < 1100; ++i) {
            h.link->deliver(meter);
        }
        h.link->deliver(displayDigits({0, 0, 0, 0, 0, 1, 2}));
        ASSERT_TRUE(handedOver(model));
        EXPECT_EQ(model.dawInput().timecode(), "01:00:59:20");

        if (meterAfterGap) {
            h.link->deliver(meter);
        }
        for (uint8_t frame = 1; frame <= 3; ++frame) {
            h.link->deliver(displayDigits({frame}));
        }
        ASSERT_TRUE(handedOver(model));

        // A meter after the gap shows where the DAW located at once; a display after it is
        // the first step.
        const QStringList expected =
            meterAfterGap ? QStringList{"01:00:59:20", "02:10:00:00", "02:10:00:01", "02:10:00:02",
                                        "02:10:00:03"}
                          : QStringList{"01:00:59:20", "02:10:00:01", "02:10:00:02", "02:10:00:03"};
        EXPECT_EQ(shown, expected);
        const auto event = model.playback().syncController().latestEvent();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(event->timecode, SMPTETimecode::parse("02:10:00:03", FrameRate::fps25()).value());
        EXPECT_EQ(h.logLinesStartingWith("HUI time displays dropped"),
                  QStringList{meterAfterGap ? "HUI time displays dropped display=02:10:00:00"
                                            : "HUI time displays dropped display=02:10:00:01"});
        EXPECT_EQ(h.logLinesStartingWith("midi input overflow"),
                  QStringList{"midi input overflow dropped=77"});
    }
}

// The DAW parks, locates while the main thread is away and more packets arrive than the receive
// ring holds, the locate among those dropped, and parks again: from then on it sends only pings
// and meters. The picture goes to the located time with the first packet after the gap, not when
// the DAW next moves.
TEST(DawInputServiceTest, ALocateLostInAFullRingIsFollowedOnceTheDAWParks) {
    using namespace TimelineTestSupport;
    const std::vector<uint8_t> meter{0xA0, 0x00, 0x10};
    Harness h;
    AppModel& model = h.make();
    model.start();
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot("01:00:50:00", {inspected("first", FrameRate::fps25(), 20)}),
         slot("02:09:59:00", {inspected("second", FrameRate::fps25(), 20)})});
    publishTimeline(model, timeline);
    model.playback().syncController().configure(model.timelineEditor().resolvedTimeline(),
                                                sourcesOf(timeline));
    // The last seek of the players that show a movie, each loaded as soon as asked.
    const auto lastSeekOf = [&h](const QString& movie) {
        QStringList seeks;
        for (FakeMoviePlayer* player : h.players) {
            if (player->path() == movie && player->status() == MoviePlayer::Status::unknown) {
                player->finishLoading({}, MediaTime(20, 1));
            }
        }
        QCoreApplication::processEvents();
        for (FakeMoviePlayer* player : h.players) {
            if (player->path() == movie) {
                seeks << player->calls().filter(QStringLiteral("seek "));
            }
        }
        return seeks.isEmpty() ? QString() : seeks.last();
    };

    const auto allCalls = [&h] {
        QString calls;
        for (FakeMoviePlayer* player : h.players) {
            calls += player->path() + QStringLiteral(": ") + player->calls().join(", ") + u'\n';
        }
        return calls;
    };

    h.link->deliver(timeDisplay("01:00:59:20"));
    ASSERT_TRUE(handedOver(model));
    EXPECT_EQ(lastSeekOf("/movies/first.mov"), "seek 245/25") << allCalls().toStdString();

    // The main thread is away: 1,100 meters and the locate meet a ring of 1,024.
    for (int i = 0; i < 1100; ++i) {
        h.link->deliver(meter);
    }
    h.link->deliver(displayDigits({0, 0, 0, 0, 0, 1, 2}));
    ASSERT_TRUE(handedOver(model));
    EXPECT_EQ(model.dawInput().timecode(), "01:00:59:20");

    // Parked: only pings and meters.
    for (int i = 0; i < 3; ++i) {
        h.link->deliver(ping);
        h.link->deliver(meter);
    }
    ASSERT_TRUE(handedOver(model));
    h.advanceClock(50 * ms);
    model.dawInput().tick(h.now(), h.now());

    EXPECT_EQ(model.dawInput().timecode(), "02:10:00:00");
    const auto event = model.playback().syncController().latestEvent();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->timecode, SMPTETimecode::parse("02:10:00:00", FrameRate::fps25()).value());
    // The second movie's player stood ready at its start; it is sought to the located frame.
    EXPECT_EQ(lastSeekOf("/movies/second.mov"), "seek 25/25") << allCalls().toStdString();
    EXPECT_EQ(h.logLinesStartingWith("HUI time displays dropped"),
              QStringList{"HUI time displays dropped display=02:10:00:00"});
}

TEST(DawInputServiceTest, FreeRunPlaysFromThePlayersTimeAndStopsWhereItIs) {
    struct Case {
        MediaTime playerTime;
        // Frames at 25 fps, truncated toward zero: at the start, and one second later.
        int64_t frame;
        int64_t stoppedFrame;
    };
    const std::vector<Case> cases{
        {MediaTime(199, 100), 49, 74}, // 49.75, then 74.75
        {MediaTime(0, 1), 0, 25},
        {MediaTime(-1, 2), -12, 12}, // -12.5, then 12.5
        {MediaTime(2, 1), 50, 75},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        model.start();
        // The focused slot shows the picture but is disabled: it has no place on the timeline,
        // so free run plays on from wherever the player stands.
        publishTimeline(
            model,
            TimelineTestSupport::timeline({TimelineTestSupport::slot(
                "01:00:00:00",
                {TimelineTestSupport::version("reel", TimelineTestSupport::mediaInfo(
                                                          FrameRate::fps25(), MediaTime(600, 60)))},
                /*enabled=*/false)}));
        ASSERT_TRUE(model.timelineEditor().resolvedTimeline().placements().empty());
        // The active lane holds a movie standing at the player time.
        const QUuid slot = QUuid::createUuid();
        model.playerEngine().activate(slot, QStringLiteral("/movies/reel.mov"), FrameRate::fps25());
        ASSERT_FALSE(h.players.empty());
        FakeMoviePlayer& player = *h.players.front();
        player.finishLoading({}, MediaTime(600, 60));
        QCoreApplication::processEvents();
        player.seek(c.playerTime, {});
        player.finishPendingSeek();
        ASSERT_EQ(MediaTime::compare(model.playerEngine().playerCurrentTime(), c.playerTime), 0);
        h.clearLog();

        h.setClock(2000 * s);
        model.dawInput().toggleFreeRun();
        EXPECT_TRUE(model.dawInput().isFreeRunning());
        EXPECT_EQ(model.visualTimelineProvider().snapshot(),
                  VisualTimelineSnapshot::playing(c.frame, c.playerTime, 2000 * s, 1.0))
            << c.playerTime.text().toStdString();
        EXPECT_EQ(h.logLinesStartingWith("free run"),
                  QStringList{"free run started at " + c.playerTime.text()});

        // One second later the movie has moved on.
        h.setClock(2001 * s);
        const MediaTime later = model.playerEngine().playerCurrentTime();
        model.dawInput().toggleFreeRun();
        EXPECT_FALSE(model.dawInput().isFreeRunning());
        const auto* positioned = model.visualTimelineProvider().snapshot().asPositioned();
        ASSERT_NE(positioned, nullptr);
        EXPECT_EQ(positioned->assetFrame, c.stoppedFrame);
        EXPECT_EQ(MediaTime::compare(positioned->assetTime, later), 0);
        EXPECT_EQ(player.rate(), 0.0);
        EXPECT_EQ(h.logLinesStartingWith("free run stopped"),
                  QStringList{"free run stopped at " + later.text()});
    }
}

TEST(DawInputServiceTest, FreeRunWithoutPictureInformationChangesAndLogsNothing) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    h.clearLog();
    QSignalSpy changes(&model.dawInput(), &DawInputService::isFreeRunningChanged);
    model.dawInput().toggleFreeRun();
    EXPECT_FALSE(model.dawInput().isFreeRunning());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(model.visualTimelineProvider().snapshot().isUnavailable());
    EXPECT_TRUE(h.logLines().isEmpty());
}

TEST(DawInputServiceTest, TheTickGivesItsEarlierClockReadingToSyncAndTheLaterToTheMonitor) {
    Harness h;
    AppModel& model = h.make();
    const VideoTimeline timeline = oneSlotTimeline();
    PlaybackSyncController& sync = model.playback().syncController();
    sync.configure(TimelineResolver::resolve(timeline), sourcesOf(timeline));

    // A packet at P keeps the connection until P + 2 s; a DAW position at P starts the
    // sync controller's stop time-out, which runs out at P + stop time-out.
    const uint64_t p = 5000 * s;
    h.accept(ping, p);
    sync.handle({SMPTETimecode::parse("01:00:01:00", FrameRate::fps25()).value(), p});
    ASSERT_EQ(sync.detector().state, MovementStateDetector::State::positioning);
    const uint64_t stopTimeout =
        PlaybackSyncConfiguration::conservativeInitial().stopTimeoutNanoseconds;
    ASSERT_LT(stopTimeout, 2 * s);

    // First reading: just before the stop time-out; second: the connection's end.
    h.scriptReadings({p + stopTimeout - 1, p + 2 * s});
    model.signalTimerTick();
    EXPECT_FALSE(model.dawInput().isConnected());
    EXPECT_EQ(sync.detector().state, MovementStateDetector::State::positioning);

    h.scriptReadings({p + stopTimeout, p + 2 * s});
    model.signalTimerTick();
    EXPECT_EQ(sync.detector().state, MovementStateDetector::State::stopped);
}

TEST(DawInputServiceTest, PingsKeepTheLinkAliveButOnlyATimeDisplayConnects) {
    Harness h;
    AppModel& model = h.make();
    QSignalSpy timecodes(&model.dawInput(), &DawInputService::timecodeChanged);
    QSignalSpy connected(&model.dawInput(), &DawInputService::isConnectedChanged);
    QSignalSpy states(&model.dawInput(), &DawInputService::huiConnectionStateChanged);

    h.accept(ping, 10 * s);
    EXPECT_TRUE(model.dawInput().isConnected());
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::disconnected);
    EXPECT_FALSE(model.dawInput().hasReceivedHUITimeDisplay());
    EXPECT_EQ(model.dawInput().timecode(), "--:--:--:--");

    // A display split over two packets counts once, when its last part arrives.
    const std::vector<uint8_t> display = timeDisplay("01:02:03:04");
    h.accept(std::vector<uint8_t>(display.begin(), display.begin() + 10), 10 * s + 20 * ms);
    EXPECT_EQ(timecodes.count(), 0);
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::disconnected);
    h.accept(std::vector<uint8_t>(display.begin() + 10, display.end()), 10 * s + 40 * ms);
    EXPECT_EQ(model.dawInput().timecode(), "01:02:03:04");
    EXPECT_EQ(timecodes.count(), 1);
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::connected);
    EXPECT_TRUE(model.dawInput().hasReceivedHUITimeDisplay());

    // The same display and more pings change nothing that is published: no signal at all.
    connected.clear();
    states.clear();
    h.accept(display, 10 * s + 80 * ms);
    h.accept(ping, 10 * s + 120 * ms);
    EXPECT_EQ(timecodes.count(), 1);
    EXPECT_EQ(connected.count(), 0);
    EXPECT_EQ(states.count(), 0);

    // Silence: still connected 2 s less a nanosecond after the last packet, gone at 2 s.
    const uint64_t last = 10 * s + 120 * ms;
    h.scriptReadings({last, last + 2 * s - 1});
    model.signalTimerTick();
    EXPECT_TRUE(model.dawInput().isConnected());
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::connected);
    h.scriptReadings({last, last + 2 * s});
    model.signalTimerTick();
    EXPECT_FALSE(model.dawInput().isConnected());
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::disconnected);
    EXPECT_FALSE(model.dawInput().hasReceivedHUITimeDisplay());
    // The last display stays shown.
    EXPECT_EQ(model.dawInput().timecode(), "01:02:03:04");

    // After the silence, pings alone do not bring the state back; a display does.
    h.accept(ping, 20 * s);
    EXPECT_TRUE(model.dawInput().isConnected());
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::disconnected);
    h.accept(timeDisplay("01:02:03:05"), 20 * s + 40 * ms);
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::connected);
}

TEST(DawInputServiceTest, TheRawLogKeepsTheLast250PacketsAndLinesAreWrittenOnlyWhileLogging) {
    for (const bool logging : {true, false}) {
        Harness h;
        ASSERT_TRUE(h.standard.set("DebugLoggingEnabled", logging));
        AppModel& model = h.make();
        for (int i = 0; i < 251; ++i) {
            h.accept({0xB0, 0x0F, static_cast<uint8_t>(i % 128)}, (100 + i) * ms);
        }
        h.accept(ping, 1 * s);
        h.accept({}, 2 * s);
        const QStringList raw = h.logLinesStartingWith("HUI raw=");
        if (!logging) {
            // Without the log no packet is kept, and no line is written.
            EXPECT_TRUE(model.dawInput().logEntries().empty());
            EXPECT_TRUE(h.logLines().isEmpty());
            continue;
        }
        const std::deque<MIDILogEntry>& entries = model.dawInput().logEntries();
        ASSERT_EQ(entries.size(), 250u);
        // The first three packets are the ones gone.
        EXPECT_EQ(entries.front().bytes, QByteArray::fromHex("B00F03"));
        EXPECT_EQ(entries[247].bytes, QByteArray::fromHex("B00F7A"));
        EXPECT_EQ(entries[248].bytes, QByteArray::fromHex("900000"));
        EXPECT_EQ(entries.back().bytes, QByteArray());
        EXPECT_NE(entries.front().id, entries.back().id);
        ASSERT_EQ(raw.size(), 253);
        EXPECT_EQ(raw[0], "HUI raw=B0 0F 00");
        EXPECT_EQ(raw[251], "HUI raw=90 00 00");
        EXPECT_EQ(raw[252], "HUI raw=");
    }
}

TEST(DawInputServiceTest, WithNothingPlacedTheDAWsTimeIsShownButNotFollowed) {
    Harness h;
    AppModel& model = h.make();
    // The sync controller is given a timeline of its own: the model's empty one must still
    // keep every display from reaching it.
    const VideoTimeline timeline = oneSlotTimeline();
    model.playback().syncController().configure(TimelineResolver::resolve(timeline),
                                                sourcesOf(timeline));
    QSignalSpy surfaces(&model.dawInput().videoSurface(), &PublishedVideoSurfaceState::changed);
    h.accept(timeDisplay("01:00:01:00"), 10 * s);
    h.accept(timeDisplay("01:00:01:01"), 10 * s + 40 * ms);
    EXPECT_EQ(model.dawInput().timecode(), "01:00:01:01");
    EXPECT_EQ(model.dawInput().huiConnectionState(), HUIConnectionState::connected);
    EXPECT_FALSE(model.playback().syncController().latestEvent().has_value());
    EXPECT_EQ(surfaces.count(), 0);
    EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::noVideo());
}

TEST(DawInputServiceTest, APlacedDisplayBecomesAPositionEventAndTheSurfaceIsEvaluated) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    const VideoTimeline timeline = oneSlotTimeline();
    publishTimeline(model, timeline);
    model.playback().syncController().configure(model.timelineEditor().resolvedTimeline(),
                                                sourcesOf(timeline));

    h.accept(timeDisplay("01:00:00:05"), 10 * s);
    const auto event = model.playback().syncController().latestEvent();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->timecode, SMPTETimecode::parse("01:00:00:05", FrameRate::fps25()).value());
    EXPECT_EQ(event->hostTimeNanoseconds, 10 * s);
    EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::ready());
    // The sync controller's status reaches the published text.
    EXPECT_EQ(model.dawInput().syncStateText(), model.playback().syncController().statusText());

    // Before the picture: the surface says where it starts.
    h.accept(timeDisplay("00:59:59:00"), 11 * s);
    EXPECT_EQ(model.dawInput().videoSurfaceState(),
              VideoSurfaceState::beforeStart(
                  SMPTETimecode::parse("01:00:00:00", FrameRate::fps25()).value()));

    // Frame 29 does not exist at 25 fps: shown, not followed, surface unchanged.
    h.accept(timeDisplay("01:00:00:29"), 12 * s);
    EXPECT_EQ(model.dawInput().timecode(), "01:00:00:29");
    EXPECT_EQ(model.playback().syncController().latestEvent()->hostTimeNanoseconds, 11 * s);
    EXPECT_EQ(model.dawInput().videoSurfaceState().kind, VideoSurfaceState::Kind::beforeStart);

    // While an inspection is pending the surface shows loading, whatever the timecode: as the
    // intake tells of its flag.
    model.dawInput().noteInspectionFlag(true, false);
    h.accept(timeDisplay("01:00:00:06"), 13 * s);
    EXPECT_EQ(model.dawInput().videoSurfaceState(), VideoSurfaceState::loading());
    EXPECT_EQ(model.playback().syncController().latestEvent()->hostTimeNanoseconds, 13 * s);
}
