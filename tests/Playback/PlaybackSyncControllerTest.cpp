#include "Playback/PlaybackSyncController.h"

#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/FakePlaybackEngine.h"
#include "support/HostClockUnits.h"
#include "support/LogLines.h"
#include "support/UuidText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace HostClockUnits;

namespace {

// Three pictures on the timeline: A and B back to back from 01:00:00:00, a gap, then C.
// Each covers 250 timeline frames.
//   A [hour, hour+250)  B [hour+250, hour+500)  gap  C [hour+750, hour+1000)
class Sync {
public:
    explicit Sync(FrameRate rate = FrameRate::fps25(),
                  std::optional<FrameRate> movieRateOfC = std::nullopt)
        : rate(rate)
        , hour(3600 * static_cast<int64_t>(rate.timecodeBase))
        , engine([this] { return now; }) {
        timeline = std::make_unique<ResolvedTimeline>(
            rate,
            std::vector<TimelinePlacement>{{a, 0, hour, 250, rate},
                                           {b, 1, hour + 250, 250, rate},
                                           {c, 2, hour + 750, 250, movieRateOfC.value_or(rate)}},
            QHash<QUuid, TimelineItemDiagnostics>{});
        sources = {{a, QStringLiteral("/movies/a.mov")},
                   {b, QStringLiteral("/movies/b.mov")},
                   {c, QStringLiteral("/movies/c.mp4")}};
        makeController();
    }

    void makeController() {
        controller = std::make_unique<PlaybackSyncController>(
            engine, visual, PlaybackSyncConfiguration::conservativeInitial());
        controller->setDiagnosticLog([this](const QString& line) { log << line; });
        controller->setOnStatusChange([this](const QString& status, std::optional<double> drift) {
            statuses << status;
            lastDrift = drift;
        });
        controller->setOnActiveItemChange([this](const QUuid& id) { activeChanges << id; });
    }

    void configure() {
        controller->configure(*timeline, sources);
        settle();
    }

    // Everything the DAW and the engine said so far is forgotten.
    void settle() {
        QCoreApplication::processEvents();
        log.clear();
        engine.clearCalls();
    }

    HUIPositionEvent event(int64_t frame, uint64_t host) const {
        return {SMPTETimecode::fromAbsoluteFrames(frame, rate).value(), host};
    }

    // One DAW position; the deferred standby work runs before the next one, as in the
    // event loop.
    void send(int64_t frame, uint64_t host) {
        now = host;
        controller->handle(event(frame, host));
        QCoreApplication::processEvents();
    }

    void tick(uint64_t host) {
        now = host;
        controller->tick(host);
        QCoreApplication::processEvents();
    }

    // Parked at `parked`, then the DAW rolls from parked + 1 with one frame per period,
    // starting 2 s later; the fourth new frame anchors. Returns the anchor's host time.
    uint64_t rollUntilAnchor(int64_t parked, uint64_t period, uint64_t start = 5 * s) {
        send(parked, start);
        const uint64_t rollStart = start + 2 * s;
        for (int64_t step = 1; step <= 4; ++step) {
            send(parked + step, rollStart + static_cast<uint64_t>(step - 1) * period);
        }
        return rollStart + 3 * period;
    }

    // Rolls and lets the anchor land: the picture plays from parked + 4.
    uint64_t rollUntilPlaying(int64_t parked, uint64_t period = 40 * ms) {
        const uint64_t anchorHost = rollUntilAnchor(parked, period);
        engine.completeAnchorSeek();
        QCoreApplication::processEvents();
        return anchorHost;
    }

    QStringList linesStartingWith(const QStringList& prefixes) const {
        return ::linesStartingWith(log, prefixes);
    }

    VisualTimelineSnapshot positioned(int64_t frame) const {
        return VisualTimelineSnapshot::positioned(frame, rate.timeOfFrame(frame));
    }

    FrameRate rate;
    int64_t hour;
    uint64_t now = 0;
    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    QUuid c = QUuid::createUuid();
    std::unique_ptr<ResolvedTimeline> timeline;
    QHash<QUuid, QString> sources;
    FakePlaybackEngine engine;
    VisualTimelinePositionProvider visual;
    std::unique_ptr<PlaybackSyncController> controller;
    QStringList log;
    QStringList statuses;
    std::optional<double> lastDrift;
    QList<QUuid> activeChanges;
};

} // namespace

TEST(PlaybackSyncController, ConfigureLogsTheTimelineAndThresholds) {
    const QString thresholds =
        QStringLiteral(" stop_timeout_ms=180 candidate_deltas=3 rate_window=0.55...1.8 "
                       "drift_dead_zone=0.75fr hard_resync=2.0fr×3");
    Sync sync;
    sync.controller->configure(*sync.timeline, sync.sources);
    // The last covered frame is hour + 999: 39 s and 24 frames after 01:00:00:00.
    EXPECT_EQ(sync.log, QStringList{QStringLiteral("sync configured fps=25 items=3 "
                                                   "timeline_start=01:00:00:00 "
                                                   "timeline_end=01:00:39:24 overlap=false") +
                                    thresholds});
    EXPECT_EQ(sync.engine.calls(), QStringList{"pause sync-configuration-changed"});
    EXPECT_EQ(sync.statuses, QStringList{"Stopped"});
    EXPECT_TRUE(sync.visual.snapshot().isUnavailable());

    sync.log.clear();
    sync.controller->configure(ResolvedTimeline::empty(), {});
    EXPECT_EQ(sync.log, QStringList{QStringLiteral("sync configured fps=25 items=0 "
                                                   "timeline_start=n/a timeline_end=n/a "
                                                   "overlap=false") +
                                    thresholds});

    // Two overlapping pictures at 29.97: the rate's description and overlap=true.
    const FrameRate ntsc = FrameRate::fps29_97();
    const QUuid x = QUuid::createUuid();
    const QUuid y = QUuid::createUuid();
    TimelineItemDiagnostics xd, yd;
    xd.overlappingItemIDs = {y};
    yd.overlappingItemIDs = {x};
    const ResolvedTimeline overlapping(ntsc, {{x, 0, 30, 100, ntsc}, {y, 1, 60, 100, ntsc}},
                                       {{x, xd}, {y, yd}});
    sync.log.clear();
    sync.controller->configure(overlapping, {});
    EXPECT_EQ(sync.log, QStringList{QStringLiteral("sync configured fps=30000/1001 items=2 "
                                                   "timeline_start=00:00:01:00 "
                                                   "timeline_end=00:00:05:09 overlap=true") +
                                    thresholds});
}

TEST(PlaybackSyncController, ConfigureOrDisableWhilePlayingEndsThePlaybackSessionFirst) {
    struct Case {
        const char* name;
        bool disable;
        QString sessionReason;
        QString pauseReason;
        QString lastLine; // the line that follows the summary
    };
    const Case cases[] = {
        {"configure", false, "configuration-changed", "sync-configuration-changed",
         "sync configured fps=25 items=3"},
        {"disable", true, "timeline-empty", "timeline-empty",
         "sync disabled reason=timeline-empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sync sync;
        sync.configure();
        int64_t frame = sync.hour + 54;
        uint64_t host = sync.rollUntilPlaying(frame - 4);
        sync.send(++frame, host += 40 * ms);
        sync.settle();
        sync.statuses.clear();

        if (c.disable) {
            sync.controller->disable(c.sessionReason);
        } else {
            sync.controller->configure(*sync.timeline, sync.sources);
        }
        ASSERT_EQ(sync.log.size(), 2);
        EXPECT_TRUE(
            sync.log[0].startsWith("playback summary reason=" + c.sessionReason + " samples=1 "))
            << sync.log[0].toStdString();
        EXPECT_TRUE(sync.log[1].startsWith(c.lastLine)) << sync.log[1].toStdString();
        EXPECT_EQ(sync.engine.calls(), QStringList{"pause " + c.pauseReason});
        EXPECT_FALSE(sync.engine.isPlaying());
        EXPECT_TRUE(sync.visual.snapshot().isUnavailable());
        EXPECT_EQ(sync.statuses, QStringList{"Stopped"});
        EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::idle);
        EXPECT_FALSE(sync.controller->playbackSessionIsActive());
        EXPECT_FALSE(sync.controller->activeItemID());
        EXPECT_FALSE(sync.controller->latestEvent());
        // The metrics stay until the next playback session begins.
        EXPECT_EQ(sync.controller->metrics().driftSamples.size(), 1u);
    }
}

