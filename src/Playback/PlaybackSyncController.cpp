#include "Playback/PlaybackSyncController.h"

#include "Diagnostics/LogLine.h"
#include "Platform/FlagText.h"
#include "Platform/NumberText.h"
#include "Platform/UuidText.h"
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

// The lane that holds the next item starts playing ahead this long before the sound its movie puts
// before the first picture begins: by then the sound output is running, and its first sample is
// heard at its place.
const MediaTime kAheadOfTheSound(1, 1);

// Why a movie's sound played ahead of its item stops, as one log word.
QString aheadStopReason(const MovementStateDetector::Action& action) {
    switch (action.kind) {
    case ActionKind::position:
        return MovementStateDetector::text(action.reason);
    case ActionKind::stop:
        return QStringLiteral("stop");
    case ActionKind::none:
    case ActionKind::beginPlayback:
    case ActionKind::playbackReference:
        return QStringLiteral("another-item");
    }
    return {};
}

QString optionalNumber(const std::optional<int64_t>& value) {
    return value ? QString::number(*value) : QStringLiteral("n/a");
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
    stopSoundAhead(QStringLiteral("configuration-changed"));
    finishPlaybackSession(QStringLiteral("configuration-changed"));
    m_playerEngine.pauseAndCancelPendingSeeks(QStringLiteral("sync-configuration-changed"));
    m_timeline = timeline;
    m_sources = sources;
    resetSynchronisation();
    publishStatus();
    logConfiguration();
}

bool PlaybackSyncController::adoptKeepingPosition(const ResolvedTimeline& timeline,
                                                  const QHash<QUuid, QString>& sources) {
    // Only a standing picture is kept: a play start or playback stays bound to the
    // configuration it began under, and starts afresh under a new one; so does a movie's sound
    // played ahead of its item.
    if (!m_latestEvent || m_phase != Phase::idle || m_soundAhead) {
        return false;
    }
    const SMPTETimecode& timecode = m_latestEvent->timecode;
    const TimelineResolution before = m_timeline.resolve(timecode);
    const TimelineResolution after = timeline.resolve(timecode);
    if (after.kind == TimelineResolution::Kind::empty || after != before) {
        return false;
    }
    if (after.kind == TimelineResolution::Kind::item) {
        const auto sourceBefore = m_sources.constFind(after.id);
        const auto sourceAfter = sources.constFind(after.id);
        const bool hadSource = sourceBefore != m_sources.constEnd();
        const bool hasSource = sourceAfter != sources.constEnd();
        // Without a movie the item stands as a boundary, with one it is the active item.
        const std::optional<QUuid> shownItem = hasSource ? std::optional(after.id) : std::nullopt;
        if (hadSource != hasSource || (hasSource && *sourceBefore != *sourceAfter) ||
            m_activeItemID != shownItem) {
            return false;
        }
    } else if (m_activeItemID) {
        return false;
    }

    // The item asked for on standby may have another movie now: asked for again, its lane
    // loads the new one.
    if (m_requestedStandbyID &&
        m_sources.value(*m_requestedStandbyID) != sources.value(*m_requestedStandbyID)) {
        m_requestedStandbyID.reset();
    }
    m_timeline = timeline;
    m_sources = sources;
    logConfiguration();
    const int64_t frame = timecode.absoluteFrames();
    log([&] {
        LogLine line("sync position kept");
        line.field("timeline_frame", frame);
        if (after.kind == TimelineResolution::Kind::item) {
            line.field("item_frame", after.localFrame);
        }
        return line;
    });
    // The next item may have changed: what the standby lane holds follows as the next
    // position would have it.
    switch (after.kind) {
    case TimelineResolution::Kind::item:
        if (m_activeItemID) {
            const auto next = m_timeline.placementAfter(after.id);
            requestStandby(next ? std::optional<QUuid>(next->id) : std::nullopt);
        }
        break;
    case TimelineResolution::Kind::gap:
    case TimelineResolution::Kind::beforeFirst: {
        const auto first = m_timeline.firstPlacement(frame);
        requestStandby(first ? std::optional<QUuid>(first->id) : std::nullopt);
        break;
    }
    case TimelineResolution::Kind::afterLast:
    case TimelineResolution::Kind::empty:
        break;
    }
    return true;
}

