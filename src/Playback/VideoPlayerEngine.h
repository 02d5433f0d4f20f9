#pragma once

#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Playback/PictureAdjustments.h"
#include "Playback/PlaybackEngineInterface.h"
#include "Playback/VideoAudioSettings.h"
#include "Playback/VideoPlayerLane.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The picture player: three player lanes in the roles active, standby and compare.
// The active lane shows the current timeline item and is the only one whose state is
// published; the standby lane holds the next item paused and silent where it will be
// needed, so passing to it at an item boundary needs no loading; the compare lane holds
// another version of the current slot and follows every seek, play start and pause of
// the active lane, so an A/B switch only exchanges two lanes that already stand at the
// same time.
//
// The active and standby lanes carry slot identifiers, the compare lane the identifier
// of the version it plays. The compare lane never sounds. surfaceGeneration counts
// lane creations, compare releases and role changes, for the video surface.
//
// Main thread only. Lane reports reach the engine there and are dropped once the
// engine or the lane is gone.
class VideoPlayerEngine : public QObject, public PlaybackEngineInterface {
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<MoviePlayer>()>;
    using DiagnosticLog = std::function<void(const QString& line)>;

    // Each lane gets a player from the factory; without one, FFmpeg movie players on the
    // given clock.
    explicit VideoPlayerEngine(PlayerFactory makePlayer = {},
                               HostClock::NowFunction now = HostClock::system(),
                               QObject* parent = nullptr);
    ~VideoPlayerEngine() override;

    // Passed on to every lane, now and later.
    void setDiagnosticLog(DiagnosticLog log);

    // --- published state, all of the active lane ---
    std::optional<QString> boundaryStatus() const override { return m_boundaryStatus; }
    void setBoundaryStatus(const std::optional<QString>& status) override;
    std::optional<int64_t> lastCompletedFrame() const override { return m_lastCompletedFrame; }
    void setLastCompletedFrame(const std::optional<int64_t>& frame) override;
    std::optional<double> seekLatencyMilliseconds() const { return m_seekLatencyMilliseconds; }
    bool isAudioOutputMuted() const { return m_isAudioOutputMuted; }
    // Whether a lane's sound cannot be heard now: the sound server is missing or went away.
    bool isSoundUnavailable() const { return m_isSoundUnavailable; }
    bool areAudioTracksEnabled() const { return m_areAudioTracksEnabled; }
    int audioTrackCount() const { return m_audioTrackCount; }
    uint64_t surfaceGeneration() const { return m_surfaceGeneration; }

    const VideoAudioSettings& audioSettings() const { return m_audioSettings; }
    const PictureAdjustments& pictureAdjustments() const { return m_pictureAdjustments; }

    // The players the video surface draws, read together with surfaceGeneration.
    MoviePlayer& player() const;
    MoviePlayer* standbyPlayer() const;
    MoviePlayer* comparePlayer() const;
    // The lanes themselves, for the surface and for inspection; the engine owns them.
    const VideoPlayerLane& activeLane() const { return *m_activeLane; }
    const VideoPlayerLane* standbyLane() const { return m_standbyLane.get(); }
    const VideoPlayerLane* compareLane() const { return m_compareLane.get(); }

    // --- the sync controller's operations ---
    bool activate(const QUuid& itemID, const QString& path,
                  const std::optional<FrameRate>& movieRate) override;
    void prepareStandby(const std::optional<QUuid>& itemID, const std::optional<QString>& path,
                        MediaTime at, const std::optional<FrameRate>& movieRate) override;
    void releaseStandby();
    void seekExactly(MediaTime to, int64_t frame, bool allowsScrubAudio) override;
    void seekForPlaybackAnchor(MediaTime to, int64_t frame, AnchorCompletion completion) override;
    void startPlayback(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) override;
    void pauseAndCancelPendingSeeks(const QString& reason) override;
    void silenceActive() override;
    MediaTime playerCurrentTime() const override;
    MediaTime playerTimeAtHostTime(uint64_t hostTimeNanoseconds) const override;
    std::optional<MediaTime> soundAheadOf(const QUuid& itemID) const override;
    void playAhead(const QUuid& itemID, MediaTime anchorTime,
                   uint64_t anchorHostTimeNanoseconds) override;
    void stopPlayingAhead() override;
    bool isPlayingFrom(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) const override;
    // The lane that plays its item's sound ahead of the item, or none.
    const VideoPlayerLane* laneAhead() const { return m_laneAhead; }