TEST(PlaybackSyncController, PositionsAreIgnoredAtAnotherRateOrWithoutTimeline) {
    Sync sync(FrameRate::fps30());
    sync.configure();
    auto withBase = FrameRate::fps30();
    withBase.timecodeBase = 25;
    auto dropFrame = FrameRate::fps30();
    dropFrame.countingMode = FrameRate::CountingMode::dropFrame;
    for (const FrameRate& other : {FrameRate::fps29_97(), withBase, dropFrame}) {
        const SMPTETimecode timecode{1, 0, 0, 5, other};
        sync.controller->handle({timecode, 5 * s});
        EXPECT_TRUE(sync.log.isEmpty()) << other.description().toStdString();
        EXPECT_TRUE(sync.engine.calls().isEmpty());
        EXPECT_FALSE(sync.controller->latestEvent());
    }

    sync.controller->disable(QStringLiteral("timeline-empty"));
    EXPECT_EQ(sync.engine.calls(), QStringList{"pause timeline-empty"});
    EXPECT_EQ(sync.log, QStringList{"sync disabled reason=timeline-empty"});
    EXPECT_EQ(sync.statuses.last(), "Stopped");
    sync.settle();
    sync.send(sync.hour + 5, 6 * s);
    EXPECT_TRUE(sync.log.isEmpty());
    EXPECT_TRUE(sync.engine.calls().isEmpty());
}