void PlaybackSyncController::logConfiguration() {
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
        return LogLine("sync configured")
            .field("fps", rateText(rate))
            .field("items", m_timeline.placements().size())
            .field("timeline_start", start)
            .field("timeline_end", end)
            .field("overlap", flagText(m_timeline.hasOverlap()))
            .field("stop_timeout_ms", c.stopTimeoutNanoseconds / 1'000'000)
            .field("candidate_deltas", c.requiredSequentialDeltas)
            .field("rate_window", NumberText::shortestDecimal(c.minimumPlaybackRate) +
                                      QStringLiteral("...") +
                                      NumberText::shortestDecimal(c.maximumPlaybackRate))
            .field("drift_dead_zone",
                   NumberText::shortestDecimal(c.driftDeadZoneFrames) + QStringLiteral("fr"))
            .field("hard_resync", NumberText::shortestDecimal(c.hardResyncThresholdFrames) +
                                      QStringLiteral("fr×") +
                                      QString::number(c.hardResyncConfirmations));
    });
}

void PlaybackSyncController::disable(const QString& reason) {
    stopSoundAhead(reason);
    finishPlaybackSession(reason);
    m_playerEngine.pauseAndCancelPendingSeeks(reason);
    m_timeline = ResolvedTimeline::empty();
    m_sources.clear();
    resetSynchronisation();
    log([&] { return LogLine("sync disabled").field("reason", reason); });
    publishStatus();
}

