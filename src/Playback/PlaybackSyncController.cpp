#include "Playback/PlaybackSyncController.h"

#include "Platform/NumberText.h"
#include "Playback/PlaybackEngineInterface.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

using State = MovementStateDetector::State;
using PositionReason = MovementStateDetector::PositionReason;
using ActionKind = MovementStateDetector::Action::Kind;

// Reasons stand as one word in log lines; the two timeline ends are named as the target
// line names them.
const QString kReasonGap = QStringLiteral("gap");
const QString kReasonBeforeStart = QStringLiteral("before_timeline_start");
const QString kReasonAfterEnd = QStringLiteral("after_timeline_end");
const QString kReasonSourceMissing = QStringLiteral("item_source_missing");
const QString kTextNoVideo = QStringLiteral("No video at current TC");
const QString kTextBeforeStart = QStringLiteral("Before video start");
const QString kTextAfterEnd = QStringLiteral("After video end");

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString optionalNumber(const std::optional<int64_t>& value) {
    return value ? QString::number(*value) : QStringLiteral("n/a");
}

// The shortest decimal that reads back as the same double, always with a digit after
// the point: 0.55, 1.8, 2.0.
QString shortestDecimal(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc()) {
        return QStringLiteral("n/a");
    }
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) &&
        !text.contains(QLatin1Char('e'))) {
        text += QStringLiteral(".0");
    }
    return text;
}

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString actionText(const MovementStateDetector::Action& action) {
    switch (action.kind) {
    case ActionKind::position:
        return QStringLiteral("position(reason:") + MovementStateDetector::text(action.reason) +
               QLatin1Char(')');
    case ActionKind::none:
        return QStringLiteral("none");
    case ActionKind::beginPlayback:
        return QStringLiteral("beginPlayback");
    case ActionKind::playbackReference:
        return QStringLiteral("playbackReference");
    case ActionKind::stop:
        return QStringLiteral("stop");
    }
    return {};
}

// The rate as one log word: its fraction without the unit, which the key already names.
QString rateText(const FrameRate& rate) {
    QString text = QString::number(rate.numerator);
    if (rate.denominator != 1) {
        text += QLatin1Char('/') + QString::number(rate.denominator);
    }
    return text;
}

QString timecodeText(int64_t absoluteFrames, const FrameRate& rate) {
    const auto timecode = SMPTETimecode::fromAbsoluteFrames(absoluteFrames, rate);
    return timecode ? timecode->description() : QStringLiteral("n/a");
}

} // namespace

PlaybackSyncController::PlaybackSyncController(
    PlaybackEngineInterface& playerEngine, VisualTimelinePositionProvider& visualTimelineProvider,
    const PlaybackSyncConfiguration& configuration, QObject* parent)
    : QObject(parent)
    , m_playerEngine(playerEngine)
    , m_visualTimelineProvider(visualTimelineProvider)
    , m_configuration(configuration)
    , m_detector(configuration)
    , m_driftMonitor(configuration)
    , m_timeline(ResolvedTimeline::empty()) {}

PlaybackSyncController::~PlaybackSyncController() = default;

QString PlaybackSyncController::text(Phase phase) {
    switch (phase) {
    case Phase::idle:
        return QStringLiteral("idle");
    case Phase::anchoring:
        return QStringLiteral("anchoring");
    case Phase::playing:
        return QStringLiteral("playing");
    case Phase::resyncing:
        return QStringLiteral("resyncing");
    }
    return {};
}

QString PlaybackSyncController::statusText() const {
    switch (m_phase) {
    case Phase::idle: {
        QString state = MovementStateDetector::text(m_detector.state);
        if (!state.isEmpty()) {
            state[0] = state[0].toUpper();
        }
        return state;
    }
    case Phase::anchoring:
        return QStringLiteral("Anchoring");
    case Phase::playing:
        return QStringLiteral("Playing");
    case Phase::resyncing:
        return QStringLiteral("Resyncing");
    }
    return {};
}

