#pragma once

#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Playback/PictureAdjustments.h"
#include "Playback/VideoAudioPlaybackContext.h"
#include "Playback/VideoAudioSettings.h"
#include "Timecode/FrameRate.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PictureAdjustmentProcessor;

// One movie player with everything the picture player needs around it: an exact-seek
// queue (one seek in flight, only the newest request waiting), a play start on the
// host clock that waits until the movie is ready, the audio rules that decide from the
// lane's activity whether its sound is let through, and the per-frame picture filter.
//
// The lane decides nothing by itself: the player engine calls every operation and the
// lane reports back through its callbacks. Main thread only; the player's reports
// arrive there through the event loop and are dropped once the lane is gone.
class VideoPlayerLane : public QObject {
    Q_OBJECT
public:
    // Receives whether the seek landed, how long it took and the item time the player
    // stood at when it completed (invalid when the seek never ran).
    using SeekCompletion =
        std::function<void(bool finished, double latencyMilliseconds, MediaTime landed)>;
    using DiagnosticLog = std::function<void(const QString& line)>;
    using SeekCompleted =
        std::function<void(bool finished, int64_t frame, double latencyMilliseconds)>;
    using AudioTracksChanged = std::function<void(int audioTrackCount, bool tracksEnabled)>;

    struct SeekRequest {
        // The item time to land on and the frame of the movie it stands for, at the movie's
        // own rate (for de-duplication and reports, and which picture the player shows).
        MediaTime time;
        int64_t frame = 0;
        SeekCompletion completion;
    };

    // Where the player stands: an item time and, where a park named it, the movie's frame
    // there (at the movie's own rate).
    struct Position {
        MediaTime time;
        std::optional<int64_t> frame;
        bool operator==(const Position&) const = default;
    };

    explicit VideoPlayerLane(std::unique_ptr<MoviePlayer> player,
                             HostClock::NowFunction now = HostClock::system(),
                             QObject* parent = nullptr);
    ~VideoPlayerLane() override;

    MoviePlayer& player() const { return *m_player; }

    // Without a log the lane builds no log text. The player receives the same log, so
    // a file that cannot be opened shows up beside the lane's own lines.
    void setDiagnosticLog(DiagnosticLog log);
    // Called when a seek of the queue or an anchor seek completes and is still current.
    void setOnSeekCompleted(SeekCompleted callback) { m_onSeekCompleted = std::move(callback); }
    // Called after every audio-track decision.
    void setOnAudioTracksChanged(AudioTracksChanged callback) {
        m_onAudioTracksChanged = std::move(callback);
    }

    // What the lane holds: the engine keeps a slot or a version identifier here and
    // rewrites it when it exchanges lanes.
    const std::optional<QUuid>& itemID() const { return m_itemID; }
    void setItemID(const std::optional<QUuid>& itemID) { m_itemID = itemID; }
    const std::optional<QString>& url() const { return m_url; }

    uint64_t lifecycleGeneration() const { return m_lifecycleGeneration; }
    bool isSeekInFlight() const { return m_isSeekInFlight; }
    std::optional<int64_t> inFlightFrame() const { return m_inFlightFrame; }
    std::optional<int64_t> queuedSeekFrame() const;
    bool hasPendingPlaybackStart() const { return m_pendingPlaybackStart.has_value(); }
    const VideoAudioSettings& audioSettings() const { return m_audioSettings; }
    VideoAudioPlaybackContext audioPlaybackContext() const { return m_audioPlaybackContext; }
    const PictureAdjustments& pictureAdjustments() const { return m_pictureAdjustments; }
    // Whether the player filters its frames (only for adjustments other than identity).
    bool hasPictureFilter() const { return m_hasPictureFilter; }

    // Replaces the current item by the file (an absolute path) and forgets every seek
    // and a waiting start. `frameRate` is the movie's own rate, the one its frames are named at
    // (see seekExactly); none where it is not known.
    void load(const QString& url, const std::optional<QUuid>& itemID,
              std::optional<FrameRate> frameRate = std::nullopt);
    const std::optional<FrameRate>& frameRate() const { return m_frameRate; }
    // The movie's rate, where a new inspection says another of the item held.
    void setFrameRate(const std::optional<FrameRate>& frameRate) { m_frameRate = frameRate; }
    // Removes the item and everything tied to it; reports no audio tracks last.
    void unload();
    // True when the lane has an item with this identifier (two absent identifiers are
    // equal) and this file.
    bool holds(const std::optional<QUuid>& itemID, const QString& url) const;

    // How long the movie's sound is heard at each positioning seek that lets it through (while
    // scrubbing, with the video audio settings allowing it).
    static MediaTime scrubPreviewLength();