TEST(PlaybackSyncController, FirstPositionActivatesSeeksAndPrerollsTheNextItem) {
    Sync sync;
    sync.configure();
    sync.controller->handle(sync.event(sync.hour + 50, 5 * s));
    const QString a = idText(sync.a);
    EXPECT_EQ(sync.log, (QStringList{
                            "HUI TC=01:00:02:00 HUI_abs=90050 host_ns=5000000000 delta=n/a "
                            "observed_rate=n/a",
                            "state transition stopped -> positioning action=position(reason:"
                            "initial)",
                            "timeline item became active id=" + a +
                                " file=a.mov from_standby=false timeline_frame=90050",
                            "target item_frame=50 CMTime=50/25 timeline_frame=90050",
                            "positioning exact seek reason=initial frame=50",
                        }));
    // The pre-roll waits until the position has been handled.
    EXPECT_EQ(sync.engine.calls(),
              (QStringList{"activate " + a + " a.mov", "seekExactly 50/25 frame=50 scrub=true"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(sync.engine.calls().last(), "prepareStandby " + idText(sync.b) + " b.mov 0/1");
    EXPECT_EQ(sync.activeChanges, QList<QUuid>{sync.a});
    EXPECT_EQ(sync.statuses.last(), "Positioning");
    EXPECT_EQ(sync.visual.snapshot(), sync.positioned(sync.hour + 50));

    // A repeat: no transition, the target line, and nothing for the engine.
    sync.settle();
    sync.send(sync.hour + 50, 5 * s + 40 * ms);
    EXPECT_EQ(sync.log, (QStringList{
                            "HUI TC=01:00:02:00 HUI_abs=90050 host_ns=5040000000 delta=0 "
                            "observed_rate=n/a",
                            "target item_frame=50 CMTime=50/25 timeline_frame=90050",
                        }));
    EXPECT_TRUE(sync.engine.calls().isEmpty());
}

TEST(PlaybackSyncController, RollAfterStandstillAnchorsOnTheFourthNewFrame) {
    struct Case {
        FrameRate rate;
        uint64_t period;
        QString anchorTimecode;
        QString anchorTime; // (54 frames) × denominator / numerator
        QString frameTime51;
    };
    const Case cases[] = {
        {FrameRate::fps25(), 40 * ms, "01:00:02:04", "54/25", "51/25"},
        {FrameRate::fps29_97(), 33'400'000, "01:00:01:24", "54054/30000", "51051/30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate.description().toStdString());
        Sync sync(c.rate);
        sync.configure();
        const int64_t parked = sync.hour + 50;
        sync.send(parked, 5 * s);
        sync.send(parked, 5 * s + c.period); // parked: a repeat
        sync.log.clear();
        sync.engine.clearCalls();
        const uint64_t anchorHost = sync.rollUntilAnchor(parked, c.period, 6 * s);
        // Another position while the anchor seek runs is only noted.
        sync.send(parked + 5, anchorHost + c.period);

        const QString anchorFrame = QString::number(parked + 4);
        EXPECT_EQ(sync.linesStartingWith({"state transition", "positioning", "anchor", "playback"}),
                  (QStringList{
                      "positioning exact seek reason=irregularRate frame=51",
                      "state transition positioning -> candidatePlayback "
                      "action=position(reason:sequentialCandidate)",
                      "positioning exact seek reason=sequentialCandidate frame=52",
                      "positioning exact seek reason=sequentialCandidate frame=53",
                      "state transition candidatePlayback -> playing action=beginPlayback",
                      "anchor seek begin reason=play-detected HUI_TC=" + c.anchorTimecode +
                          " HUI_abs=" + anchorFrame + " host_ns=" + QString::number(anchorHost) +
                          " item_frame=54 AV_anchor=" + c.anchorTime,
                      "playback reference retained while phase=anchoring",
                  }));
        EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::anchoring);
        EXPECT_EQ(sync.statuses.last(), "Anchoring");
        EXPECT_TRUE(sync.controller->playbackSessionIsActive());
        // While the anchor seek runs the playhead stays where positioning left it.
        EXPECT_EQ(sync.visual.snapshot(), sync.positioned(parked + 3));

        sync.log.clear();
        sync.now = anchorHost + 2 * c.period;
        ASSERT_TRUE(sync.engine.completeAnchorSeek(true, 12.5));
        EXPECT_EQ(sync.log,
                  (QStringList{"anchor seek completion reason=play-detected finished=true "
                               "latency_ms=12.50 landed=" +
                                   c.anchorTime,
                               "play start anchor_HUI_frame=" + anchorFrame +
                                   " anchor_host_ns=" + QString::number(anchorHost) +
                                   " anchor_AV_time=" + c.anchorTime + " expected_rate=1.0"}));
        EXPECT_EQ(sync.engine.calls(),
                  (QStringList{
                      "seekExactly " + c.frameTime51 + " frame=51 scrub=true",
                      "seekExactly " + MediaTime(52 * c.rate.denominator, c.rate.numerator).text() +
                          " frame=52 scrub=true",
                      "seekExactly " + MediaTime(53 * c.rate.denominator, c.rate.numerator).text() +
                          " frame=53 scrub=true",
                      "seekForPlaybackAnchor " + c.anchorTime + " frame=54",
                      "startPlayback " + c.anchorTime + " host=" + QString::number(anchorHost),
                  }));
        // The playhead runs from the timeline frame and time of the anchoring position.
        EXPECT_EQ(sync.visual.snapshot(),
                  VisualTimelineSnapshot::playing(parked + 4, c.rate.timeOfFrame(parked + 4),
                                                  anchorHost, 1.0));
        EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::playing);
        EXPECT_EQ(sync.statuses.last(), "Playing");
    }
}

TEST(PlaybackSyncController, DriftIsJudgedAndThreeLargeDriftsResync) {
    Sync sync;
    sync.configure();
    const int64_t parked = sync.hour + 50;
    const uint64_t anchorHost = sync.rollUntilPlaying(parked);
    sync.log.clear();
    sync.engine.clearCalls();

    // The picture's clock offset at each position, in nanoseconds (one frame = 40 ms).
    struct Step {
        int64_t offsetNanoseconds;
        QString measured; // drift_frames, drift_ms and decision
    };
    const Step steps[] = {
        {16 * ms, "drift_frames=+0.400 drift_ms=+16.000 decision=insideDeadZone"},
        {48 * ms, "drift_frames=+1.200 drift_ms=+48.000 decision=observe"},
        {-100 * static_cast<int64_t>(ms), "drift_frames=-2.500 drift_ms=-100.000 decision=observe"},
        {-100 * static_cast<int64_t>(ms), "drift_frames=-2.500 drift_ms=-100.000 decision=observe"},
        {-100 * static_cast<int64_t>(ms),
         "drift_frames=-2.500 drift_ms=-100.000 decision=hardResync"},
    };
    int64_t frame = parked + 4;
    uint64_t host = anchorHost;
    for (const Step& step : steps) {
        ++frame;
        host += 40 * ms;
        sync.engine.setPlayerTimeOffset(MediaTime(step.offsetNanoseconds, 1'000'000'000));
        sync.send(frame, host);
        const QStringList drift = sync.linesStartingWith({"drift "});
        ASSERT_FALSE(drift.isEmpty());
        EXPECT_TRUE(drift.last().startsWith(
            "drift expected_frame=" + QString::number(frame - sync.hour) + " actual_time="))
            << drift.last().toStdString();
        EXPECT_TRUE(drift.last().endsWith(step.measured)) << drift.last().toStdString();
    }
    EXPECT_EQ(sync.lastDrift, -2.5);
    EXPECT_EQ(sync.controller->metrics().driftSamples, (std::vector{0.4, 1.2, -2.5, -2.5, -2.5}));

    const int64_t local = frame - sync.hour;
    EXPECT_EQ(sync.linesStartingWith({"hard resync", "anchor", "playback"}),
              (QStringList{"hard resync begin reason=drift frame=" + QString::number(local),
                           "anchor seek begin reason=drift HUI_TC=" +
                               sync.event(frame, host).timecode.description() + " HUI_abs=" +
                               QString::number(frame) + " host_ns=" + QString::number(host) +
                               " item_frame=" + QString::number(local) +
                               " AV_anchor=" + QString::number(local) + "/25"}));
    EXPECT_EQ(
        sync.engine.calls().mid(sync.engine.calls().size() - 2),
        (QStringList{"pause hard-resync-drift", "seekForPlaybackAnchor " + QString::number(local) +
                                                    "/25 frame=" + QString::number(local)}));
    EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::resyncing);
    EXPECT_EQ(sync.statuses.last(), "Resyncing");
    EXPECT_EQ(sync.controller->metrics().hardResyncCount, 1);
    EXPECT_TRUE(sync.controller->playbackSessionIsActive());

    // The resync lands; for a second after it, even three large drifts only cool down.
    sync.engine.setPlayerTimeOffset(MediaTime::zero());
    sync.engine.completeAnchorSeek();
    EXPECT_EQ(sync.statuses.last(), "Playing");
    sync.log.clear();
    sync.engine.setPlayerTimeOffset(MediaTime(120 * static_cast<int64_t>(ms), 1'000'000'000));
    for (int i = 0; i < 3; ++i) {
        sync.send(++frame, host += 40 * ms);
    }
    const QStringList cooled = sync.linesStartingWith({"drift "});
    ASSERT_EQ(cooled.size(), 3);
    for (const QString& line : cooled) {
        EXPECT_TRUE(line.endsWith("drift_frames=+3.000 drift_ms=+120.000 decision=cooldown"))
            << line.toStdString();
    }
    EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::playing);
    EXPECT_FALSE(sync.log.join('\n').contains("summary"));
}

// A busy main thread hands positions over late and several at once; each is measured against
// the picture at its packet's host time, so the delay is no drift. A DAW whose clock really runs
// apart from the picture's still gets its hard resync, at the same position however the
// positions were handed over.
TEST(PlaybackSyncController, DriftIsMeasuredAtEachPositionsOwnHostTime) {
    struct Case {
        const char* name;
        uint64_t dawPeriod; // host time between two of the DAW's frames
        int batch;          // positions handed over at once, 200 ms after the last one arrived
        std::optional<int> resyncAt; // the position (from 1) that hard-resyncs
    };
    // At 37 ms per frame the DAW gains 3 ms on the picture per position: drift -0.075k
    // frames at the k-th, give or take the jitter below (0.025 frames). The 26th is -1.975,
    // the 27th the first large one (-2.025, at least 2 frames), and the third large one in a
    // row, the 29th (-2.2), resyncs.
    const Case cases[] = {
        {"in step, handed over at once", 40 * ms, 1, std::nullopt},
        {"in step, three at once 200 ms late", 40 * ms, 3, std::nullopt},
        {"DAW faster, handed over at once", 37 * ms, 1, 29},
        {"DAW faster, three at once 200 ms late", 37 * ms, 3, 29},
    };
    constexpr int positions = 30;
    // Packets never arrive exactly on the frame: a few milliseconds either way.
    const int64_t jitter[] = {0, static_cast<int64_t>(ms), -static_cast<int64_t>(ms)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sync sync;
        sync.configure();
        const int64_t parked = sync.hour + 50;
        const uint64_t anchorHost = sync.rollUntilPlaying(parked);
        sync.log.clear();

        std::vector<HUIPositionEvent> waiting;
        for (int k = 1; k <= positions; ++k) {
            const uint64_t host = anchorHost + static_cast<uint64_t>(k) * c.dawPeriod +
                                  static_cast<uint64_t>(jitter[k % 3]);
            waiting.push_back(sync.event(parked + 4 + k, host));
            if (static_cast<int>(waiting.size()) < c.batch && k < positions) {
                continue;
            }
            sync.now = waiting.back().hostTimeNanoseconds + (c.batch > 1 ? 200 * ms : 0);
            for (const HUIPositionEvent& event : waiting) {
                sync.controller->handle(event);
            }
            waiting.clear();
            QCoreApplication::processEvents();
        }

        const std::vector<double>& drifts = sync.controller->metrics().driftSamples;
        const int measured = c.resyncAt.value_or(positions);
        ASSERT_EQ(drifts.size(), static_cast<size_t>(measured));
        for (int k = 1; k <= measured; ++k) {
            // The DAW's lead, plus the packet's jitter (positive: it arrived late, so the
            // picture had moved on).
            const double expected =
                (static_cast<double>(k) * (static_cast<double>(c.dawPeriod) - 40.0 * ms) +
                 static_cast<double>(jitter[k % 3])) /
                (40.0 * ms);
            EXPECT_NEAR(drifts[static_cast<size_t>(k - 1)], expected, 1e-9) << "position " << k;
        }
        const QStringList resyncs = sync.linesStartingWith({"hard resync begin"});
        if (!c.resyncAt) {
            EXPECT_TRUE(resyncs.isEmpty()) << resyncs.join('\n').toStdString();
            EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::playing);
            continue;
        }
        const int64_t local = parked + 4 + *c.resyncAt - sync.hour;
        EXPECT_EQ(resyncs,
                  QStringList{"hard resync begin reason=drift frame=" + QString::number(local)});
        EXPECT_EQ(sync.controller->metrics().hardResyncCount, 1);
        EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::resyncing);
    }
}

TEST(PlaybackSyncController, StopAfterTimeoutCorrectsAtTheLastReportedFrame) {
    enum class Before { playing, anchoring };
    for (const Before before : {Before::playing, Before::anchoring}) {
        SCOPED_TRACE(before == Before::playing ? "playing" : "anchoring");
        Sync sync;
        sync.configure();
        const int64_t parked = sync.hour + 50;
        uint64_t host = before == Before::playing ? sync.rollUntilPlaying(parked)
                                                  : sync.rollUntilAnchor(parked, 40 * ms);
        int64_t frame = parked + 4;
        if (before == Before::playing) {
            for (int i = 0; i < 6; ++i) {
                sync.send(++frame, host += 40 * ms);
            }
        }
        sync.log.clear();
        sync.engine.clearCalls();

        sync.tick(host + 179'999'999);
        EXPECT_TRUE(sync.log.isEmpty());
        sync.tick(host + 180 * ms);
        const int64_t local = frame - sync.hour;
        const QString time = QString::number(local) + "/25";
        const QStringList expected = {
            "state transition playing -> stopped action=stop",
            "target item_frame=" + QString::number(local) + " CMTime=" + time +
                " timeline_frame=" + QString::number(frame),
            "stop correction reason=stop HUI_TC=" +
                SMPTETimecode::fromAbsoluteFrames(frame, sync.rate)->description() +
                " frame=" + QString::number(local) + " target=" + time,
        };
        ASSERT_EQ(sync.log.size(), 4);
        EXPECT_EQ(sync.log.mid(0, 3), expected);
        EXPECT_TRUE(sync.log[3].startsWith(before == Before::playing
                                               ? "playback summary reason=stop samples=6 "
                                               : "playback summary reason=stop samples=0 "))
            << sync.log[3].toStdString();
        EXPECT_EQ(sync.engine.calls(),
                  (QStringList{"pause stop", "seekExactly " + time + " frame=" +
                                                 QString::number(local) + " scrub=false"}));
        EXPECT_EQ(sync.visual.snapshot(), sync.positioned(frame));
        EXPECT_EQ(sync.statuses.last(), "Stopped");
        EXPECT_FALSE(sync.controller->playbackSessionIsActive());

        // A completion that was already on its way changes nothing.
        sync.settle();
        if (sync.engine.completeAnchorSeek()) {
            EXPECT_TRUE(sync.log.isEmpty());
            EXPECT_TRUE(sync.engine.calls().isEmpty());
            EXPECT_EQ(sync.visual.snapshot(), sync.positioned(frame));
            EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::idle);
        }
    }

    // After mere positioning the stop is only a new state.
    Sync sync;
    sync.configure();
    sync.send(sync.hour + 50, 5 * s);
    sync.settle();
    sync.tick(5 * s + 180 * ms);
    EXPECT_EQ(sync.log, (QStringList{"state transition positioning -> stopped action=none",
                                     "target item_frame=50 CMTime=50/25 timeline_frame=90050"}));
    EXPECT_TRUE(sync.engine.calls().isEmpty());
    EXPECT_EQ(sync.statuses.last(), "Stopped");
    sync.log.clear();
    sync.tick(5 * s + 400 * ms);
    EXPECT_TRUE(sync.log.isEmpty());
}

TEST(PlaybackSyncController, MovingAwayWhilePlayingEndsThePlaybackSession) {
    struct Case {
        QString reason;
        int64_t parked; // from the hour; playing from 4 frames later
        int64_t step;   // from the last reported frame
        char landsIn;   // the item the move lands in
    };
    const Case cases[] = {
        {"backwardsMovement", 50, -3, 'A'},
        {"discontinuity", 50, 100, 'A'},
        // Into the next item (pre-rolled on standby) and back into the previous one.
        {"discontinuity", 50, 250, 'B'},
        {"backwardsMovement", 300, -100, 'A'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.toStdString() + " into " + c.landsIn);
        Sync sync;
        sync.configure();
        const int64_t parked = sync.hour + c.parked;
        uint64_t host = sync.rollUntilPlaying(parked);
        int64_t frame = parked + 4;
        sync.send(++frame, host += 40 * ms);
        sync.send(++frame, host += 40 * ms);
        sync.settle();

        frame += c.step;
        sync.send(frame, host += 40 * ms);
        const bool other = (c.landsIn == 'B') != (c.parked >= 250);
        const int64_t itemStart = c.landsIn == 'B' ? 250 : 0;
        const QString local = QString::number(frame - sync.hour - itemStart);
        const QStringList lines =
            sync.linesStartingWith({"playback", "positioning", "anchor", "stop"});
        EXPECT_EQ(lines.size(), 3);
        if (lines.size() != 3) {
            continue;
        }
        EXPECT_EQ(lines[0], "playback interrupted reason=" + c.reason);
        EXPECT_TRUE(lines[1].startsWith("playback summary reason=" + c.reason +
                                        " samples=2 average_drift=0.000fr"))
            << lines[1].toStdString();
        EXPECT_EQ(lines[2], "positioning exact seek reason=" + c.reason + " frame=" + local);
        QStringList expectedCalls{"pause " + c.reason};
        if (other) {
            const QUuid landed = c.landsIn == 'A' ? sync.a : sync.b;
            expectedCalls << "activate " + idText(landed) +
                                 (c.landsIn == 'A' ? " a.mov" : " b.mov");
        }
        expectedCalls << "seekExactly " + local + "/25 frame=" + local + " scrub=true";
        EXPECT_EQ(sync.engine.calls().mid(0, expectedCalls.size()), expectedCalls);
        EXPECT_EQ(sync.statuses.last(), "Positioning");
        EXPECT_EQ(sync.visual.snapshot(), sync.positioned(frame));

        // Rolling on from there starts a new session with fresh metrics.
        for (int i = 0; i < 3; ++i) {
            sync.send(++frame, host += 40 * ms);
        }
        EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::anchoring);
        EXPECT_TRUE(sync.controller->playbackSessionIsActive());
        EXPECT_TRUE(sync.controller->metrics().driftSamples.empty());
    }
}