// --- life cycle --------------------------------------------------------------------------

void PlaybackSyncController::configure(const ResolvedTimeline& timeline,
                                       const QHash<QUuid, QString>& sources) {
    finishPlaybackSession(QStringLiteral("configuration-changed"));
    m_playerEngine.pauseAndCancelPendingSeeks(QStringLiteral("sync-configuration-changed"));
    m_timeline = timeline;
    m_sources = sources;
    resetSynchronisation();
    publishStatus();
    log([&] {
        const bool placed = !m_timeline.placements().empty();
        const FrameRate& rate = m_timeline.frameRate();
        const QString start =
            placed ? timecodeText(m_timeline.firstStartFrame(), rate) : QStringLiteral("n/a");
        const QString end =
            placed
                ? timecodeText(std::max<int64_t>(m_timeline.lastEndFrameExclusive() - 1, 0), rate)
                : QStringLiteral("n/a");
        const auto& c = m_configuration;
        return QStringLiteral("sync configured fps=") + rateText(rate) + QStringLiteral(" items=") +
               QString::number(m_timeline.placements().size()) +
               QStringLiteral(" timeline_start=") + start + QStringLiteral(" timeline_end=") + end +
               QStringLiteral(" overlap=") + flag(m_timeline.hasOverlap()) +
               QStringLiteral(" stop_timeout_ms=") +
               QString::number(c.stopTimeoutNanoseconds / 1'000'000) +
               QStringLiteral(" candidate_deltas=") + QString::number(c.requiredSequentialDeltas) +
               QStringLiteral(" rate_window=") + shortestDecimal(c.minimumPlaybackRate) +
               QStringLiteral("...") + shortestDecimal(c.maximumPlaybackRate) +
               QStringLiteral(" drift_dead_zone=") + shortestDecimal(c.driftDeadZoneFrames) +
               QStringLiteral("fr hard_resync=") + shortestDecimal(c.hardResyncThresholdFrames) +
               QStringLiteral("fr×") + QString::number(c.hardResyncConfirmations);
    });
}

void PlaybackSyncController::disable(const QString& reason) {
    finishPlaybackSession(reason);
    m_playerEngine.pauseAndCancelPendingSeeks(reason);
    m_timeline = ResolvedTimeline::empty();
    m_sources.clear();
    resetSynchronisation();
    log([&] { return QStringLiteral("sync disabled reason=") + reason; });
    publishStatus();
}

void PlaybackSyncController::resetSynchronisation() {
    // The metrics stay: the next playback session resets them when it begins. The
    // standby lane stays loaded too; the next request decides what it holds.
    m_latestEvent.reset();
    m_phase = Phase::idle;
    m_activeItemID.reset();
    m_requestedStandbyID.reset();
    m_detector.reset();
    m_driftMonitor.reset();
    m_lastDriftFrames.reset();
    m_visualTimelineProvider.setSnapshot(VisualTimelineSnapshot::unavailable());
}

void PlaybackSyncController::publishStatus() {
    if (m_onStatusChange) {
        m_onStatusChange(statusText(), m_lastDriftFrames);
    }
}

// --- intake ------------------------------------------------------------------------------

void PlaybackSyncController::handle(const HUIPositionEvent& event) {
    if (m_timeline.placements().empty() || event.timecode.frameRate != m_timeline.frameRate()) {
        return;
    }
    m_latestEvent = event;
    const int64_t frame = event.timecode.absoluteFrames();
    const auto result = m_detector.ingest(frame, event.hostTimeNanoseconds, m_timeline.frameRate());
    log([&] {
        return QStringLiteral("HUI TC=") + event.timecode.description() +
               QStringLiteral(" HUI_abs=") + QString::number(frame) + QStringLiteral(" host_ns=") +
               QString::number(event.hostTimeNanoseconds) + QStringLiteral(" delta=") +
               optionalNumber(result.frameDelta) + QStringLiteral(" observed_rate=") +
               (result.observedRate ? NumberText::fixed(*result.observedRate, 3)
                                    : QStringLiteral("n/a"));
    });
    logTransition(result);
    process(result.action, event);
    publishStatus();
}