    // --- compare lane ---
    // Arms the compare lane with version `versionID` (file `path`, frames counted at
    // `movieRate`) of slot `inSlot`, shown next to the active version `against`, standing at
    // item time `at` on the frame `frame` where one is named (activePosition()). Releases the
    // compare lane instead when an argument is missing, the two versions are the same, or the
    // active lane does not hold that slot.
    void armCompare(const std::optional<QUuid>& versionID, const std::optional<QString>& path,
                    const std::optional<QUuid>& inSlot, const std::optional<QUuid>& against,
                    MediaTime at, std::optional<int64_t> frame = std::nullopt,
                    const std::optional<FrameRate>& movieRate = std::nullopt);
    // Where the active lane stands, with the frame a park named there (VideoPlayerLane::
    // position()): a compare lane armed there stands on the same frame.
    VideoPlayerLane::Position activePosition() const { return m_activeLane->position(); }
    // True when the compare lane is armed with exactly that version, file (and rate), slot and
    // active version while the active lane holds the slot: it then follows every seek, play start
    // and pause of the active lane already, and arming it again would only seek it again.
    bool isCompareArmed(const QUuid& versionID, const QString& path, const QUuid& inSlot,
                        const QUuid& against,
                        const std::optional<FrameRate>& movieRate = std::nullopt) const;
    // Exchanges the active and the compare lane; false (and no change) without an armed
    // compare lane that holds an item.
    bool swapWithCompare();
    void releaseCompare();

    // Empties all lanes (the timeline was cleared).
    void unload();

    void setAudioSettings(const VideoAudioSettings& settings);
    void setPictureAdjustments(const PictureAdjustments& adjustments);

signals:
    void boundaryStatusChanged(const std::optional<QString>& status);
    void lastCompletedFrameChanged(const std::optional<int64_t>& frame);
    void seekLatencyMillisecondsChanged(const std::optional<double>& latencyMilliseconds);
    void isAudioOutputMutedChanged(bool muted);
    void isSoundUnavailableChanged(bool unavailable);
    void areAudioTracksEnabledChanged(bool enabled);
    void audioTrackCountChanged(int count);
    void surfaceGenerationChanged(uint64_t generation);

private:
    struct CompareArming {
        QUuid slotID;
        QUuid activeVersionID;
        QUuid compareVersionID;
        bool operator==(const CompareArming&) const = default;
    };

    template <typename BuildLine>
    void log(BuildLine&& buildLine) const {
        if (m_diagnosticLog) {
            m_diagnosticLog(buildLine());
        }
    }

    std::unique_ptr<VideoPlayerLane> makeLane();
    void configureCallbacks(VideoPlayerLane& lane);
    void makeStandbyLane();
    void makeCompareLane();
    void swapWithStandby();
    // The standby lane when it holds the item, else the active lane when it does; none otherwise.
    VideoPlayerLane* laneHolding(const QUuid& itemID) const;
    // "active" or "standby", for the log.
    QString roleOf(const VideoPlayerLane& lane) const;
    void refreshMuteFlag();
    void refreshSoundUnavailable();
    void bumpSurfaceGeneration();
    void setSeekLatencyMilliseconds(const std::optional<double>& latency);
    void setAudioTrackState(int count, bool enabled);

    PlayerFactory m_makePlayer;
    HostClock::NowFunction m_now;
    DiagnosticLog m_diagnosticLog;

    std::optional<QString> m_boundaryStatus;
    std::optional<int64_t> m_lastCompletedFrame;
    std::optional<double> m_seekLatencyMilliseconds;
    bool m_isAudioOutputMuted = true;
    bool m_isSoundUnavailable = false;
    bool m_areAudioTracksEnabled = false;
    int m_audioTrackCount = 0;
    uint64_t m_surfaceGeneration = 0;

    std::unique_ptr<VideoPlayerLane> m_activeLane;
    std::unique_ptr<VideoPlayerLane> m_standbyLane;
    std::unique_ptr<VideoPlayerLane> m_compareLane;
    // The active or the standby lane while it plays its item's sound ahead of the item
    // (playAhead); never a lane the engine no longer holds.
    VideoPlayerLane* m_laneAhead = nullptr;
    std::optional<CompareArming> m_compareArming;
    VideoAudioSettings m_audioSettings;
    PictureAdjustments m_pictureAdjustments;
};