TEST(PlaybackSyncController, AnchorThatDoesNotFinishIsRetriedAtTheNextPosition) {
    for (const bool laneIsEmpty : {false, true}) {
        SCOPED_TRACE(laneIsEmpty ? "empty active lane" : "interrupted seek");
        Sync sync;
        sync.configure();
        const int64_t parked = sync.hour + 50;
        sync.send(parked, 5 * s);
        if (laneIsEmpty) {
            // Its completion then comes at once, inside the anchor request.
            sync.engine.dropActiveItem();
        }
        const uint64_t rollStart = 7 * s;
        for (int64_t step = 1; step <= 4; ++step) {
            sync.send(parked + step, rollStart + static_cast<uint64_t>(step - 1) * 40 * ms);
        }
        if (!laneIsEmpty) {
            ASSERT_TRUE(sync.engine.completeAnchorSeek(false, 0.0));
        }
        const QStringList anchors = sync.linesStartingWith({"anchor", "play start"});
        ASSERT_EQ(anchors.size(), 2);
        EXPECT_TRUE(anchors[0].startsWith("anchor seek begin reason=play-detected"));
        EXPECT_EQ(anchors[1], "anchor seek completion reason=play-detected finished=false "
                              "latency_ms=0.00 landed=0/0");
        EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::idle);
        EXPECT_EQ(sync.visual.snapshot(), sync.positioned(parked + 4));
        // The detector still says the DAW plays.
        EXPECT_EQ(sync.statuses.last(), "Playing");

        sync.log.clear();
        sync.send(parked + 5, rollStart + 4 * 40 * ms);
        EXPECT_TRUE(sync.linesStartingWith({"anchor"})
                        .value(0)
                        .startsWith("anchor seek begin reason=play-detected HUI_TC=01:00:02:05"));
        EXPECT_TRUE(sync.controller->playbackSessionIsActive());
    }
}

