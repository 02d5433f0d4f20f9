#pragma once

#include "Platform/MediaTime.h"
#include "Playback/DriftMonitor.h"
#include "Playback/HUIPositionEvent.h"
#include "Playback/ItemTarget.h"
#include "Playback/MovementStateDetector.h"
#include "Playback/PlaybackMetrics.h"
#include "Playback/PlaybackSyncConfiguration.h"
#include "Timeline/ResolvedTimeline.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <optional>

class PlaybackEngineInterface;
class VisualTimelinePositionProvider;

// Makes the picture follow the DAW. Each DAW position goes through the movement
// detector and the resolved timeline and becomes an engine operation: an exact
// seek while the DAW positions, an anchored play start on the host clock when it
// rolls, a drift measurement (with hard resync) while it plays, and a silent
// correcting seek when it stops. Outside the pictures it silences the engine and
// shows a boundary text; it keeps the next item pre-rolled on the standby lane and
// the visual playhead clock on timeline frames and times.
//
// Main thread only. The engine and the clock must outlive the controller; deferred
// work (standby requests, anchor completions) is dropped once it is gone.
class PlaybackSyncController : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, anchoring, playing, resyncing };

    using DiagnosticLog = std::function<void(const QString& line)>;
    using StatusChange = std::function<void(const QString& status, std::optional<double> drift)>;
    using ActiveItemChange = std::function<void(const QUuid& itemID)>;

    PlaybackSyncController(PlaybackEngineInterface& playerEngine,
                           VisualTimelinePositionProvider& visualTimelineProvider,
                           const PlaybackSyncConfiguration& configuration,
                           QObject* parent = nullptr);
    ~PlaybackSyncController() override;

    // Log lines are only built while a log is set.
    void setDiagnosticLog(DiagnosticLog log) { m_diagnosticLog = std::move(log); }
    void setOnStatusChange(StatusChange callback) { m_onStatusChange = std::move(callback); }
    void setOnActiveItemChange(ActiveItemChange callback) {
        m_onActiveItemChange = std::move(callback);
    }

    // Starts afresh with a new timeline and the movie file (absolute path) of each
    // placed slot.
    void configure(const ResolvedTimeline& timeline, const QHash<QUuid, QString>& sources);
    // Takes a new timeline and sources in place of configure() when the DAW's last position
    // still lands on the same picture under them: the same item at the same frame of the same
    // movie, or the same boundary. Following goes on untouched (a seek on its way still lands,
    // the detector keeps its count), only the standby request follows the new timeline, and the
    // "sync configured" line is logged as configure() logs it. Changes nothing and returns
    // false when there is no last position, when the picture under it would change, or while a
    // play start or playback runs: the caller then configures afresh and hands the DAW's
    // position over again.
    bool adoptKeepingPosition(const ResolvedTimeline& timeline,
                              const QHash<QUuid, QString>& sources);
    // Forgets the timeline; positions are ignored until the next configure. The reason is
    // one word ("timeline-empty"): it stands as a value in the log.
    void disable(const QString& reason);
    // One DAW position. Positions at another rate than the timeline's are ignored.
    void handle(const HUIPositionEvent& event);
    // Periodic stop detection with the present host time.
    void tick(uint64_t hostTimeNanoseconds);

    Phase phase() const { return m_phase; }
    // "Stopped", "Anchoring", …: the text the status line shows.
    QString statusText() const;
    std::optional<double> lastDriftFrames() const { return m_lastDriftFrames; }
    std::optional<QUuid> activeItemID() const { return m_activeItemID; }
    std::optional<QUuid> requestedStandbyID() const { return m_requestedStandbyID; }
    // The item whose sound a lane plays ahead of its start, while the DAW rolls
    // toward it outside the pictures.
    std::optional<QUuid> soundAheadItemID() const {
        return m_soundAhead ? std::optional(m_soundAhead->itemID) : std::nullopt;
    }
    const std::optional<HUIPositionEvent>& latestEvent() const { return m_latestEvent; }
    bool playbackSessionIsActive() const { return m_playbackSessionIsActive; }
    const MovementStateDetector& detector() const { return m_detector; }
    const DriftMonitor& driftMonitor() const { return m_driftMonitor; }
    const PlaybackMetrics& metrics() const { return m_metrics; }
    const ResolvedTimeline& timeline() const { return m_timeline; }

    static QString text(Phase phase);

