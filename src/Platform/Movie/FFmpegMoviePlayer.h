#pragma once

#include "Platform/HostClock.h"
#include "Platform/Movie/MovieDecodeLoop.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/PlaybackAnchor.h"

#include <QTimer>
#include <expected>
#include <map>
#include <memory>
#include <optional>

class AudioOutputDevice;
class MovieAudioOutput;

// The movie player over FFmpeg. A decode loop of its own (MovieDecodeLoop) opens the file,
// seeks exactly and decodes ahead while playing on its thread; this side keeps the state that
// the interface reports, on the main thread, and receives the loop's results through the event
// loop. The sound of the item plays through a MovieAudioOutput at rate 1, and in snippets while
// paused (previewSound).
class FFmpegMoviePlayer : public MoviePlayer {
    Q_OBJECT
public:
    explicit FFmpegMoviePlayer(HostClock::NowFunction now = HostClock::system(),
                               QObject* parent = nullptr);
    // The sound is heard on this device instead of the system's audio output.
    FFmpegMoviePlayer(HostClock::NowFunction now, std::unique_ptr<AudioOutputDevice> soundDevice,
                      QObject* parent = nullptr);
    ~FFmpegMoviePlayer() override;

    void load(const QString& path) override;
    void unload() override;
    bool hasItem() const override { return m_hasItem; }
    QString path() const override { return m_path; }
    Status status() const override { return m_status; }
    QString errorText() const override { return m_errorText; }
    std::vector<Track> tracks() const override { return m_tracks; }
    void setTrackEnabled(int32_t trackID, bool enabled) override;
    MediaTime duration() const override { return m_duration; }
    MediaTime soundStart() const override;
    void seek(MediaTime time, SeekCompletion completion) override;
    void seekShowing(MediaTime time, MediaTime pictureTime, SeekCompletion completion) override;
    void cancelPendingSeeks() override;
    void pause() override;
    void previewSound(MediaTime itemTime, MediaTime length) override;
    void setRate(double rate, MediaTime itemTime, uint64_t hostTimeNanoseconds) override;
    double rate() const override { return m_rate; }
    MediaTime currentTime() const override;
    MediaTime timeAtHostTime(uint64_t hostTimeNanoseconds) const override;
    MediaTime pictureTimeAtHostTime(uint64_t hostTimeNanoseconds) const override;
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;
    bool isSoundUnavailable() const override;
    void setFrameFilter(FrameFilter filter) override;
    void setPictureBounds(QSize devicePixels) override;
    void setDiagnosticLog(DiagnosticLog log) override;
    std::shared_ptr<const VideoFrame> frameAtHostTime(uint64_t hostTimeNanoseconds) override;

    // Rendered frames waiting after the shown one: ahead of the clock while playing,
    // prepared for a start while paused. For tests and benchmarks.
    size_t queuedFrameCount();
    // A seek is on its way and has not completed. For tests.
    bool isSeeking() const { return m_pendingSeek.has_value(); }
    // The way into the stretch of the picture that begins at the time is decoded ahead and
    // waiting (see MovieDecodeLoop). For tests.
    bool isWayInReady(MediaTime stretchStart) const;
    // The anchor the sound output was last started on, while it plays (muted or not; with or
    // without a device to hear it), and how many times it was started on another anchor than the
    // one it played on: each such start breaks the sound off and picks it up from the clock's
    // time. For tests.
    const std::optional<PlaybackAnchor>& soundAnchor() const { return m_soundAnchor; }
    uint64_t soundStartCount() const { return m_soundStartCount; }

private:
    void switchItem(const QString& path, bool hasItem);
    // The time, moved into the item's span from 0 to its duration (when known).
    MediaTime withinItem(MediaTime time) const;
    void beginSeek(MediaTime time, MediaTime pictureTime, SeekCompletion completion);
    void abandonPendingSeek();
    // Completions never run inside the call that ends their seek.
    void completeUnfinishedLater(SeekCompletion completion);
    void changeRate(double rate);
    void stopPlayback();
    void scheduleEndCheck();
    void checkEnd();
    void endPreview();
    void updateAudio();
    void log(const QString& text) const;
    void onLoaded(uint64_t itemGeneration,
                  const std::expected<MovieDecodeLoop::OpenedItem, QString>& opened);
    void onSeekDone(uint64_t seekSerial, bool landed);
    void onPriority(const QString& line);

    HostClock::NowFunction m_now;

    bool m_hasItem = false;
    QString m_path;
    Status m_status = Status::unknown;
    QString m_errorText;
    std::vector<Track> m_tracks;
    MediaTime m_duration;
    uint64_t m_itemGeneration = 0;
    struct PendingSeek {
        uint64_t serial = 0;
        SeekCompletion completion;
    };
    std::optional<PendingSeek> m_pendingSeek;
    double m_rate = 0.0;
    MediaTime m_pausedTime = MediaTime::zero();
    PlaybackAnchor m_anchor;
    float m_volume = 1.0f;
    bool m_muted = false;
    std::map<int32_t, bool> m_trackEnabled;
    std::map<int32_t, MediaTime> m_soundStarts;
    std::optional<PlaybackAnchor> m_soundAnchor;
    uint64_t m_soundStartCount = 0;
    // The snippet of the sound heard while paused, until its end (and a little after, while the
    // device plays out what it holds).
    struct Preview {
        MediaTime from;
        MediaTime length;
        uint64_t serial = 0;
    };
    std::optional<Preview> m_preview;
    uint64_t m_previewSerial = 0;
    QTimer m_previewTimer;
    DiagnosticLog m_log;
    // What the decode thread obtained, logged once a log is set.
    QString m_priorityLine;
    QTimer m_endTimer;
    std::unique_ptr<MovieAudioOutput> m_audio;
    std::unique_ptr<MovieDecodeLoop> m_loop;
};
