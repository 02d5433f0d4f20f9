#pragma once

#include "Platform/HostClock.h"
#include "Platform/Movie/MoviePlayer.h"

#include <QStringList>
#include <optional>

// A scripted MoviePlayer for tests of the code that drives players. Nothing
// happens by itself: the test plays the media framework and says when loading
// finishes and when the pending seek lands. Every call is recorded in calls() as
// a short text ("load /a.mov", "seek 12/25", "pause", "setRate 1 12/25 1000",
// "cancelPendingSeeks", "unload", "setTrackEnabled 1 true", "setVolume 0.5",
// "setMuted true", "setFrameFilter on|off", "previewSound 12/25 2/25").
//
// Completions that the test triggers (finishPendingSeek) run synchronously; a seek
// superseded by a newer seek, cancelPendingSeeks(), load() or unload() completes
// with false through the event loop, as the real player does.
class FakeMoviePlayer : public MoviePlayer {
    Q_OBJECT
public:
    explicit FakeMoviePlayer(HostClock::NowFunction now = HostClock::system(),
                             QObject* parent = nullptr);

    // --- the media framework's side, driven by the test ---
    // Ends the loading of the current item: ready with these tracks and duration,
    // emitting tracksChanged() and statusChanged().
    void finishLoading(std::vector<Track> tracks, MediaTime duration);
    void failLoading(const QString& errorText);
    // Lands (true) or abandons (false) the pending seek; false when none is pending.
    bool finishPendingSeek(bool finished = true);
    bool hasPendingSeek() const { return m_pendingSeek.has_value(); }
    std::optional<MediaTime> pendingSeekTime() const;
    // The frame that frameAtHostTime() returns from now on.
    void setFrame(std::shared_ptr<const VideoFrame> frame);
    void setNow(HostClock::NowFunction now) { m_now = std::move(now); }
    // What soundStart() says from now on (invalid at first).
    void setSoundStart(MediaTime start) { m_soundStart = start; }
    // As a player whose sound server went away (or came back).
    void setSoundUnavailable(bool unavailable) {
        m_soundUnavailable = unavailable;
        emit soundUnavailableChanged(unavailable);
    }
    bool isSoundUnavailable() const override { return m_soundUnavailable; }

    const QStringList& calls() const { return m_calls; }
    // The time whose picture every seek shows, in order: its own time for a seek by time alone.
    const std::vector<MediaTime>& seekPictureTimes() const { return m_seekPictureTimes; }
    void clearCalls() { m_calls.clear(); }
    bool hasFrameFilter() const { return static_cast<bool>(m_filter); }
    const FrameFilter& frameFilter() const { return m_filter; }
    bool isTrackEnabled(int32_t trackID) const;

    // --- MoviePlayer ---
    void load(const QString& path) override;
    void unload() override;
    bool hasItem() const override { return m_hasItem; }
    QString path() const override { return m_path; }
    Status status() const override { return m_status; }
    QString errorText() const override { return m_errorText; }
    std::vector<Track> tracks() const override { return m_tracks; }
    void setTrackEnabled(int32_t trackID, bool enabled) override;
    MediaTime duration() const override { return m_duration; }
    MediaTime soundStart() const override { return m_soundStart; }
    void seek(MediaTime time, SeekCompletion completion) override;
    // Recorded in calls() as a seek to the time ("seek 12/25"); the picture's time in
    // seekPictureTimes().
    void seekShowing(MediaTime time, MediaTime pictureTime, SeekCompletion completion) override;
    void cancelPendingSeeks() override;
    void pause() override;
    void previewSound(MediaTime itemTime, MediaTime length) override;
    void setRate(double rate, MediaTime itemTime, uint64_t hostTimeNanoseconds) override;
    double rate() const override { return m_rate; }
    MediaTime currentTime() const override;
    MediaTime timeAtHostTime(uint64_t hostTimeNanoseconds) const override;
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;
    void setFrameFilter(FrameFilter filter) override;
    // Kept, not recorded in calls(): the surface hands them over whenever it binds or resizes.
    void setPictureBounds(QSize devicePixels) override { m_pictureBounds = devicePixels; }
    QSize pictureBounds() const { return m_pictureBounds; }
    void setDiagnosticLog(DiagnosticLog log) override { m_log = std::move(log); }
    std::shared_ptr<const VideoFrame> frameAtHostTime(uint64_t hostTimeNanoseconds) override;

private:
    struct PendingSeek {
        MediaTime time;
        SeekCompletion completion;
    };

    void abandonPendingSeek();
    void changeRate(double rate);

    HostClock::NowFunction m_now;
    std::vector<MediaTime> m_seekPictureTimes;
    QStringList m_calls;
    bool m_hasItem = false;
    QString m_path;
    Status m_status = Status::unknown;
    QString m_errorText;
    std::vector<Track> m_tracks;
    MediaTime m_duration;
    MediaTime m_soundStart = MediaTime::invalid();
    std::optional<PendingSeek> m_pendingSeek;
    double m_rate = 0.0;
    MediaTime m_pausedTime = MediaTime::zero();
    MediaTime m_anchorTime;
    uint64_t m_anchorHostTimeNanoseconds = 0;
    float m_volume = 1.0f;
    bool m_muted = false;
    bool m_soundUnavailable = false;
    FrameFilter m_filter;
    QSize m_pictureBounds;
    DiagnosticLog m_log;
    std::shared_ptr<const VideoFrame> m_frame;
};