void PlaybackSyncController::resetSynchronisation() {
    // The metrics stay: the next playback session resets them when it begins. The
    // standby lane stays loaded too; the next request decides what it holds.
    m_latestEvent.reset();
    m_soundAhead.reset();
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
        return LogLine("HUI")
            .field("TC", event.timecode.description())
            .field("HUI_abs", frame)
            .field("host_ns", event.hostTimeNanoseconds)
            .field("delta", optionalNumber(result.frameDelta))
            .field("observed_rate", result.observedRate ? NumberText::fixed(*result.observedRate, 3)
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
        return LogLine("state transition")
            .words(MovementStateDetector::text(result.previousState))
            .words("->")
            .words(MovementStateDetector::text(result.state))
            .field("action", actionText(result.action));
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

    // Outside the items the reason names the boundary in the target line too.
    QString boundary;
    switch (resolution.kind) {
    case TimelineResolution::Kind::item:
        processInsideItem(action, event,
                          {.itemID = resolution.id,
                           .localTime = resolution.localTime,
                           .localFrame = resolution.localFrame,
                           .timelineFrame = frame});
        return;
    case TimelineResolution::Kind::gap:
        boundary = kReasonGap;
        enterBoundary(action, event, kReasonGap, kTextNoVideo);
        requestStandby(firstIDFrom(frame));
        followNextItemAhead(action, event, m_timeline.firstPlacement(frame));
        break;
    case TimelineResolution::Kind::beforeFirst:
        boundary = kReasonBeforeStart;
        enterBoundary(action, event, kReasonBeforeStart, kTextBeforeStart);
        requestStandby(firstIDFrom(frame));
        followNextItemAhead(action, event, m_timeline.firstPlacement(frame));
        break;
    case TimelineResolution::Kind::afterLast:
        // Nothing comes after the last item; the standing request is left as it is.
        boundary = kReasonAfterEnd;
        stopSoundAhead(kReasonAfterEnd);
        enterBoundary(action, event, kReasonAfterEnd, kTextAfterEnd);
        break;
    case TimelineResolution::Kind::empty:
        return;
    }
    log([&] {
        return LogLine("target").field("timeline_frame", frame).field("boundary", boundary);
    });
}

void PlaybackSyncController::processInsideItem(const Action& action, const HUIPositionEvent& event,
                                               const ItemTarget& target) {
    const auto source = m_sources.constFind(target.itemID);
    // A roll that goes on into the item whose sound played ahead takes that lane over; anything
    // else silences it.
    const bool entersItemPlayingAhead = m_soundAhead && m_soundAhead->itemID == target.itemID &&
                                        action.kind == ActionKind::playbackReference &&
                                        source != m_sources.constEnd();
    if (!entersItemPlayingAhead) {
        stopSoundAhead(source == m_sources.constEnd() ? kReasonSourceMissing
                                                      : aheadStopReason(action));
    }
    if (source == m_sources.constEnd()) {
        enterBoundary(action, event, kReasonSourceMissing, kTextNoVideo);
        return;
    }
    if (m_activeItemID != target.itemID) {
        // A jump that lands in another item leaves playback as it would inside one item,
        // before the lanes change: the jump ends the playback session, so the samples of
        // the item left behind and of the one landed in are never summed up together. Only
        // a continuous roll across the cut carries the session on.
        if (action.kind == ActionKind::position) {
            leavePlaybackForPositioning(MovementStateDetector::text(action.reason));
        }
        activate(target, *source);
    }
    if (entersItemPlayingAhead) {
        continuePlayingAhead(target);
    }
    const auto next = m_timeline.placementAfter(target.itemID);
    requestStandby(next ? std::optional<QUuid>(next->id) : std::nullopt);
    log([&] {
        return LogLine("target")
            .field("item_frame", target.localFrame)
            .field("CMTime", target.localTime.text())
            .field("timeline_frame", target.timelineFrame);
    });

    switch (action.kind) {
    case ActionKind::position:
        seekForPositioning(action.reason, target);
        return;
    case ActionKind::none:
        return;
    case ActionKind::beginPlayback:
        beginPlaybackAnchor(event, target, /*isHardResync=*/false);
        return;
    case ActionKind::playbackReference:
        switch (m_phase) {
        case Phase::idle:
            // Playback was cut (a new item, a failed anchor): anchor again here.
            beginPlaybackAnchor(event, target, /*isHardResync=*/false);
            return;
        case Phase::playing:
            measureDrift(event, target);
            return;
        case Phase::anchoring:
        case Phase::resyncing:
            log([&] {
                return LogLine("playback reference retained while").field("phase", text(m_phase));
            });
            return;
        }
        return;
    case ActionKind::stop:
        stopAndCorrect(target, event);
        return;
    }
}

void PlaybackSyncController::seekForPositioning(PositionReason reason, const ItemTarget& target) {
    const QString reasonText = MovementStateDetector::text(reason);
    leavePlaybackForPositioning(reasonText);
    positionPictureAt(target, /*allowsScrubAudio=*/true);
    log([&] {
        return LogLine("positioning exact seek")
            .field("reason", reasonText)
            .field("frame", target.localFrame);
    });
}

void PlaybackSyncController::positionPictureAt(const ItemTarget& target, bool allowsScrubAudio) {
    m_phase = Phase::idle;
    m_visualTimelineProvider.setSnapshot(VisualTimelineSnapshot::positioned(
        target.timelineFrame, timelineTime(target.timelineFrame)));
    m_playerEngine.seekExactly(target.localTime, target.localFrame, allowsScrubAudio);
}

bool PlaybackSyncController::interruptPlayback(const QString& reason) {
    if (m_phase == Phase::idle) {
        return false;
    }
    m_playerEngine.pauseAndCancelPendingSeeks(reason);
    log([&] { return LogLine("playback interrupted").field("reason", reason); });
    m_phase = Phase::idle;
    return true;
}

void PlaybackSyncController::leavePlaybackForPositioning(const QString& reason) {
    // A sequential candidate step may still turn into playback, so its session stays
    // open.
    if (interruptPlayback(reason) &&
        reason != MovementStateDetector::text(PositionReason::sequentialCandidate)) {
        finishPlaybackSession(reason);
    }
}

void PlaybackSyncController::finishPlaybackSession(const QString& reason) {
    if (!m_playbackSessionIsActive) {
        return;
    }
    log([&] {
        return LogLine("playback summary").field("reason", reason).words(m_metrics.summary());
    });
    m_playbackSessionIsActive = false;
}

// --- play start, drift and stop ----------------------------------------------------------

void PlaybackSyncController::beginPlaybackAnchor(const HUIPositionEvent& event,
                                                 const ItemTarget& target, bool isHardResync) {
    const Phase anchorPhase = isHardResync ? Phase::resyncing : Phase::anchoring;
    m_phase = anchorPhase;
    if (!m_playbackSessionIsActive) {
        m_metrics.reset();
        m_driftMonitor.reset();
        m_playbackSessionIsActive = true;
    }
    const MediaTime anchorTimelineTime = timelineTime(target.timelineFrame);
    const QString reasonWord =
        isHardResync ? QStringLiteral("drift") : QStringLiteral("play-detected");
    log([&] {
        return LogLine("anchor seek begin")
            .field("reason", reasonWord)
            .field("HUI_TC", event.timecode.description())
            .field("HUI_abs", target.timelineFrame)
            .field("host_ns", event.hostTimeNanoseconds)
            .field("item_frame", target.localFrame)
            .field("AV_anchor", target.localTime.text());
    });

    // The completion may come after any number of positions: only the phase this
    // anchor set proves that nothing (positioning, a stop, a boundary, another item,
    // configure) has overtaken it. The engine itself never delivers the completion of
    // a superseded seek.
    QPointer<PlaybackSyncController> self(this);
    m_playerEngine.seekForPlaybackAnchor(
        target.localTime, target.localFrame,
        [self, anchorPhase, reasonWord, target, anchorTimelineTime,
         event](bool finished, double latencyMilliseconds, MediaTime landed) {
            if (!self || self->m_phase != anchorPhase) {
                return;
            }
            self->log([&] {
                return LogLine("anchor seek completion")
                    .field("reason", reasonWord)
                    .field("finished", flagText(finished))
                    .field("latency_ms", NumberText::fixed(latencyMilliseconds, 2))
                    .field("landed", landed.text());
            });
            if (!finished) {
                // The detector still says playing, so the next position retries.
                self->m_phase = Phase::idle;
                self->m_visualTimelineProvider.setSnapshot(
                    VisualTimelineSnapshot::positioned(target.timelineFrame, anchorTimelineTime));
            } else {
                self->m_visualTimelineProvider.setSnapshot(VisualTimelineSnapshot::playing(
                    target.timelineFrame, anchorTimelineTime, event.hostTimeNanoseconds, 1.0));
                self->m_playerEngine.startPlayback(target.localTime, event.hostTimeNanoseconds);
                self->m_phase = Phase::playing;
                self->log([&] {
                    return LogLine("play start")
                        .field("anchor_HUI_frame", target.timelineFrame)
                        .field("anchor_host_ns", event.hostTimeNanoseconds)
                        .field("anchor_AV_time", target.localTime.text())
                        .field("expected_rate", "1.0");
                });
            }
            self->publishStatus();
        });
}

void PlaybackSyncController::measureDrift(const HUIPositionEvent& event,
                                          const ItemTarget& expected) {
    // The picture is measured where it stood when the position's packet arrived, not when this
    // thread got round to it: a busy main thread that handles a few positions at once must not
    // see them as the picture running ahead. Where decoding had fallen behind then, it stood on
    // the frame shown, not where its clock was.
    const MediaTime actual = m_playerEngine.playerTimeAtHostTime(event.hostTimeNanoseconds);
    // Positive when the picture is ahead of the DAW.
    const MediaTime difference = MediaTime::subtract(actual, expected.localTime);
    const auto drift = m_timeline.frameRate().fractionalFrames(difference);
    if (!drift) {
        return;
    }
    m_lastDriftFrames = *drift;
    m_metrics.driftSamples.push_back(*drift);
    const DriftMonitor::Decision decision =
        m_driftMonitor.observe(*drift, event.hostTimeNanoseconds);
    log([&] {
        return LogLine("drift")
            .field("expected_frame", expected.localFrame)
            .field("actual_time", actual.text())
            .field("drift_frames", NumberText::signedFixed(*drift, 3))
            .field("drift_ms", NumberText::signedFixed(difference.seconds() * 1000.0, 3))
            .field("decision", DriftMonitor::text(decision));
    });
    if (decision != DriftMonitor::Decision::hardResync) {
        return;
    }
    m_metrics.recordHardResync(event.hostTimeNanoseconds);
    log([&] {
        return LogLine("hard resync begin")
            .field("reason", "drift")
            .field("frame", expected.localFrame);
    });
    m_playerEngine.pauseAndCancelPendingSeeks(QStringLiteral("hard-resync-drift"));
    beginPlaybackAnchor(event, expected, /*isHardResync=*/true);
}

void PlaybackSyncController::stopAndCorrect(const ItemTarget& target,
                                            const HUIPositionEvent& event) {
    m_playerEngine.pauseAndCancelPendingSeeks(QStringLiteral("stop"));
    // Silently: the picture only settles on the frame the DAW stopped at.
    positionPictureAt(target, /*allowsScrubAudio=*/false);
    log([&] {
        return LogLine("stop correction")
            .field("reason", "stop")
            .field("HUI_TC", event.timecode.description())
            .field("frame", target.localFrame)
            .field("target", target.localTime.text());
    });
    finishPlaybackSession(QStringLiteral("stop"));
}

// --- items, boundaries and standby ---------------------------------------------------------

void PlaybackSyncController::activate(const ItemTarget& target, const QString& path) {
    const bool fromStandby =
        m_playerEngine.activate(target.itemID, path, movieRateOf(target.itemID));
    m_activeItemID = target.itemID;
    m_requestedStandbyID.reset();
    log([&] {
        return LogLine("timeline item became active")
            .field("id", uuidText(target.itemID))
            .field("file", QFileInfo(path).fileName())
            .field("from_standby", flagText(fromStandby))
            .field("timeline_frame", target.timelineFrame);
    });
    if (m_onActiveItemChange) {
        m_onActiveItemChange(target.itemID);
    }
    // The engine paused the old item when it changed lanes; while the DAW plays, its
    // next position anchors a new start in this item, in the same playback session.
    m_phase = Phase::idle;
}

void PlaybackSyncController::enterBoundary(const Action& action, const HUIPositionEvent& event,
                                           const QString& reason, const QString& boundaryText) {
    if (interruptPlayback(reason)) {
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

void PlaybackSyncController::followNextItemAhead(const Action& action,
                                                 const HUIPositionEvent& event,
                                                 const std::optional<TimelinePlacement>& next) {
    // The same frame again (a display sent twice) changes nothing.
    if (action.kind == ActionKind::none) {
        return;
    }
    const bool rolling =
        action.kind == ActionKind::beginPlayback || action.kind == ActionKind::playbackReference;
    if (!rolling || !next || !m_sources.contains(next->id)) {
        // Parked, stopped or positioned outside the pictures the sound stays silent, as a park
        // inside an item does.
        stopSoundAhead(aheadStopReason(action));
        return;
    }
    if (m_soundAhead) {
        // The roll goes on toward the same item: the sound goes on from the anchor it started on.
        // A roll that begins anew (or toward another item) starts it anew.
        if (m_soundAhead->itemID == next->id && action.kind == ActionKind::playbackReference) {
            return;
        }
        stopSoundAhead(action.kind == ActionKind::beginPlayback ? QStringLiteral("play-detected")
                                                                : aheadStopReason(action));
    }
    const std::optional<MediaTime> soundStart = m_playerEngine.soundAheadOf(next->id);
    if (!soundStart) {
        return;
    }
    const int64_t frame = event.timecode.absoluteFrames();
    // The item time the DAW stands at, counted in timeline frames as inside the item.
    const MediaTime aheadTime =
        MediaTime::subtract(timelineTime(frame), timelineTime(next->startFrame));
    if (MediaTime::compare(aheadTime, MediaTime::subtract(*soundStart, kAheadOfTheSound)) < 0) {
        return;
    }
    m_soundAhead = SoundAhead{next->id, aheadTime, frame, event.hostTimeNanoseconds};
    m_playerEngine.playAhead(next->id, aheadTime, event.hostTimeNanoseconds);
    log([&] {
        return LogLine("sound ahead begin")
            .field("id", uuidText(next->id))
            .field("HUI_abs", frame)
            .field("host_ns", event.hostTimeNanoseconds)
            .field("AV_anchor", aheadTime.text())
            .field("sound_start", soundStart->text());
    });
}

void PlaybackSyncController::stopSoundAhead(const QString& reason) {
    if (!m_soundAhead) {
        return;
    }
    m_soundAhead.reset();
    m_playerEngine.stopPlayingAhead();
    log([&] { return LogLine("sound ahead stopped").field("reason", reason); });
}

void PlaybackSyncController::continuePlayingAhead(const ItemTarget& target) {
    const SoundAhead ahead = *m_soundAhead;
    m_soundAhead.reset();
    if (!m_playerEngine.isPlayingFrom(ahead.anchorTime, ahead.anchorHostTimeNanoseconds)) {
        log([&] { return LogLine("sound ahead stopped").field("reason", "not-handed-over"); });
        return;
    }
    // The picture plays from the anchor the sound started on, as if the anchor seek had landed
    // there: a seek and a new start would only break picture and sound off at the cut.
    if (!m_playbackSessionIsActive) {
        m_metrics.reset();
        m_driftMonitor.reset();
        m_playbackSessionIsActive = true;
    }
    const MediaTime anchorTimelineTime = timelineTime(ahead.anchorTimelineFrame);
    m_visualTimelineProvider.setSnapshot(VisualTimelineSnapshot::playing(
        ahead.anchorTimelineFrame, anchorTimelineTime, ahead.anchorHostTimeNanoseconds, 1.0));
    // The active lane goes on as it plays; a compare lane armed for the item joins it.
    m_playerEngine.startPlayback(ahead.anchorTime, ahead.anchorHostTimeNanoseconds);
    m_phase = Phase::playing;
    log([&] {
        return LogLine("play start")
            .field("anchor_HUI_frame", ahead.anchorTimelineFrame)
            .field("anchor_host_ns", ahead.anchorHostTimeNanoseconds)
            .field("anchor_AV_time", ahead.anchorTime.text())
            .field("expected_rate", "1.0")
            .field("from", "sound-ahead")
            .field("item_frame", target.localFrame);
    });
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
        const std::optional<FrameRate> movieRate = movieRateOf(id);
        QMetaObject::invokeMethod(
            this,
            [this, id, path, movieRate] {
                // A lane that plays the item ahead already holds it.
                if (m_requestedStandbyID != id || (m_soundAhead && m_soundAhead->itemID == id)) {
                    return;
                }
                m_playerEngine.prepareStandby(id, path, MediaTime::zero(), movieRate);
            },
            Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_requestedStandbyID) {
                    return;
                }
                m_playerEngine.prepareStandby(std::nullopt, std::nullopt, MediaTime::zero(),
                                              std::nullopt);
            },
            Qt::QueuedConnection);
    }
}

std::optional<FrameRate> PlaybackSyncController::movieRateOf(const QUuid& itemID) const {
    for (const TimelinePlacement& placement : m_timeline.placements()) {
        if (placement.id == itemID) {
            return placement.itemFrameRate;
        }
    }
    return std::nullopt;
}

MediaTime PlaybackSyncController::timelineTime(int64_t timelineFrame) const {
    return m_timeline.frameRate().timeOfFrame(timelineFrame);
}