private:
    using Action = MovementStateDetector::Action;

    void resetSynchronisation();
    void logConfiguration();
    void publishStatus();
    // The line is only built when a log is set.
    template <typename BuildLine>
    void log(BuildLine&& buildLine) {
        if (m_diagnosticLog) {
            m_diagnosticLog(buildLine());
        }
    }
    void logTransition(const MovementStateDetector::Result& result);
    void process(const Action& action, const HUIPositionEvent& event);
    void processInsideItem(const Action& action, const HUIPositionEvent& event,
                           const ItemTarget& target);
    void seekForPositioning(MovementStateDetector::PositionReason reason, const ItemTarget& target);
    // Idle, the playhead standing on the target, an exact seek to its frame.
    void positionPictureAt(const ItemTarget& target, bool allowsScrubAudio);
    // Pauses the picture and returns to idle; false when it was idle already.
    bool interruptPlayback(const QString& reason);
    void leavePlaybackForPositioning(const QString& reason);
    void finishPlaybackSession(const QString& reason);

    void beginPlaybackAnchor(const HUIPositionEvent& event, const ItemTarget& target,
                             bool isHardResync);
    // The target is where the DAW says the picture should be now.
    void measureDrift(const HUIPositionEvent& event, const ItemTarget& expected);
    void stopAndCorrect(const ItemTarget& target, const HUIPositionEvent& event);

    void activate(const ItemTarget& target, const QString& path);
    void enterBoundary(const Action& action, const HUIPositionEvent& event, const QString& reason,
                       const QString& boundaryText);
    void requestStandby(const std::optional<QUuid>& itemID);
    // While the DAW rolls outside the pictures toward `next` (the item that follows), the sound
    // its movie puts before its first picture is played at its place from the lane that holds it.
    void followNextItemAhead(const Action& action, const HUIPositionEvent& event,
                             const std::optional<TimelinePlacement>& next);
    void stopSoundAhead(const QString& reason);
    // At the first position inside the item whose sound plays ahead, while the DAW goes on
    // rolling: the lane handed over plays on from the anchor it started on. Where it does not,
    // the phase stays idle and the picture anchors as at any start.
    void continuePlayingAhead(const ItemTarget& target);
    // The rate the item's movie counts its frames at; none for an item not on the timeline.
    std::optional<FrameRate> movieRateOf(const QUuid& itemID) const;

    MediaTime timelineTime(int64_t timelineFrame) const;

    DiagnosticLog m_diagnosticLog;
    StatusChange m_onStatusChange;
    ActiveItemChange m_onActiveItemChange;
    PlaybackEngineInterface& m_playerEngine;
    VisualTimelinePositionProvider& m_visualTimelineProvider;
    const PlaybackSyncConfiguration m_configuration;
    MovementStateDetector m_detector;
    DriftMonitor m_driftMonitor;
    PlaybackMetrics m_metrics;
    ResolvedTimeline m_timeline;
    QHash<QUuid, QString> m_sources;
    std::optional<QUuid> m_activeItemID;
    std::optional<QUuid> m_requestedStandbyID;
    std::optional<HUIPositionEvent> m_latestEvent;
    // The item plays ahead of its start from this anchor: its item time (before
    // 0) at the host time of the DAW's position at that timeline frame.
    struct SoundAhead {
        QUuid itemID;
        MediaTime anchorTime;
        int64_t anchorTimelineFrame = 0;
        uint64_t anchorHostTimeNanoseconds = 0;
    };
    std::optional<SoundAhead> m_soundAhead;
    Phase m_phase = Phase::idle;
    std::optional<double> m_lastDriftFrames;
    bool m_playbackSessionIsActive = false;
};