void PlaybackSyncController::tick(uint64_t hostTimeNanoseconds) {
    const auto result = m_detector.tick(hostTimeNanoseconds);
    if (!result || !m_latestEvent || m_timeline.placements().empty()) {
        return;
    }
    // The stop is carried out at the last position the DAW reported, with its own
    // host time.
    const HUIPositionEvent event = *m_latestEvent;
    logTransition(*result);
    process(result->action, event);
    publishStatus();
}

void PlaybackSyncController::logTransition(const MovementStateDetector::Result& result) {
    if (result.previousState == result.state) {
        return;
    }
    log([&] {
        return QStringLiteral("state transition ") +
               MovementStateDetector::text(result.previousState) + QStringLiteral(" -> ") +
               MovementStateDetector::text(result.state) + QStringLiteral(" action=") +
               actionText(result.action);
    });
}

// --- dispatch ----------------------------------------------------------------------------

void PlaybackSyncController::process(const Action& action, const HUIPositionEvent& event) {
    const int64_t frame = event.timecode.absoluteFrames();
    const TimelineResolution resolution = m_timeline.resolve(frame);
    const auto firstIDFrom = [&](int64_t from) -> std::optional<QUuid> {
        if (const auto placement = m_timeline.firstPlacement(from)) {
            return placement->id;
        }
        return std::nullopt;
    };

    switch (resolution.kind) {
    case TimelineResolution::Kind::item:
        processInsideItem(action, event, resolution.id, resolution.localTime, resolution.localFrame,
                          frame);
        return;
    case TimelineResolution::Kind::gap:
        enterBoundary(action, event, kReasonGap, kTextNoVideo);
        requestStandby(firstIDFrom(frame));
        log([&] {
            return QStringLiteral("target timeline_frame=") + QString::number(frame) +
                   QStringLiteral(" boundary=gap");
        });
        return;
    case TimelineResolution::Kind::beforeFirst:
        enterBoundary(action, event, kReasonBeforeStart, kTextBeforeStart);
        requestStandby(firstIDFrom(frame));
        log([&] {
            return QStringLiteral("target timeline_frame=") + QString::number(frame) +
                   QStringLiteral(" boundary=before_timeline_start");
        });
        return;
    case TimelineResolution::Kind::afterLast:
        // Nothing comes after the last item; the standing request is left as it is.
        enterBoundary(action, event, kReasonAfterEnd, kTextAfterEnd);
        log([&] {
            return QStringLiteral("target timeline_frame=") + QString::number(frame) +
                   QStringLiteral(" boundary=after_timeline_end");
        });
        return;
    case TimelineResolution::Kind::empty:
        return;
    }
}

void PlaybackSyncController::processInsideItem(const Action& action, const HUIPositionEvent& event,
                                               const QUuid& itemID, MediaTime localTime,
                                               int64_t localFrame, int64_t timelineFrame) {
    const auto source = m_sources.constFind(itemID);
    if (source == m_sources.constEnd()) {
        enterBoundary(action, event, kReasonSourceMissing, kTextNoVideo);
        return;
    }
    if (m_activeItemID != itemID) {
        // A jump that lands in another item leaves playback as it would inside one item,
        // before the lanes change: the jump ends the playback session, so the samples of
        // the item left behind and of the one landed in are never summed up together. Only
        // a continuous roll across the cut carries the session on.
        if (action.kind == ActionKind::position) {
            leavePlaybackForPositioning(MovementStateDetector::text(action.reason));
        }
        activate(itemID, *source, timelineFrame);
    }
    const auto next = m_timeline.placementAfter(itemID);
    requestStandby(next ? std::optional<QUuid>(next->id) : std::nullopt);
    log([&] {
        return QStringLiteral("target item_frame=") + QString::number(localFrame) +
               QStringLiteral(" CMTime=") + localTime.text() + QStringLiteral(" timeline_frame=") +
               QString::number(timelineFrame);
    });

    switch (action.kind) {
    case ActionKind::position:
        position(action.reason, localTime, localFrame, timelineFrame);
        return;
    case ActionKind::none:
        return;
    case ActionKind::beginPlayback:
        beginPlaybackAnchor(event, localFrame, localTime, timelineFrame, false);
        return;
    case ActionKind::playbackReference:
        switch (m_phase) {
        case Phase::idle:
            // Playback was cut (a new item, a failed anchor): anchor again here.
            beginPlaybackAnchor(event, localFrame, localTime, timelineFrame, false);
            return;
        case Phase::playing:
            measureDrift(event, localFrame, localTime, timelineFrame);
            return;
        case Phase::anchoring:
        case Phase::resyncing:
            log([&] {
                return QStringLiteral("playback reference retained while phase=") + text(m_phase);
            });
            return;
        }
        return;
    case ActionKind::stop:
        stopAndCorrect(localFrame, localTime, timelineFrame, event);
        return;
    }
}

