#pragma once

#include "Platform/HostClock.h"
#include "Platform/Movie/MovieDecoder.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/PlaybackAnchor.h"

#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

class MovieAudioOutput;

// The movie player over FFmpeg. One decode thread per player opens the file, seeks
// exactly and decodes ahead while playing; the main thread keeps the state that the
// interface reports and receives the thread's results through the event loop.
//
// While playing, the decode thread keeps a few rendered frames ahead of the host
// clock; frameAtHostTime() hands out the one the clock asks for and drops those the
// clock has passed. When decoding falls behind, it aims at the frame that will be due
// once the work is done, so the picture catches up instead of lagging; until a newer
// frame is ready the newest one stays shown. While paused and left alone for a moment,
// it renders the frames after the shown one, so that a start there (a standby item
// crossing its boundary) finds its first frames ready.
//
// The decode thread asks for a higher priority before it opens anything, so the
// codec's and the scaler's own threads share it.
class FFmpegMoviePlayer : public MoviePlayer {
    Q_OBJECT
public:
    explicit FFmpegMoviePlayer(HostClock::NowFunction now = HostClock::system(),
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
    void seek(MediaTime time, SeekCompletion completion) override;
    void cancelPendingSeeks() override;
    void pause() override;
    void setRate(double rate, MediaTime itemTime, uint64_t hostTimeNanoseconds) override;
    double rate() const override { return m_rate; }
    MediaTime currentTime() const override;
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;
    void setFrameFilter(FrameFilter filter) override;
    void setDiagnosticLog(DiagnosticLog log) override;
    std::shared_ptr<const VideoFrame> frameAtHostTime(uint64_t hostTimeNanoseconds) override;

    // Rendered frames waiting after the shown one: ahead of the clock while playing,
    // prepared for a start while paused. For tests and benchmarks.
    size_t queuedFrameCount();

private:
    void switchItem(const QString& path, bool hasItem);
    struct LoadResult;

    // What the main thread wants of the decode thread; the newest wish wins.
    struct Request {
        uint64_t itemGeneration = 0;
        QString path;
        bool hasItem = false;
        uint64_t seekSerial = 0;
        bool seekPending = false;
        MediaTime seekTime;
        uint64_t playSerial = 0;
        bool playing = false;
        PlaybackAnchor anchor;
        std::shared_ptr<const FrameFilter> filter;
        bool quit = false;
    };

    // --- main thread ---
    void abandonPendingSeek();
    void changeRate(double rate);
    void stopPlayback();
    void scheduleEndCheck();
    void checkEnd();
    void updateAudio();
    void log(const QString& text) const;
    void onLoaded(uint64_t itemGeneration, std::shared_ptr<LoadResult> result);
    void onSeekDone(uint64_t seekSerial, bool landed);
    void onPriority(const QString& line);

    // --- decode thread ---
    void run();
    void openItem(uint64_t generation, const QString& path);
    void performSeek(uint64_t generation, uint64_t serial, MediaTime time);
    // Shows where a seek landed unless a newer request came; true when shown.
    bool showLanding(uint64_t generation, uint64_t serial, const MovieDecoder::Picture& picture);
    // One more frame ahead of the clock; false when there is nothing to do now.
    bool producePlaybackFrame(uint64_t generation, uint64_t playSerial, PlaybackAnchor anchor);
    // While paused: the frame after the last one queued, for a start from here.
    void prepareFrame(std::shared_ptr<const VideoFrame> after);
    // The decoded picture as a drawable frame, through the frame filter.
    std::shared_ptr<VideoFrame> renderFiltered(const MovieDecoder::Picture& picture);

    // --- both, under m_mutex ---
    void advanceLocked(MediaTime itemTime);
    // The frame the queue continues from: the last queued one, else the shown one.
    std::shared_ptr<const VideoFrame> queueEndLocked() const;
    bool mayPrepareLocked() const;
    // Whether every queued frame starts where the one before it ends, from the shown one.
    bool queueFollowsShownFrameLocked() const;
    // Whether the queued frames lead on from the shown one to a start at `itemTime`.
    bool queueServesStartLocked(MediaTime itemTime) const;

    HostClock::NowFunction m_now;

    // Main-thread state.
    bool m_hasItem = false;
    QString m_path;
    Status m_status = Status::unknown;
    QString m_errorText;
    std::vector<Track> m_tracks;
    MediaTime m_duration;
    MediaTime m_nominalFrameDuration;
    uint64_t m_itemGeneration = 0;
    uint64_t m_seekSerial = 0;
    uint64_t m_playSerial = 0;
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
    DiagnosticLog m_log;
    // What the decode thread obtained, logged once a log is set.
    QString m_priorityLine;
    QTimer m_endTimer;
    std::unique_ptr<MovieAudioOutput> m_audio;

    // Shared with the decode thread.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Request m_request;
    std::atomic<uint64_t> m_wantedItemGeneration{0};
    std::atomic<uint64_t> m_wantedSeekSerial{0};
    std::atomic<uint64_t> m_wantedPlaySerial{0};
    std::shared_ptr<const VideoFrame> m_shown;
    std::deque<std::shared_ptr<const VideoFrame>> m_ahead;
    bool m_presentingPlayback = false;
    PlaybackAnchor m_presentAnchor;
    // Changes with every new filter: a frame rendered under an older one is not queued.
    uint64_t m_filterGeneration = 0;
    // Paused frames are prepared only once seeks have settled (not while scrubbing).
    std::chrono::steady_clock::time_point m_preparableFrom;
    // A movie that ends before its stated duration: nothing comes after this frame.
    std::shared_ptr<const VideoFrame> m_lastFrameOfMovie;

    // Decode-thread state.
    std::unique_ptr<MovieDecoder> m_decoder;
    uint64_t m_handledItemGeneration = 0;
    uint64_t m_handledSeekSerial = 0;
    uint64_t m_handledPlaySerial = 0;
    MediaTime m_nextPlayTime;
    bool m_playReachedEnd = false;
    // Recent host-clock cost of decoding and rendering one frame, smoothed.
    uint64_t m_frameWorkNanoseconds = 0;

    std::thread m_thread;
};