TEST(PlaybackSyncController, LateAnchorCompletionChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(Sync&, int64_t frame, uint64_t host)> interrupt;
    };
    const Case cases[] = {
        {"positioning",
         [](Sync& sync, int64_t frame, uint64_t host) { sync.send(frame - 20, host); }},
        {"gap", [](Sync& sync, int64_t, uint64_t host) { sync.send(sync.hour + 600, host); }},
        {"configure", [](Sync& sync, int64_t, uint64_t) { sync.configure(); }},
        {"disable",
         [](Sync& sync, int64_t, uint64_t) { sync.controller->disable("timeline-empty"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sync sync;
        sync.configure();
        const uint64_t host = sync.rollUntilAnchor(sync.hour + 50, 40 * ms);
        c.interrupt(sync, sync.hour + 54, host + 40 * ms);
        const VisualTimelineSnapshot snapshot = sync.visual.snapshot();
        const auto phase = sync.controller->phase();
        sync.settle();
        ASSERT_TRUE(sync.engine.completeAnchorSeek());
        EXPECT_TRUE(sync.log.isEmpty());
        EXPECT_TRUE(sync.engine.calls().isEmpty());
        EXPECT_EQ(sync.visual.snapshot(), snapshot);
        EXPECT_EQ(sync.controller->phase(), phase);
    }
}

TEST(PlaybackSyncController, BoundariesSilenceThePictureAndShowTheirText) {
    struct Case {
        const char* name;
        bool playing;          // reached by playing on from B (or C when past it), else by a
                               // jump from A
        int64_t offset;        // from the hour
        bool sourceOfCMissing; // C has no movie file
        QString reason;
        QString boundary; // the "target" line's word; empty when none is logged
        QString text;     // the boundary text
        char requested;   // the item requested for standby afterwards, '-' for none
        bool prerolls;    // whether that request is new and reaches the engine
    };
    // From B the next item C is already requested; from A it is B, which stands where no
    // new request is made.
    const Case cases[] = {
        {"gap while playing", true, 500, false, "gap", "gap", "No video at current TC", 'C', false},
        {"gap by positioning", false, 600, false, "gap", "gap", "No video at current TC", 'C',
         true},
        {"before the first", false, -100, false, "before_timeline_start", "before_timeline_start",
         "Before video start", 'A', true},
        {"after the last", false, 1000, false, "after_timeline_end", "after_timeline_end",
         "After video end", 'B', false},
        {"after the last while playing", true, 1000, false, "after_timeline_end",
         "after_timeline_end", "After video end", '-', false},
        {"source missing", false, 800, true, "item_source_missing", "", "No video at current TC",
         'B', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sync sync;
        if (c.sourceOfCMissing) {
            sync.sources.remove(sync.c);
        }
        sync.configure();
        int64_t frame = 0;
        uint64_t host = 0;
        if (c.playing) {
            // Roll up to the last frame of the item before the boundary.
            frame = sync.hour + (c.offset > 750 ? 995 : 495);
            host = sync.rollUntilPlaying(frame - 4);
        } else {
            frame = sync.hour + 10;
            host = 5 * s;
            sync.send(frame, host);
        }
        const VisualTimelineSnapshot before = sync.visual.snapshot();
        sync.settle();

        frame = sync.hour + c.offset;
        sync.send(frame, host + 40 * ms);

        QStringList expectedCalls;
        if (c.playing) {
            expectedCalls << "pause " + c.reason;
        }
        expectedCalls << "silenceActive"
                      << "boundaryStatus " + c.text << "lastCompletedFrame none";
        const std::optional<QUuid> requested = c.requested == 'A'   ? std::optional(sync.a)
                                               : c.requested == 'B' ? std::optional(sync.b)
                                               : c.requested == 'C' ? std::optional(sync.c)
                                                                    : std::nullopt;
        const QString file = c.requested == 'A' ? "a.mov" : c.requested == 'B' ? "b.mov" : "c.mp4";
        if (c.prerolls) {
            expectedCalls << "prepareStandby " + idText(*requested) + " " + file + " 0/1";
        }
        EXPECT_EQ(sync.engine.calls(), expectedCalls);
        EXPECT_EQ(sync.controller->requestedStandbyID(), requested);
        EXPECT_EQ(sync.engine.boundaryStatus(), c.text);
        EXPECT_FALSE(sync.controller->activeItemID());

        const QStringList interruption = sync.linesStartingWith({"playback"});
        if (c.playing) {
            ASSERT_EQ(interruption.size(), 2);
            EXPECT_EQ(interruption[0], "playback interrupted reason=" + c.reason);
            EXPECT_TRUE(interruption[1].startsWith("playback summary reason=" + c.reason + " "));
            // The playhead runs on through the gap.
            EXPECT_EQ(sync.visual.snapshot(), before);
        } else {
            EXPECT_TRUE(interruption.isEmpty());
            EXPECT_EQ(sync.visual.snapshot(), sync.positioned(frame));
        }
        const QStringList targets = sync.linesStartingWith({"target", "timeline item"});
        if (c.boundary.isEmpty()) {
            EXPECT_TRUE(targets.isEmpty());
        } else {
            EXPECT_EQ(targets, QStringList{"target timeline_frame=" + QString::number(frame) +
                                           " boundary=" + c.boundary});
        }
        EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::idle);
    }
}

TEST(PlaybackSyncController, PlayingThroughAGapKeepsThePlayheadRunning) {
    Sync sync;
    sync.configure();
    sync.send(sync.hour + 600, 5 * s); // parked in the gap
    uint64_t host = 7 * s;
    for (int64_t frame = sync.hour + 601; frame <= sync.hour + 606; ++frame, host += 40 * ms) {
        sync.send(frame, host);
    }
    // The fourth new frame (604) began playback: from there the playhead runs on the
    // host clock, and later references leave it alone.
    const uint64_t anchorHost = 7 * s + 3 * 40 * ms;
    EXPECT_EQ(sync.visual.snapshot(),
              VisualTimelineSnapshot::playing(
                  sync.hour + 604, sync.rate.timeOfFrame(sync.hour + 604), anchorHost, 1.0));
    EXPECT_FALSE(sync.controller->playbackSessionIsActive());
    EXPECT_EQ(sync.statuses.last(), "Playing");
}

TEST(PlaybackSyncController, PlaybackContinuesAcrossTheCutFromTheStandbyLane) {
    Sync sync;
    sync.configure();
    int64_t frame = sync.hour + 245;
    uint64_t host = sync.rollUntilPlaying(frame - 4);
    ASSERT_EQ(sync.engine.standbyItem(), sync.b);
    while (frame < sync.hour + 249) {
        sync.send(++frame, host += 40 * ms);
    }
    sync.settle();

    sync.send(++frame, host += 40 * ms); // B's first frame
    const QString b = idText(sync.b);
    EXPECT_EQ(sync.linesStartingWith({"timeline item", "target", "anchor", "playback"}),
              (QStringList{
                  "timeline item became active id=" + b +
                      " file=b.mov from_standby=true timeline_frame=90250",
                  "target item_frame=0 CMTime=0/25 timeline_frame=90250",
                  "anchor seek begin reason=play-detected HUI_TC=01:00:10:00 HUI_abs=90250 "
                  "host_ns=" +
                      QString::number(host) + " item_frame=0 AV_anchor=0/25",
              }));
    EXPECT_EQ(sync.engine.calls(),
              (QStringList{"activate " + b + " b.mov", "seekForPlaybackAnchor 0/25 frame=0",
                           "prepareStandby " + idText(sync.c) + " c.mp4 0/1"}));
    EXPECT_EQ(sync.activeChanges.last(), sync.b);
    // One playback session: A's drift samples stay and B's join them.
    EXPECT_TRUE(sync.controller->playbackSessionIsActive());
    EXPECT_FALSE(sync.controller->metrics().driftSamples.empty());

    // Further positions in B neither activate nor pre-roll again.
    sync.settle();
    sync.send(++frame, host += 40 * ms);
    EXPECT_TRUE(sync.engine.calls().isEmpty());
    EXPECT_EQ(sync.linesStartingWith({"playback reference"}),
              QStringList{"playback reference retained while phase=anchoring"});
}

TEST(PlaybackSyncController, ActivationAfterAGapAndOfTheLastItem) {
    Sync sync;
    sync.configure();
    sync.send(sync.hour + 10, 5 * s);
    sync.send(sync.hour + 600, 5 * s + 40 * ms); // the gap pre-rolls C
    sync.settle();

    // Back in A: the gap forgot the active item, but the active lane still holds it.
    sync.send(sync.hour + 10, 5 * s + 80 * ms);
    EXPECT_EQ(sync.linesStartingWith({"timeline item"}),
              QStringList{"timeline item became active id=" + idText(sync.a) +
                          " file=a.mov from_standby=true timeline_frame=90010"});
    EXPECT_EQ(sync.engine.calls().last(), "prepareStandby " + idText(sync.b) + " b.mov 0/1");
    sync.settle();

    // C is neither active nor on standby now; after the last item nothing is pre-rolled.
    sync.send(sync.hour + 800, 5 * s + 120 * ms);
    EXPECT_EQ(sync.linesStartingWith({"timeline item"}),
              QStringList{"timeline item became active id=" + idText(sync.c) +
                          " file=c.mp4 from_standby=false timeline_frame=90800"});
    EXPECT_EQ(sync.engine.calls(), (QStringList{"activate " + idText(sync.c) + " c.mp4",
                                                "seekExactly 50/25 frame=50 scrub=true"}));
    EXPECT_EQ(sync.activeChanges, (QList<QUuid>{sync.a, sync.a, sync.c}));
}

TEST(PlaybackSyncController, OnlyTheLatestStandbyRequestReachesTheEngine) {
    Sync sync;
    sync.configure();
    // Two positions handled before the event loop runs: the gap asks for C, then the
    // position before the first item asks for A.
    sync.controller->handle(sync.event(sync.hour + 600, 5 * s));
    sync.controller->handle(sync.event(sync.hour - 100, 5 * s + 40 * ms));
    QCoreApplication::processEvents();
    EXPECT_EQ(sync.engine.calls().filter("prepareStandby"),
              QStringList{"prepareStandby " + idText(sync.a) + " a.mov 0/1"});

    // A target without a movie file is requested but loads nothing.
    Sync missing;
    missing.sources.remove(missing.b);
    missing.configure();
    missing.send(missing.hour + 10, 5 * s);
    EXPECT_EQ(missing.controller->requestedStandbyID(), missing.b);
    EXPECT_TRUE(missing.engine.calls().filter("prepareStandby").isEmpty());

    // A request whose controller is gone before it runs is dropped.
    Sync gone;
    gone.configure();
    gone.controller->handle(gone.event(gone.hour + 10, 5 * s));
    gone.controller.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(gone.engine.calls().filter("prepareStandby").isEmpty());
}

TEST(PlaybackSyncController, MovieAtAnotherRateSeeksItsOwnFrameButThePlayheadTimelineFrames) {
    // A 24 fps movie on the 25 fps timeline: one timeline second into C is its frame 24.
    Sync sync(FrameRate::fps25(), FrameRate::fps24());
    sync.configure();
    const int64_t frame = sync.hour + 775;
    sync.send(frame, 5 * s);
    EXPECT_EQ(sync.linesStartingWith({"target"}),
              QStringList{"target item_frame=24 CMTime=25/25 timeline_frame=90775"});
    EXPECT_EQ(sync.engine.calls().mid(1, 1), QStringList{"seekExactly 25/25 frame=24 scrub=true"});
    EXPECT_EQ(sync.visual.snapshot(), sync.positioned(frame));
    // The engine learns the rate each movie counts its frames at, the one the frames it is asked
    // for are counted at.
    EXPECT_EQ(sync.engine.activeMovieRate(), std::optional(FrameRate::fps24()));
    sync.send(sync.hour + 100, 8 * s);
    EXPECT_EQ(sync.engine.activeMovieRate(), std::optional(FrameRate::fps25()));
    EXPECT_EQ(sync.engine.standbyMovieRate(), std::optional(FrameRate::fps25()));
    sync.send(sync.hour + 300, 11 * s);
    EXPECT_EQ(sync.engine.standbyMovieRate(), std::optional(FrameRate::fps24()));
}

TEST(PlaybackSyncController, ANewTimelineIsAdoptedInPlaceOnlyWhileThePictureUnderThePositionStays) {
    // Each case positions (or rolls) on a timeline of A, B and C, then offers the timeline and
    // sources an edit makes of it.
    struct Placed {
        char item;
        int64_t itemIndex;
        int64_t startOffset; // from the hour
        std::optional<FrameRate> movieRate;
    };
    struct Case {
        const char* name;
        int64_t offset; // the DAW's position, from the hour
        bool playing;
        bool noPosition;
        std::vector<Placed> placed;
        char missingBefore; // an item without movie before and after the edit, '-' for none
        char missingAfter;
        char replaced; // an item whose movie the edit replaces, '-' for none
        std::optional<FrameRate> timelineRate;
        QString keptLine;    // the line after "sync configured"; empty when not kept
        char standbyRequest; // a standby request that reaches the engine, '-' for none
    };
    const std::vector<Placed> usual{{'A', 0, 0, {}}, {'B', 1, 250, {}}, {'C', 2, 750, {}}};
    const QString inA = "sync position kept timeline_frame=90050 item_frame=50";
    const std::vector<Case> cases{
        {"the same timeline", 50, false, false, usual, '-', '-', '-', {}, inA, '-'},
        {"a later item moved",
         50,
         false,
         false,
         {{'A', 0, 0, {}}, {'B', 1, 250, {}}, {'C', 2, 2000, {}}},
         '-',
         '-',
         '-',
         {},
         inA,
         '-'},
        {"the next item moved away",
         50,
         false,
         false,
         {{'A', 0, 0, {}}, {'C', 2, 750, {}}, {'B', 1, 3000, {}}},
         '-',
         '-',
         '-',
         {},
         inA,
         'C'},
        {"the next item's movie replaced", 50, false, false, usual, '-', '-', 'B', {}, inA, 'B'},
        {"still in the gap",
         600,
         false,
         false,
         {{'A', 0, 0, {}}, {'B', 1, 250, {}}, {'C', 2, 800, {}}},
         '-',
         '-',
         '-',
         {},
         "sync position kept timeline_frame=90600",
         '-'},
        {"still before the first",
         -100,
         false,
         false,
         {{'A', 0, -50, {}}, {'B', 1, 250, {}}, {'C', 2, 750, {}}},
         '-',
         '-',
         '-',
         {},
         "sync position kept timeline_frame=89900",
         '-'},
        {"an item without movie stays without",
         800,
         false,
         false,
         usual,
         'C',
         'C',
         '-',
         {},
         "sync position kept timeline_frame=90800 item_frame=50",
         '-'},
        // The picture under the position changes: left to configure().
        {"the item moved by a frame",
         50,
         false,
         false,
         {{'A', 0, 1, {}}, {'B', 1, 250, {}}, {'C', 2, 750, {}}},
         '-',
         '-',
         '-',
         {},
         "",
         '-'},
        {"the item's movie replaced", 50, false, false, usual, '-', '-', 'A', {}, "", '-'},
        {"the item's movie at another rate",
         50,
         false,
         false,
         {{'A', 0, 0, FrameRate::fps30()}, {'B', 1, 250, {}}, {'C', 2, 750, {}}},
         '-',
         '-',
         '-',
         {},
         "",
         '-'},
        {"an item earlier in the list over the position",
         50,
         false,
         false,
         {{'B', 0, 0, {}}, {'A', 1, 0, {}}, {'C', 2, 750, {}}},
         '-',
         '-',
         '-',
         {},
         "",
         '-'},
        {"the item's movie found", 800, false, false, usual, 'C', '-', '-', {}, "", '-'},
        {"the item's movie lost", 800, false, false, usual, '-', 'C', '-', {}, "", '-'},
        {"an item placed over the gap",
         600,
         false,
         false,
         {{'A', 0, 0, {}}, {'B', 1, 250, {}}, {'C', 2, 550, {}}},
         '-',
         '-',
         '-',
         {},
         "",
         '-'},
        {"the gap became the end",
         600,
         false,
         false,
         {{'A', 0, 0, {}}, {'B', 1, 250, {}}},
         '-',
         '-',
         '-',
         {},
         "",
         '-'},
        {"the timeline at another rate", 50, false, false, usual, '-', '-', '-', FrameRate::fps30(),
         "", '-'},
        {"while playing", 50, true, false, usual, '-', '-', '-', {}, "", '-'},
        {"no position yet", 50, false, true, usual, '-', '-', '-', {}, "", '-'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sync sync;
        const auto idOf = [&](char item) {
            return item == 'A' ? sync.a : item == 'B' ? sync.b : sync.c;
        };
        if (c.missingBefore != '-') {
            sync.sources.remove(idOf(c.missingBefore));
        }
        sync.configure();
        const int64_t frame = sync.hour + c.offset;
        if (c.playing) {
            sync.rollUntilPlaying(frame - 4);
        } else if (!c.noPosition) {
            sync.send(frame, 5 * s);
        }
        sync.settle();
        const ResolvedTimeline before = *sync.timeline;
        const std::optional<HUIPositionEvent> latest = sync.controller->latestEvent();
        const std::optional<QUuid> active = sync.controller->activeItemID();
        const auto phase = sync.controller->phase();
        const VisualTimelineSnapshot snapshot = sync.visual.snapshot();

        const FrameRate rate = c.timelineRate.value_or(sync.rate);
        std::vector<TimelinePlacement> placements;
        for (const Placed& p : c.placed) {
            placements.push_back({idOf(p.item), p.itemIndex, sync.hour + p.startOffset, 250,
                                  p.movieRate.value_or(rate)});
        }
        std::ranges::sort(placements, [](const TimelinePlacement& x, const TimelinePlacement& y) {
            return std::pair(x.startFrame, x.itemIndex) < std::pair(y.startFrame, y.itemIndex);
        });
        const ResolvedTimeline after(rate, placements, {});
        QHash<QUuid, QString> sources{{sync.a, QStringLiteral("/movies/a.mov")},
                                      {sync.b, QStringLiteral("/movies/b.mov")},
                                      {sync.c, QStringLiteral("/movies/c.mp4")}};
        if (c.missingAfter != '-') {
            sources.remove(idOf(c.missingAfter));
        }
        if (c.replaced != '-') {
            sources[idOf(c.replaced)] = QStringLiteral("/movies/replacement.mov");
        }
        const bool kept = !c.keptLine.isEmpty();

        EXPECT_EQ(sync.controller->adoptKeepingPosition(after, sources), kept);
        QCoreApplication::processEvents();
        // Following goes on as it was; when not kept, nothing changed at all.
        EXPECT_EQ(sync.controller->timeline(), kept ? after : before);
        EXPECT_EQ(sync.controller->latestEvent(), latest);
        EXPECT_EQ(sync.controller->activeItemID(), active);
        EXPECT_EQ(sync.controller->phase(), phase);
        EXPECT_EQ(sync.visual.snapshot(), snapshot);
        if (!kept) {
            EXPECT_TRUE(sync.log.isEmpty()) << sync.log.join('\n').toStdString();
            EXPECT_TRUE(sync.engine.calls().isEmpty());
            continue;
        }
        ASSERT_EQ(sync.log.size(), 2) << sync.log.join('\n').toStdString();
        EXPECT_TRUE(sync.log[0].startsWith(
            "sync configured fps=25 items=" + QString::number(placements.size()) + " "))
            << sync.log[0].toStdString();
        EXPECT_EQ(sync.log[1], c.keptLine);
        // Neither a pause nor a seek: only a standby request that changed reaches the engine.
        QStringList calls;
        if (c.standbyRequest != '-') {
            const QString path = sources.value(idOf(c.standbyRequest));
            calls << "prepareStandby " + idText(idOf(c.standbyRequest)) + " " +
                         path.section(QLatin1Char('/'), -1) + " 0/1";
        }
        EXPECT_EQ(sync.engine.calls(), calls);

        // The next position is a repeat under the new timeline: nothing to seek.
        sync.settle();
        sync.send(frame, 5 * s + 40 * ms);
        EXPECT_TRUE(sync.linesStartingWith({"state transition", "positioning"}).isEmpty())
            << sync.log.join('\n').toStdString();
        EXPECT_TRUE(sync.engine.calls().filter("seek").isEmpty());
    }
}

namespace {

// The calls that start or stop a lane's playing ahead of its item.
QStringList aheadCalls(const Sync& sync) {
    return sync.engine.calls().filter(
        QRegularExpression(QStringLiteral("(playAhead|stopPlayingAhead)")));
}

} // namespace

// C's movie starts its sound half a second (12.5 frames) before its first picture. A roll from a
// park in the gap before C: from a second before that sound (C's item time −37/25 s at frame 713,
// the first position at or after −1.5 s) the standby lane, which holds C, plays from there on the
// DAW's clock, while the picture stays on the gap's boundary. At C's first frame that lane is
// handed over playing: no anchor seek, the play start is the anchor the sound began on, and the
// DAW's frame is measured against it without drift.
TEST(PlaybackSyncController, ARollThroughAGapPlaysTheSoundBeforeTheNextPictureAtItsPlace) {
    Sync sync;
    sync.engine.setSoundStart(sync.c, MediaTime(-1, 2));
    sync.configure();
    sync.send(sync.hour + 700, 5 * s);
    ASSERT_EQ(sync.engine.standbyItem(), sync.c);
    sync.settle();

    constexpr uint64_t period = 40 * ms;
    uint64_t host = 7 * s;
    int64_t frame = sync.hour + 701;
    for (; frame < sync.hour + 713; ++frame, host += period) {
        sync.send(frame, host);
    }
    EXPECT_EQ(sync.controller->statusText(), "Playing");
    EXPECT_TRUE(aheadCalls(sync).isEmpty());
    const uint64_t aheadHost = host;
    sync.send(frame++, host);
    host += period;
    EXPECT_EQ(aheadCalls(sync), QStringList{"playAhead " + idText(sync.c) +
                                            " -37/25 host=" + QString::number(aheadHost)});
    EXPECT_EQ(sync.linesStartingWith({"sound ahead"}),
              QStringList{"sound ahead begin id=" + idText(sync.c) + " HUI_abs=90713 host_ns=" +
                          QString::number(aheadHost) + " AV_anchor=-37/25 sound_start=-1/2"});
    EXPECT_EQ(sync.controller->soundAheadItemID(), sync.c);
    for (; frame < sync.hour + 750; ++frame, host += period) {
        sync.send(frame, host);
        if (frame == sync.hour + 720) {
            // The same display twice changes nothing.
            sync.send(frame, host + period / 2);
        }
    }
    // Nothing else of C is asked for in the gap, and the picture stays on its boundary.
    EXPECT_EQ(aheadCalls(sync).size(), 1);
    EXPECT_TRUE(sync.engine.standbyPlaysAhead());
    EXPECT_EQ(sync.engine.boundaryStatus(), "No video at current TC");
    EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::idle);
    sync.settle();

    sync.send(frame, host); // C's first frame
    const QString c = idText(sync.c);
    EXPECT_EQ(sync.engine.calls(),
              (QStringList{"activate " + c + " c.mp4",
                           "startPlayback -37/25 host=" + QString::number(aheadHost)}));
    const QStringList lines =
        sync.linesStartingWith({"timeline item", "anchor", "play start", "drift", "sound ahead"});
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "timeline item became active id=" + c +
                            " file=c.mp4 from_standby=true "
                            "timeline_frame=90750");
    EXPECT_EQ(lines[1],
              "play start anchor_HUI_frame=90713 anchor_host_ns=" + QString::number(aheadHost) +
                  " anchor_AV_time=-37/25 expected_rate=1.0 from=sound-ahead "
                  "item_frame=0");
    EXPECT_TRUE(lines[2].startsWith("drift expected_frame=0 ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(" drift_frames=+0.000 ")) << lines[2].toStdString();
    EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::playing);
    EXPECT_EQ(sync.controller->soundAheadItemID(), std::nullopt);
    EXPECT_TRUE(sync.controller->playbackSessionIsActive());
    EXPECT_EQ(sync.visual.snapshot(),
              VisualTimelineSnapshot::playing(
                  sync.hour + 713, sync.rate.timeOfFrame(sync.hour + 713), aheadHost, 1.0));
    EXPECT_EQ(sync.engine.playerTimeAtHostTime(host), MediaTime::zero());

    // Rolling on through C measures drift as after any start; the stop corrects as ever.
    sync.settle();
    sync.send(++frame, host += period);
    EXPECT_TRUE(sync.engine.calls().isEmpty());
    sync.tick(host + 400 * ms);
    EXPECT_EQ(sync.engine.calls(),
              (QStringList{"pause stop", "seekExactly 1/25 frame=1 scrub=false"}));
}

// A roll into C, a stop there, a locate back into the gap and a second roll: C's movie stays in the
// active lane (the gap asks for it on standby, which the active lane already holds), and that lane
// plays C's sound ahead from the same place on the DAW's clock; at C's first frame the roll goes on
// from it, as the first roll went on from the standby lane.
TEST(PlaybackSyncController, EveryRollTowardTheSlotPlaysItsSoundAheadWhicheverLaneHoldsIt) {
    Sync sync;
    sync.engine.setSoundStart(sync.c, MediaTime(-1, 2));
    sync.configure();
    constexpr uint64_t period = 40 * ms;
    uint64_t host = 5 * s;
    std::vector<uint64_t> aheadHosts;
    for (int roll = 1; roll <= 2; ++roll) {
        SCOPED_TRACE(roll);
        sync.send(sync.hour + 700, host);
        QCoreApplication::processEvents();
        EXPECT_EQ(roll == 1 ? sync.engine.standbyItem() : sync.engine.activeItem(), sync.c);
        host += 2 * s;
        int64_t frame = sync.hour + 701;
        for (; frame < sync.hour + 713; ++frame, host += period) {
            sync.send(frame, host);
        }
        aheadHosts.push_back(host);
        for (; frame < sync.hour + 750; ++frame, host += period) {
            sync.send(frame, host);
        }
        EXPECT_EQ(roll == 1 ? sync.engine.standbyPlaysAhead() : sync.engine.activePlaysAhead(),
                  true);
        EXPECT_EQ(sync.engine.boundaryStatus(), "No video at current TC");
        for (; frame < sync.hour + 760; ++frame, host += period) {
            sync.send(frame, host);
        }
        EXPECT_EQ(sync.controller->phase(), PlaybackSyncController::Phase::playing);
        EXPECT_EQ(sync.engine.playerTimeAtHostTime(host - period), MediaTime(9, 25));
        sync.tick(host + 400 * ms);
        host += 1 * s;
    }
    QStringList started;
    for (const uint64_t aheadHost : aheadHosts) {
        started << "playAhead " + idText(sync.c) + " -37/25 host=" + QString::number(aheadHost);
    }
    EXPECT_EQ(aheadCalls(sync).filter("playAhead"), started);
    EXPECT_EQ(sync.log.filter(QRegularExpression("^play start .* from=sound-ahead")).size(), 2);
    EXPECT_TRUE(sync.log.filter(QRegularExpression("^anchor seek begin")).isEmpty());
}

// What keeps the sound before C's picture silent or silences it: a park or a locate there (as a
// park inside a picture is), a stop, a jump, a new configuration, a movie whose sound starts with
// its picture, and a cut from B without a gap (B's own sound plays to its end; C's early sound
// would lie under it).
TEST(PlaybackSyncController, TheSoundBeforeThePictureIsOnlyHeardWhileTheDawRollsTowardIt) {
    struct Case {
        const char* name;
        MediaTime soundStart;
        // Played after a roll from the gap's hour + 700 reached hour + 720.
        std::function<void(Sync&, uint64_t host)> then;
        QStringList aheadCalls;
        QStringList aheadLines;
    };
    const QStringList started{"playAhead %1 -37/25 host=7480000000"};
    const QString begun = "sound ahead begin id=%1 HUI_abs=90713 host_ns=7480000000 "
                          "AV_anchor=-37/25 sound_start=-1/2";
    const Case cases[] = {
        {"the DAW stops",
         MediaTime(-1, 2),
         [](Sync& sync, uint64_t host) { sync.tick(host + 200 * ms); },
         started + QStringList{"stopPlayingAhead"},
         {begun, "sound ahead stopped reason=stop"}},
        {"a locate inside the span",
         MediaTime(-1, 2),
         [](Sync& sync, uint64_t host) {
             sync.send(sync.hour + 740, host + 40 * ms);
             sync.send(sync.hour + 745, host + 2 * s);
         },
         started + QStringList{"stopPlayingAhead"},
         {begun, "sound ahead stopped reason=discontinuity"}},
        {"a jump into C's middle",
         MediaTime(-1, 2),
         [](Sync& sync, uint64_t host) { sync.send(sync.hour + 800, host + 40 * ms); },
         started + QStringList{"stopPlayingAhead"},
         {begun, "sound ahead stopped reason=discontinuity"}},
        {"a jump into A",
         MediaTime(-1, 2),
         [](Sync& sync, uint64_t host) { sync.send(sync.hour + 100, host + 40 * ms); },
         started + QStringList{"stopPlayingAhead"},
         {begun, "sound ahead stopped reason=backwardsMovement"}},
        {"a new configuration",
         MediaTime(-1, 2),
         [](Sync& sync, uint64_t) { sync.controller->configure(*sync.timeline, sync.sources); },
         started + QStringList{"stopPlayingAhead"},
         {begun, "sound ahead stopped reason=configuration-changed"}},
        {"sound that starts with the picture", MediaTime::zero(), [](Sync&, uint64_t) {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sync sync;
        sync.engine.setSoundStart(sync.c, c.soundStart);
        sync.configure();
        sync.send(sync.hour + 700, 5 * s);
        sync.settle();
        uint64_t host = 7 * s;
        for (int64_t frame = sync.hour + 701; frame <= sync.hour + 720; ++frame, host += 40 * ms) {
            sync.send(frame, host);
        }
        c.then(sync, host);
        QStringList calls;
        for (const QString& call : c.aheadCalls) {
            calls << (call.contains(QLatin1String("%1")) ? call.arg(idText(sync.c)) : call);
        }
        EXPECT_EQ(aheadCalls(sync), calls);
        QStringList lines;
        for (const QString& line : c.aheadLines) {
            lines << (line.contains(QLatin1String("%1")) ? line.arg(idText(sync.c)) : line);
        }
        EXPECT_EQ(sync.linesStartingWith({"sound ahead"}), lines);
        EXPECT_FALSE(sync.engine.standbyPlaysAhead());
        EXPECT_EQ(sync.controller->soundAheadItemID(), std::nullopt);
    }

    // Parked and positioned in the span, nothing plays.
    {
        Sync sync;
        sync.engine.setSoundStart(sync.c, MediaTime(-1, 2));
        sync.configure();
        sync.send(sync.hour + 700, 5 * s);
        for (const int64_t frame : {740, 745, 749, 745}) {
            sync.send(sync.hour + frame, 6 * s + static_cast<uint64_t>(frame) * 10 * ms);
        }
        sync.tick(20 * s);
        EXPECT_TRUE(aheadCalls(sync).isEmpty());
        EXPECT_TRUE(sync.linesStartingWith({"sound ahead"}).isEmpty());
    }

    // B right after A: A plays to its end and B anchors at its first frame, as any movie does.
    {
        Sync sync;
        sync.engine.setSoundStart(sync.b, MediaTime(-1, 2));
        sync.configure();
        int64_t frame = sync.hour + 230;
        uint64_t host = sync.rollUntilPlaying(frame - 4);
        while (frame < sync.hour + 250) {
            sync.send(++frame, host += 40 * ms);
        }
        EXPECT_TRUE(aheadCalls(sync).isEmpty());
        EXPECT_TRUE(sync.engine.calls().contains("seekForPlaybackAnchor 0/25 frame=0"));
    }
}

// A new timeline is never adopted in place while a movie's sound plays ahead of its item: like a
// play start, it stays bound to the configuration it began under.
TEST(PlaybackSyncController, ANewTimelineIsNotAdoptedWhileTheSoundPlaysAhead) {
    Sync sync;
    sync.engine.setSoundStart(sync.c, MediaTime(-1, 2));
    sync.configure();
    sync.send(sync.hour + 700, 5 * s);
    uint64_t host = 7 * s;
    for (int64_t frame = sync.hour + 701; frame <= sync.hour + 720; ++frame, host += 40 * ms) {
        sync.send(frame, host);
    }
    ASSERT_EQ(sync.controller->soundAheadItemID(), sync.c);
    EXPECT_FALSE(sync.controller->adoptKeepingPosition(*sync.timeline, sync.sources));
    EXPECT_EQ(sync.controller->soundAheadItemID(), sync.c);
    EXPECT_TRUE(sync.engine.standbyPlaysAhead());
}