void PlaybackSyncController::position(PositionReason reason, MediaTime localTime,
                                      int64_t localFrame, int64_t timelineFrame) {
    const QString reasonText = MovementStateDetector::text(reason);
    leavePlaybackForPositioning(reasonText);
    m_phase = Phase::idle;
    m_visualTimelineProvider.setSnapshot(
        VisualTimelineSnapshot::positioned(timelineFrame, timelineTime(timelineFrame)));
    m_playerEngine.seekExactly(localTime, localFrame, true);
    log([&] {
        return QStringLiteral("positioning exact seek reason=") + reasonText +
               QStringLiteral(" frame=") + QString::number(localFrame);
    });
}

void PlaybackSyncController::leavePlaybackForPositioning(const QString& reason) {
    if (m_phase == Phase::idle) {
        return;
    }
    m_playerEngine.pauseAndCancelPendingSeeks(reason);
    log([&] { return QStringLiteral("playback interrupted reason=") + reason; });
    m_phase = Phase::idle;
    // A sequential candidate step may still turn into playback, so its session stays
    // open.
    if (reason != MovementStateDetector::text(PositionReason::sequentialCandidate)) {
        finishPlaybackSession(reason);
    }
}

void PlaybackSyncController::finishPlaybackSession(const QString& reason) {
    if (!m_playbackSessionIsActive) {
        return;
    }
    log([&] {
        return QStringLiteral("playback summary reason=") + reason + QLatin1Char(' ') +
               m_metrics.summary();
    });
    m_playbackSessionIsActive = false;
}

// --- play start, drift and stop ----------------------------------------------------------

