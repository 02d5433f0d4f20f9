#pragma once

#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Platform/Movie/FramePresentationQueue.h"
#include "Platform/Movie/MovieDecoder.h"
#include "Platform/Movie/MoviePlayer.h"
#include "Platform/Movie/PendingWork.h"
#include "Platform/Movie/PlaybackAnchor.h"

#include <QSize>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The decode thread of one movie player and the frames it hands the display. The main thread
// wishes (an item, a seek, a start or a stop, a frame filter); the thread opens the file, seeks
// exactly, decodes ahead while playing and reports back through the listener, on its own
// thread.
//
// While playing, it keeps a few rendered frames ahead of the host clock; frameAtHostTime()
// hands out the one the clock asks for and drops those the clock has passed. When decoding
// falls behind, it aims at the frame that will be due once the work is done, so the picture
// catches up instead of lagging; until a newer frame is ready the newest one stays shown.
// While paused and left alone for a moment, it renders the frames after the shown one, so that
// a start there (a standby item crossing its boundary) finds its first frames ready.
//
// The thread asks for a higher priority before it opens anything, so the codec's and the
// scaler's own threads share it.
class MovieDecodeLoop {
public:
    struct OpenedItem {
        std::vector<MoviePlayer::Track> tracks;
        MediaTime duration;
    };

    // Called on the decode thread.
    struct Listener {
        // The item of this generation opened, or why it did not.
        std::function<void(uint64_t generation, std::expected<OpenedItem, QString> opened)>
            itemOpened;
        // The seek of this serial ended: landed, or superseded or undecodable.
        std::function<void(uint64_t seekSerial, bool landed)> seekEnded;
        // What the thread obtained when it asked for a higher priority, as a log line.
        std::function<void(const QString& line)> priorityObtained;
    };

    // Starts the thread.
    MovieDecodeLoop(HostClock::NowFunction now, Listener listener);
    // Stops the thread, giving up the work in flight, and waits for it.
    ~MovieDecodeLoop();
    MovieDecodeLoop(const MovieDecodeLoop&) = delete;
    MovieDecodeLoop& operator=(const MovieDecodeLoop&) = delete;

    // --- main thread
    // The file at the absolute path, or none, replaces the current item; what was wished of
    // the old one is dropped and nothing it still produces shows. Returns the item's generation.
    uint64_t switchItem(std::optional<QString> path);
    // An exact seek of the current item to the frame shown at the time, superseding any other.
    // Returns its serial.
    uint64_t seek(MediaTime time);
    // The pending seek is not wanted any more; work in flight on it gives up.
    void abandonSeek();
    // Plays from the anchor on, following the host clock.
    void play(const PlaybackAnchor& anchor);
    // Stops playing where the clock stands at `itemTime`; the frame it reached stays shown.
    // Returns the time that frame stands at (see FramePresentationQueue::stopPresenting).
    MediaTime stop(MediaTime itemTime);
    // Every frame shown from now on goes through the filter; an empty one draws frames as
    // they are.
    void setFrameFilter(MoviePlayer::FrameFilter filter);
    // Frames rendered from now on fit these device-pixel bounds (see MovieDecoder::render).
    // While paused the shown frame is rendered again at the new size and the frames prepared
    // after it are prepared anew; while playing, the frames already queued are shown as they
    // are (the surface scales them) until newer ones replace them.
    void setPictureBounds(QSize devicePixels);

    // --- any thread
    std::shared_ptr<const VideoFrame> frameAtHostTime(uint64_t hostTimeNanoseconds);
    // Rendered frames waiting after the shown one.
    size_t queuedFrameCount();

private:
    // --- decode thread
    void run();
    void openItem(uint64_t generation, const QString& path);
    struct SeekWish {
        MediaTime time;
    };
    void performSeek(uint64_t generation, uint64_t serial, const SeekWish& wish);
    // Shows where a seek landed unless a newer wish came; true when shown.
    bool showLanding(uint64_t generation, uint64_t serial, const MovieDecoder::Picture& picture);
    // One more frame ahead of the clock; false when there is nothing to do now.
    bool producePlaybackFrame(uint64_t generation, uint64_t playSerial, PlaybackAnchor anchor);
    // While paused: the frame after the last one queued, for a start from here.
    void prepareFrame(std::shared_ptr<const VideoFrame> after);
    // While paused: the shown frame once more, at the bounds of the moment.
    void renderShownAgain();
    // The decoded picture as a drawable frame, at the bounds and through the frame filter of the
    // moment.
    std::shared_ptr<VideoFrame> renderFiltered(const MovieDecoder::Picture& picture);

    // --- under m_mutex
    bool mayPrepareLocked() const;
    void settleBeforePreparingLocked();

    HostClock::NowFunction m_now;
    Listener m_listener;

    // Shared by both threads, under m_mutex (PendingWork::isLatest() without it).
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // The item's path; none for no item.
    PendingWork<QString> m_item;
    PendingWork<SeekWish> m_seek;
    // The anchor to play from; none while paused.
    PendingWork<PlaybackAnchor> m_play;
    std::shared_ptr<const MoviePlayer::FrameFilter> m_filter;
    // The device-pixel bounds that frames are rendered to fit; empty for the movie's own size.
    QSize m_pictureBounds;
    // Changes with every new filter and every new bounds: a frame rendered under older ones is
    // not queued.
    uint64_t m_filterGeneration = 0;
    // The bounds changed while paused: the shown frame is to be rendered again.
    bool m_renderShownAgain = false;
    bool m_quit = false;
    FramePresentationQueue m_queue;
    // Paused frames are prepared only once seeks have settled (not while scrubbing).
    std::chrono::steady_clock::time_point m_preparableFrom;

    // Decode-thread state.
    std::unique_ptr<MovieDecoder> m_decoder;
    // Whether the decoder's memory is all written in (see MovieDecoder::makeOneBlockResident).
    bool m_memoryResident = false;
    MediaTime m_nextPlayTime;
    bool m_playReachedEnd = false;
    // Recent host-clock cost of decoding and rendering one frame, smoothed.
    uint64_t m_frameWorkNanoseconds = 0;

    std::thread m_thread;
};
