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
#include <map>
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
// A movie whose edit list presents its picture in stretches may start one far from where the
// stretch before it ends (deep in a group of pictures, a walk of a hundred frames from its
// keyframe): more than decoding a few frames ahead can hide. A second decoder of the movie, on a
// thread of its own, decodes the way into the next such stretch after the picture while the
// picture plays (or, paused, once seeks have settled), as a standby item is prepared before its
// boundary; reaching the stretch, the two decoders change places and playing goes on from the
// frame the second one stands at. Where the way in is not ready by then, the picture waits for
// it, standing on the frame before (and says so to whoever asks where the picture stands).
// The second decoder takes its frames from the first one's pool and keeps few of its own.
//
// The thread asks for a higher priority before it opens anything, so the codec's and the
// scaler's own threads share it.
class MovieDecodeLoop {
public:
    struct OpenedItem {
        std::vector<MoviePlayer::Track> tracks;
        MediaTime duration;
        // Where each sound track begins, by track ID (see MovieDecoder::Info).
        std::map<int32_t, MediaTime> soundStarts;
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
    // While playing: where the picture stands when the clock stands at `itemTime` (see
    // FramePresentationQueue::pictureTimeAt); the item ends at `itemEnd`.
    MediaTime pictureTimeAt(MediaTime itemTime, MediaTime itemEnd);
    // Whether the way into the stretch that begins at `stretchStart` is decoded and waiting. For
    // tests.
    bool isWayInReady(MediaTime stretchStart);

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
    enum class Production { frame, nothing, awaitingWayIn };
    // One more frame ahead of the clock.
    Production producePlaybackFrame(uint64_t generation, uint64_t playSerial,
                                    PlaybackAnchor anchor);
    // Before the picture decoder is asked for `target` while playing: where it lies in a far
    // stretch whose way in the way-in decoder stands at, and the picture decoder is elsewhere,
    // the two change places. False while that way in is still being decoded.
    bool enterStretchOf(MediaTime target);
    // Before a seek to `time`: where the picture decoder would have to decode it and the decoder
    // standing by holds it (a locate back to where a roll left it, just before a boundary), the
    // two change places.
    void takeStandingDecoderFor(MediaTime time);
    // The way-in decoder becomes the picture decoder and the one that played so far stands by;
    // the next way in is wished anew. Called under `lock`, which it lets go.
    void changePlacesWithWayInDecoder(std::unique_lock<std::mutex>& lock);
    // While paused: the frame after the last one queued, for a start from here.
    void prepareFrame(std::shared_ptr<const VideoFrame> after);
    // While paused: the shown frame once more, at the bounds of the moment.
    void renderShownAgain();
    // The decoded picture as a drawable frame, at the bounds and through the frame filter of the
    // moment.
    std::shared_ptr<VideoFrame> renderFiltered(const MovieDecoder::Picture& picture);

    // --- way-in thread
    void runWayIns();

    // --- under m_mutex
    bool mayPrepareLocked() const;
    void settleBeforePreparingLocked();
    // Whether the frame at `time` lies in a far stretch the picture decoder is not in: while
    // paused, frames are prepared up to such a boundary, and playing takes the way in there.
    bool entersFarStretchLocked(MediaTime time) const;
    // Wishes the way into the first far stretch after the frame the picture shows (none when
    // there is none, or the picture decoder is in it already), starting the way-in thread at the
    // first wish. On the decode thread.
    void wishWayInLocked();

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

    // The way into a far stretch (see MovieDecoder::isFarToEnter), as wished by the decode thread
    // and taken up by the way-in thread.
    struct WayIn {
        uint64_t generation = 0;
        size_t stretch = 0;
        MediaTime start;
        bool operator==(const WayIn&) const = default;
    };
    // The item's far stretches, in order.
    std::vector<WayIn> m_farStretches;
    QString m_wayInPath;
    std::shared_ptr<PictureMemoryPool> m_wayInFramePool;
    PendingWork<WayIn> m_wayIn;
    // The serial of the last wish whose work ended, and whether the way-in decoder stands at the
    // first frame of its stretch then.
    uint64_t m_wayInEndedSerial = 0;
    bool m_wayInLanded = false;
    // Null while the way-in thread works with it; of the item of that generation.
    std::unique_ptr<MovieDecoder> m_wayInDecoder;
    uint64_t m_wayInDecoderGeneration = 0;
    std::condition_variable m_wayInWake;

    // Decode-thread state (m_decoder changes places with m_wayInDecoder under m_mutex).
    std::unique_ptr<MovieDecoder> m_decoder;
    // The stretch the picture decoder was last asked for.
    size_t m_decoderStretch = 0;
    // Whether the decoder's memory is all written in (see MovieDecoder::makeOneBlockResident).
    bool m_memoryResident = false;
    MediaTime m_nextPlayTime;
    bool m_playReachedEnd = false;
    // Recent host-clock cost of decoding and rendering one frame, smoothed.
    uint64_t m_frameWorkNanoseconds = 0;

    std::thread m_thread;
    // Started by the decode thread, whose priority it shares.
    std::thread m_wayInThread;
};