void PlaybackSyncController::beginPlaybackAnchor(const HUIPositionEvent& event, int64_t localFrame,
                                                 MediaTime localTime, int64_t timelineFrame,
                                                 bool isHardResync) {
    const Phase target = isHardResync ? Phase::resyncing : Phase::anchoring;
    m_phase = target;
    if (!m_playbackSessionIsActive) {
        m_metrics.reset();
        m_driftMonitor.reset();
        m_playbackSessionIsActive = true;
    }
    const MediaTime anchorTimelineTime = timelineTime(timelineFrame);
    const QString reasonWord =
        isHardResync ? QStringLiteral("drift") : QStringLiteral("play-detected");
    log([&] {
        return QStringLiteral("anchor seek begin reason=") + reasonWord +
               QStringLiteral(" HUI_TC=") + event.timecode.description() +
               QStringLiteral(" HUI_abs=") + QString::number(timelineFrame) +
               QStringLiteral(" host_ns=") + QString::number(event.hostTimeNanoseconds) +
               QStringLiteral(" item_frame=") + QString::number(localFrame) +
               QStringLiteral(" AV_anchor=") + localTime.text();
    });

    // The completion may come after any number of positions: only the phase this
    // anchor set proves that nothing (positioning, a stop, a boundary, another item,
    // configure) has overtaken it. The engine itself never delivers the completion of
    // a superseded seek.
    QPointer<PlaybackSyncController> self(this);
    m_playerEngine.seekForPlaybackAnchor(
        localTime, localFrame,
        [self, target, reasonWord, timelineFrame, anchorTimelineTime, event,
         localTime](bool finished, double latencyMilliseconds, MediaTime landed) {
            if (!self || self->m_phase != target) {
                return;
            }
            self->log([&] {
                return QStringLiteral("anchor seek completion reason=") + reasonWord +
                       QStringLiteral(" finished=") + flag(finished) +
                       QStringLiteral(" latency_ms=") + NumberText::fixed(latencyMilliseconds, 2) +
                       QStringLiteral(" landed=") + landed.text();
            });
            if (!finished) {
                // The detector still says playing, so the next position retries.
                self->m_phase = Phase::idle;
                self->m_visualTimelineProvider.setSnapshot(
                    VisualTimelineSnapshot::positioned(timelineFrame, anchorTimelineTime));
            } else {
                self->m_visualTimelineProvider.setSnapshot(VisualTimelineSnapshot::playing(
                    timelineFrame, anchorTimelineTime, event.hostTimeNanoseconds, 1.0));
                self->m_playerEngine.startPlayback(localTime, event.hostTimeNanoseconds);
                self->m_phase = Phase::playing;
                self->log([&] {
                    return QStringLiteral("play start anchor_HUI_frame=") +
                           QString::number(timelineFrame) + QStringLiteral(" anchor_host_ns=") +
                           QString::number(event.hostTimeNanoseconds) +
                           QStringLiteral(" anchor_AV_time=") + localTime.text() +
                           QStringLiteral(" expected_rate=1.0");
                });
            }
            self->publishStatus();
        });
}

void PlaybackSyncController::measureDrift(const HUIPositionEvent& event, int64_t expectedLocalFrame,
                                          MediaTime expectedLocalTime, int64_t timelineFrame) {
    const MediaTime now = m_playerEngine.playerCurrentTime();
    // Positive when the picture is ahead of the DAW.
    const MediaTime difference = MediaTime::subtract(now, expectedLocalTime);
    const auto drift = m_timeline.frameRate().fractionalFrames(difference);
    if (!drift) {
        return;
    }
    m_lastDriftFrames = *drift;
    m_metrics.driftSamples.push_back(*drift);
    const DriftMonitor::Decision decision =
        m_driftMonitor.observe(*drift, event.hostTimeNanoseconds);
    log([&] {
        return QStringLiteral("drift expected_frame=") + QString::number(expectedLocalFrame) +
               QStringLiteral(" actual_time=") + now.text() + QStringLiteral(" drift_frames=") +
               NumberText::signedFixed(*drift, 3) + QStringLiteral(" drift_ms=") +
               NumberText::signedFixed(difference.seconds() * 1000.0, 3) +
               QStringLiteral(" decision=") + DriftMonitor::text(decision);
    });
    if (decision != DriftMonitor::Decision::hardResync) {
        return;
    }
    m_metrics.recordHardResync(event.hostTimeNanoseconds);
    log([&] {
        return QStringLiteral("hard resync begin reason=drift frame=") +
               QString::number(expectedLocalFrame);
    });
    m_playerEngine.pauseAndCancelPendingSeeks(QStringLiteral("hard-resync-drift"));
    beginPlaybackAnchor(event, expectedLocalFrame, expectedLocalTime, timelineFrame, true);
}

void PlaybackSyncController::stopAndCorrect(int64_t localFrame, MediaTime localTime,
                                            int64_t timelineFrame, const HUIPositionEvent& event) {
    m_playerEngine.pauseAndCancelPendingSeeks(QStringLiteral("stop"));
    m_phase = Phase::idle;
    m_visualTimelineProvider.setSnapshot(
        VisualTimelineSnapshot::positioned(timelineFrame, timelineTime(timelineFrame)));
    // Silently: the picture only settles on the frame the DAW stopped at.
    m_playerEngine.seekExactly(localTime, localFrame, false);
    log([&] {
        return QStringLiteral("stop correction reason=stop HUI_TC=") +
               event.timecode.description() + QStringLiteral(" frame=") +
               QString::number(localFrame) + QStringLiteral(" target=") + localTime.text();
    });
    finishPlaybackSession(QStringLiteral("stop"));
}