    // Exact positioning seek through the queue. Where `to` lies in frame `frame` at the movie's
    // own rate (a park names the movie's frame), the picture shown is the one the movie shows at
    // the middle of that frame, the one that covers most of it, whichever way the clocks the
    // movie went through placed its start (a join, a cut, a remux, a late frame); elsewhere the
    // one it shows at `to`. Either way the player stands at `to`. With `allowsScrubAudio` and
    // settings that let sound through while scrubbing, a snippet of the movie's sound at `to`
    // is heard at once, whatever the queue does with the picture (scrubPreviewLength).
    void seekExactly(MediaTime to, int64_t frame, bool allowsScrubAudio);
    // Cancels all seek work and starts an exact anchor seek at once. Without an item the
    // completion runs at once with (false, 0, invalid).
    void seekForPlaybackAnchor(MediaTime to, int64_t frame, SeekCompletion completion);
    // Pauses silently and seeks exactly, outside the queue and without a report, showing the
    // picture of frame `frame` where one is named, as seekExactly() does: a lane set beside
    // another stands on the frame the other was parked on.
    void prepareQuietly(MediaTime at, std::optional<int64_t> frame = std::nullopt);
    // Where the player stands, or is on its way to: while paused, the newest positioning or
    // anchor seek with the frame it named (the one waiting, else the one begun while the player
    // still stands at its time); otherwise the player's time alone.
    Position position() const;
    // Plays at rate 1 so that anchorTime falls on the host time; waits for the item to
    // become ready when it is not, keeping the anchor. A lane that plays from that very anchor
    // already goes on as it is: its picture and its sound are not picked up anew.
    void startPlayback(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds);
    // Whether the player plays from this anchor, started by startPlayback() with it and neither
    // paused, sought nor reloaded since.
    bool isPlayingFrom(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) const;
    void pauseAndCancelPendingSeeks(const QString& reason);
    // Like pauseAndCancelPendingSeeks() without the log line.
    void silence();
    // Cancels all seek work: completions of seeks started before arrive stale.
    void invalidateSeeks();

    void setAudioSettings(const VideoAudioSettings& settings);
    // New values for the filter; installs or removes it, and optionally draws a paused
    // frame again with the new values.
    void setPictureAdjustments(const PictureAdjustments& adjustments, bool redrawsWhenPaused);

private:
    struct PlaybackStart {
        MediaTime anchorTime;
        uint64_t anchorHostTimeNanoseconds = 0;
        bool operator==(const PlaybackStart&) const = default;
    };

    template <typename BuildLine>
    void log(BuildLine&& buildLine) const {
        if (m_diagnosticLog) {
            m_diagnosticLog(buildLine());
        }
    }

    void applyAudioPipeline();
    void applyAudioTrackState();
    // The time whose picture the player shows for an ask at `time` naming `frame`.
    MediaTime pictureTime(MediaTime time, std::optional<int64_t> frame) const;
    void beginSeek(SeekRequest request, bool isAnchor = false);
    void finishSeek(const SeekRequest& request, uint64_t generation, uint64_t startNanoseconds,
                    bool finished);
    void applyPlaybackStart(PlaybackStart start);
    void observeStatus();
    void observeTracks();
    void installPictureFilter();
    void removePictureFilter();
    void dropObservations();

    std::unique_ptr<MoviePlayer> m_player;
    HostClock::NowFunction m_now;
    DiagnosticLog m_diagnosticLog;
    SeekCompleted m_onSeekCompleted;
    AudioTracksChanged m_onAudioTracksChanged;
    std::optional<QUuid> m_itemID;
    std::optional<QString> m_url;
    std::optional<FrameRate> m_frameRate;
    uint64_t m_lifecycleGeneration = 0;
    bool m_isSeekInFlight = false;
    std::optional<int64_t> m_inFlightFrame;
    // Whether the seek in flight is an anchor seek, which a play start follows.
    bool m_inFlightIsAnchor = false;
    // The picture's adjustments changed while the seek in flight was on its way: it may be drawn
    // with the old values, and runs once more after it lands unless a newer seek follows.
    bool m_redrawsAfterLanding = false;
    std::optional<SeekRequest> m_latestQueuedSeek;
    // The time and frame of the last positioning or anchor seek begun: a redraw of the picture
    // paused there asks for that frame again, not for whatever frame the container gives its time.
    std::optional<std::pair<MediaTime, int64_t>> m_lastFrameAsked;
    // Which item the player holds: reports of the player are honoured only while the
    // item they were observed for is still the current one.
    uint64_t m_itemSerial = 0;
    QMetaObject::Connection m_itemTracksObservation;
    QMetaObject::Connection m_itemStatusObservation;
    std::optional<PlaybackStart> m_pendingPlaybackStart;
    // The start the player plays from, as it was asked for.
    std::optional<PlaybackStart> m_playingFrom;
    VideoAudioSettings m_audioSettings;
    VideoAudioPlaybackContext m_audioPlaybackContext = VideoAudioPlaybackContext::silent;
    PictureAdjustments m_pictureAdjustments;
    // Shared with the filter that runs on the player's rendering thread.
    std::shared_ptr<PictureAdjustmentProcessor> m_pictureProcessor;
    bool m_hasPictureFilter = false;
};