// --- items, boundaries and standby ---------------------------------------------------------

void PlaybackSyncController::activate(const QUuid& itemID, const QString& path,
                                      int64_t timelineFrame) {
    const bool fromStandby = m_playerEngine.activate(itemID, path);
    m_activeItemID = itemID;
    m_requestedStandbyID.reset();
    log([&] {
        return QStringLiteral("timeline item became active id=") + uuidText(itemID) +
               QStringLiteral(" file=") + QFileInfo(path).fileName() +
               QStringLiteral(" from_standby=") + flag(fromStandby) +
               QStringLiteral(" timeline_frame=") + QString::number(timelineFrame);
    });
    if (m_onActiveItemChange) {
        m_onActiveItemChange(itemID);
    }
    // The engine paused the old item when it changed lanes; while the DAW plays, its
    // next position anchors a new start in this item, in the same playback session.
    m_phase = Phase::idle;
}

void PlaybackSyncController::enterBoundary(const Action& action, const HUIPositionEvent& event,
                                           const QString& reason, const QString& boundaryText) {
    if (m_phase != Phase::idle) {
        m_playerEngine.pauseAndCancelPendingSeeks(reason);
        log([&] { return QStringLiteral("playback interrupted reason=") + reason; });
        m_phase = Phase::idle;
        finishPlaybackSession(reason);
    }
    m_activeItemID.reset();

    const int64_t frame = event.timecode.absoluteFrames();
    const MediaTime time = timelineTime(frame);
    const auto playingFromHere = [&] {
        return VisualTimelineSnapshot::playing(frame, time, event.hostTimeNanoseconds, 1.0);
    };
    // While the DAW plays through a gap the playhead keeps running on the host clock
    // from where the gap was entered, so waveform and navigator move on without picture.
    switch (action.kind) {
    case ActionKind::none:
        break;
    case ActionKind::playbackReference:
        if (!m_visualTimelineProvider.snapshot().asPlaying()) {
            m_visualTimelineProvider.setSnapshot(playingFromHere());
        }
        break;
    case ActionKind::beginPlayback:
        m_visualTimelineProvider.setSnapshot(playingFromHere());
        break;
    case ActionKind::position:
    case ActionKind::stop:
        m_visualTimelineProvider.setSnapshot(VisualTimelineSnapshot::positioned(frame, time));
        break;
    }

    m_playerEngine.silenceActive();
    m_playerEngine.setBoundaryStatus(boundaryText);
    m_playerEngine.setLastCompletedFrame(std::nullopt);
}

void PlaybackSyncController::requestStandby(const std::optional<QUuid>& itemID) {
    if (itemID == m_requestedStandbyID) {
        return;
    }
    m_requestedStandbyID = itemID;
    // Carried out after the current position has been handled, and only if it is
    // still the latest request: a burst of positions reaches the engine once.
    const auto source = itemID ? m_sources.constFind(*itemID) : m_sources.constEnd();
    if (itemID && source != m_sources.constEnd()) {
        const QUuid id = *itemID;
        const QString path = *source;
        QMetaObject::invokeMethod(
            this,
            [this, id, path] {
                if (m_requestedStandbyID != id) {
                    return;
                }
                m_playerEngine.prepareStandby(id, path, MediaTime::zero());
            },
            Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_requestedStandbyID) {
                    return;
                }
                m_playerEngine.prepareStandby(std::nullopt, std::nullopt, MediaTime::zero());
            },
            Qt::QueuedConnection);
    }
}

MediaTime PlaybackSyncController::timelineTime(int64_t timelineFrame) const {
    return m_timeline.frameRate().timeOfFrame(timelineFrame);
}
