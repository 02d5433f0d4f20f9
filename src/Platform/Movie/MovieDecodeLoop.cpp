#include "Platform/Movie/MovieDecodeLoop.h"

#include "Platform/ThreadPriority.h"

#include <algorithm>
#include <cmath>

namespace {

// Rendered frames kept ahead of the clock while playing: enough to ride out a slow
// frame (a keyframe, a busy moment) without holding much memory.
constexpr size_t kFramesAhead = 4;

// How far ahead of the clock a player that fell behind aims at most, in frames: far enough
// to absorb a slow frame, near enough that a short hiccup skips little.
constexpr int kMostFramesAimedAhead = 3;

// Frames after a paused one are prepared only when no seek came for this long, so that
// scrubbing does not pay for starts that never come.
constexpr auto kPrepareAfterSettling = std::chrono::milliseconds(150);

// How long the decode thread sleeps at most while the way into a stretch is being decoded (the
// way-in thread wakes it when it is done).
constexpr auto kWayInPoll = std::chrono::milliseconds(10);

MediaTime frameEnd(const VideoFrame& frame) {
    return MediaTime::add(frame.time, frame.duration);
}

} // namespace

MovieDecodeLoop::MovieDecodeLoop(HostClock::NowFunction now, Listener listener)
    : m_now(std::move(now))
    , m_listener(std::move(listener)) {
    m_thread = std::thread([this] { run(); });
}

MovieDecodeLoop::~MovieDecodeLoop() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_item.supersedeAll();
        m_wayIn.supersedeAll();
    }
    m_wake.notify_all();
    m_wayInWake.notify_all();
    m_thread.join();
    // Started only by the decode thread, which has ended.
    if (m_wayInThread.joinable()) {
        m_wayInThread.join();
    }
}

// ---------------------------------------------------------------- main thread

uint64_t MovieDecodeLoop::switchItem(std::optional<QString> path) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        generation = m_item.post(std::move(path));
        m_seek.forgetWish();
        m_play.forgetWish();
        m_queue.reset();
    }
    m_wake.notify_all();
    return generation;
}

uint64_t MovieDecodeLoop::seek(MediaTime time) {
    uint64_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        serial = m_seek.post(SeekWish{time});
    }
    m_wake.notify_all();
    return serial;
}

void MovieDecodeLoop::abandonSeek() {
    std::lock_guard lock(m_mutex);
    m_seek.post(std::nullopt);
}

void MovieDecodeLoop::play(const PlaybackAnchor& anchor) {
    {
        std::lock_guard lock(m_mutex);
        m_play.post(anchor);
        m_queue.startPresenting(anchor);
    }
    m_wake.notify_all();
}

MediaTime MovieDecodeLoop::stop(MediaTime itemTime) {
    MediaTime standing;
    {
        std::lock_guard lock(m_mutex);
        standing = m_queue.stopPresenting(itemTime);
        m_play.post(std::nullopt);
        settleBeforePreparingLocked();
    }
    m_wake.notify_all();
    return standing;
}

void MovieDecodeLoop::setFrameFilter(MoviePlayer::FrameFilter filter) {
    std::shared_ptr<const MoviePlayer::FrameFilter> shared;
    if (filter) {
        shared = std::make_shared<const MoviePlayer::FrameFilter>(std::move(filter));
    }
    std::lock_guard lock(m_mutex);
    m_filter = std::move(shared);
    ++m_filterGeneration;
    // Frames prepared for a start were drawn through the old filter.
    if (!m_queue.isPresentingPlayback()) {
        m_queue.dropQueued();
    }
}

void MovieDecodeLoop::setPictureBounds(QSize devicePixels) {
    {
        std::lock_guard lock(m_mutex);
        if (devicePixels == m_pictureBounds) {
            return;
        }
        m_pictureBounds = devicePixels;
        ++m_filterGeneration;
        if (m_queue.isPresentingPlayback()) {
            return;
        }
        // Prepared at the old size: they are prepared again once the shown frame is redrawn.
        m_queue.dropQueued();
        m_renderShownAgain = true;
        settleBeforePreparingLocked();
    }
    m_wake.notify_all();
}

// ---------------------------------------------------------------- any thread

std::shared_ptr<const VideoFrame> MovieDecodeLoop::frameAtHostTime(uint64_t hostTimeNanoseconds) {
    std::shared_ptr<const VideoFrame> shown;
    bool freedRoom = false;
    {
        std::lock_guard lock(m_mutex);
        shown = m_queue.frameAtHostTime(hostTimeNanoseconds, &freedRoom);
    }
    if (freedRoom) {
        m_wake.notify_all();
    }
    return shown;
}

size_t MovieDecodeLoop::queuedFrameCount() {
    std::lock_guard lock(m_mutex);
    return m_queue.queuedCount();
}

MediaTime MovieDecodeLoop::pictureTimeAt(MediaTime itemTime, MediaTime itemEnd) {
    std::lock_guard lock(m_mutex);
    return m_queue.pictureTimeAt(itemTime, itemEnd);
}

bool MovieDecodeLoop::isWayInReady(MediaTime stretchStart) {
    std::lock_guard lock(m_mutex);
    const std::optional<WayIn>& wish = m_wayIn.wish();
    return wish && MediaTime::compare(wish->start, stretchStart) == 0 &&
           m_wayInEndedSerial == m_wayIn.serial() && m_wayInLanded;
}

// ---------------------------------------------------------------- under the lock

bool MovieDecodeLoop::mayPrepareLocked() const {
    const std::shared_ptr<const VideoFrame> end = m_queue.end();
    return end && !m_queue.isLastFrameOfMovie(end) && m_queue.queuedCount() < kFramesAhead &&
           m_seek.isTaken() && m_item.isTaken() &&
           MediaTime::compare(frameEnd(*end), m_decoder->info().duration) < 0 &&
           !entersFarStretchLocked(frameEnd(*end));
}

bool MovieDecodeLoop::entersFarStretchLocked(MediaTime time) const {
    if (m_farStretches.empty()) {
        return false;
    }
    const size_t stretch = m_decoder->stretchAt(time);
    return stretch != m_decoderStretch &&
           std::any_of(m_farStretches.begin(), m_farStretches.end(),
                       [&](const WayIn& far) { return far.stretch == stretch; });
}

void MovieDecodeLoop::wishWayInLocked() {
    // The next far stretch after the frame the picture shows, unless the picture decoder, ahead
    // of the picture, has entered it already: the decoder that played before it stands by then
    // at the frames the picture still shows, which a stop and a locate back there find.
    std::optional<WayIn> wanted;
    if (const std::shared_ptr<const VideoFrame> shown = m_queue.shown()) {
        const auto next =
            std::find_if(m_farStretches.begin(), m_farStretches.end(), [&](const WayIn& far) {
                return MediaTime::compare(far.start, shown->time) > 0;
            });
        if (next != m_farStretches.end() && next->stretch != m_decoderStretch) {
            wanted = *next;
        }
    }
    if (wanted == m_wayIn.wish()) {
        return;
    }
    m_wayIn.post(wanted);
    m_wayInLanded = false;
    if (wanted && !m_wayInThread.joinable()) {
        m_wayInThread = std::thread([this] { runWayIns(); });
    }
    m_wayInWake.notify_all();
}

void MovieDecodeLoop::settleBeforePreparingLocked() {
    m_preparableFrom = std::chrono::steady_clock::now() + kPrepareAfterSettling;
}

// ---------------------------------------------------------------- decode thread

void MovieDecodeLoop::run() {
    // Before the codec and the scaler start their own threads, which inherit it.
    m_listener.priorityObtained(
        ThreadPriority::raiseCurrentThread().logLine(QStringLiteral("decoder")));

    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_quit) {
            break;
        }
        if (!m_item.isTaken()) {
            m_item.take();
            const uint64_t generation = m_item.serial();
            const std::optional<QString> path = m_item.wish();
            // Nothing of the old item's way in is taken for the new one.
            m_farStretches.clear();
            m_wayInPath.clear();
            m_wayInFramePool.reset();
            m_wayIn.post(std::nullopt);
            m_wayInLanded = false;
            std::unique_ptr<MovieDecoder> oldWayIn = std::move(m_wayInDecoder);
            m_wayInWake.notify_all();
            lock.unlock();
            oldWayIn.reset();
            m_decoder.reset();
            m_decoderStretch = 0;
            m_memoryResident = false;
            m_frameWorkNanoseconds = 0;
            if (path) {
                openItem(generation, *path);
            }
            lock.lock();
            continue;
        }
        if (m_seek.wish() && !m_seek.isTaken()) {
            m_seek.take();
            const uint64_t generation = m_item.serial();
            const uint64_t serial = m_seek.serial();
            const SeekWish wish = *m_seek.wish();
            lock.unlock();
            performSeek(generation, serial, wish);
            lock.lock();
            continue;
        }
        if (m_renderShownAgain && !m_play.wish()) {
            m_renderShownAgain = false;
            if (m_decoder) {
                lock.unlock();
                renderShownAgain();
                lock.lock();
            }
            continue;
        }
        if (m_play.wish() && m_decoder) {
            if (!m_play.isTaken()) {
                m_play.take();
                m_renderShownAgain = false;
                // Frames prepared while paused are the beginning of this run.
                const std::shared_ptr<const VideoFrame> last = m_queue.end();
                m_nextPlayTime =
                    m_queue.queuedCount() == 0 ? MediaTime::invalid() : frameEnd(*last);
                m_playReachedEnd = false;
            }
            const PlaybackAnchor anchor = *m_play.wish();
            m_queue.advance(anchor.itemTimeAt(m_now()));
            wishWayInLocked();
            if (!m_playReachedEnd && m_queue.queuedCount() < kFramesAhead) {
                const uint64_t generation = m_item.serial();
                const uint64_t playSerial = m_play.serial();
                lock.unlock();
                const Production made = producePlaybackFrame(generation, playSerial, anchor);
                lock.lock();
                if (made == Production::awaitingWayIn) {
                    m_wake.wait_for(lock, kWayInPoll);
                }
                continue;
            }
            // Enough ahead: sleep until the clock passes the first waiting frame, or
            // until something changes.
            auto wait = std::chrono::milliseconds(20);
            if (const std::shared_ptr<const VideoFrame> first = m_queue.firstQueued()) {
                const uint64_t due = anchor.hostTimeFor(frameEnd(*first));
                const uint64_t now = m_now();
                const uint64_t gap = due > now ? due - now : 0;
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::nanoseconds(gap)) +
                                          std::chrono::milliseconds(1));
            }
            m_wake.wait_for(lock, wait);
            continue;
        }
        const bool settled = std::chrono::steady_clock::now() >= m_preparableFrom;
        if (!m_play.wish() && m_decoder && settled && m_seek.isTaken()) {
            wishWayInLocked();
        }
        const bool mayPrepare = !m_play.wish() && m_decoder && mayPrepareLocked();
        if (mayPrepare && settled) {
            std::shared_ptr<const VideoFrame> after = m_queue.end();
            lock.unlock();
            prepareFrame(std::move(after));
            lock.lock();
            continue;
        }
        // Nothing else to do: the memory the decoder will need is written in now, a block at
        // a time, so that the first walk after opening does not pay for it.
        if (m_decoder && !m_memoryResident) {
            const uint64_t generation = m_item.serial();
            const uint64_t seekSerial = m_seek.serial();
            const uint64_t playSerial = m_play.serial();
            lock.unlock();
            m_memoryResident = !m_decoder->makeOneBlockResident([&] {
                return !m_seek.isLatest(seekSerial) || !m_play.isLatest(playSerial) ||
                       !m_item.isLatest(generation);
            });
            lock.lock();
            continue;
        }
        // Seeks still settling: frames are prepared, and the way into the next far stretch is
        // wished, once they have.
        const bool mayWishWayIn = !m_play.wish() && m_decoder && !m_farStretches.empty();
        if (mayPrepare || (mayWishWayIn && !settled)) {
            m_wake.wait_until(lock, m_preparableFrom);
            continue;
        }
        m_wake.wait(lock);
    }
}

void MovieDecodeLoop::openItem(uint64_t generation, const QString& path) {
    std::expected<OpenedItem, QString> result;
    auto opened = MovieDecoder::open(path);
    std::shared_ptr<const VideoFrame> first;
    std::vector<WayIn> farStretches;
    if (!opened) {
        result = std::unexpected(opened.error());
    } else {
        m_decoder = std::move(*opened);
        for (size_t stretch = 1; stretch < m_decoder->stretchCount(); ++stretch) {
            if (m_decoder->isFarToEnter(stretch)) {
                farStretches.push_back({generation, stretch, m_decoder->stretchStart(stretch)});
            }
        }
        m_decoderStretch = m_decoder->stretchAt(MediaTime::zero());
        // The shown frame, those queued ahead and the one being rendered: a roll lends no more
        // (1080p H.264 and ProRes, measured). The moment the surface still draws a frame that
        // left the queue, the pool grows by one image; every image sized for here is written
        // in ahead, so one that only such a moment needs would be held for nothing.
        m_decoder->setRenderedFrameCount(kFramesAhead + 2);
        const MovieDecoder::Info& info = m_decoder->info();
        result = OpenedItem{info.tracks, info.duration, info.soundStarts};
        if (auto picture = m_decoder->pictureAt(MediaTime::zero())) {
            first = renderFiltered(*picture);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_item.serial() == generation) {
            m_farStretches = std::move(farStretches);
            m_wayInPath = path;
            m_wayInFramePool = m_decoder ? m_decoder->decodedFramePool() : nullptr;
            if (!m_queue.isPresentingPlayback()) {
                m_queue.setShown(first);
                settleBeforePreparingLocked();
            }
        }
    }
    m_listener.itemOpened(generation, std::move(result));
}

void MovieDecodeLoop::performSeek(uint64_t generation, uint64_t serial, const SeekWish& wish) {
    bool landed = false;
    if (m_decoder) {
        auto cancelled = [this, generation, serial] {
            return !m_seek.isLatest(serial) || !m_item.isLatest(generation);
        };
        takeStandingDecoderFor(wish.time);
        m_decoderStretch = m_decoder->stretchAt(wish.time);
        auto picture = m_decoder->pictureAt(wish.time, cancelled);
        if (picture && !cancelled()) {
            landed = showLanding(generation, serial, *picture);
        }
    }
    m_listener.seekEnded(serial, landed);
}

bool MovieDecodeLoop::showLanding(uint64_t generation, uint64_t serial,
                                  const MovieDecoder::Picture& picture) {
    const auto isCurrent = [&] {
        return m_seek.serial() == serial && m_item.serial() == generation;
    };
    {
        std::lock_guard lock(m_mutex);
        if (!isCurrent()) {
            return false;
        }
        // A frame prepared after the shown one is shown as it is, and the frames after it
        // stay queued (a standby item anchored a frame or two into its pre-roll). A seek to
        // the shown frame itself asks for it to be drawn anew.
        if (m_queue.showQueuedFrameAt(picture.time)) {
            settleBeforePreparingLocked();
            return true;
        }
    }
    std::shared_ptr<VideoFrame> frame = renderFiltered(picture);
    if (!frame) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (!isCurrent()) {
        return false;
    }
    m_queue.showAlone(std::move(frame));
    settleBeforePreparingLocked();
    return true;
}

void MovieDecodeLoop::renderShownAgain() {
    std::shared_ptr<const VideoFrame> shown;
    uint64_t generation = 0, seekSerial = 0, playSerial = 0, filterGeneration = 0;
    {
        std::lock_guard lock(m_mutex);
        shown = m_queue.shown();
        generation = m_item.serial();
        seekSerial = m_seek.serial();
        playSerial = m_play.serial();
        filterGeneration = m_filterGeneration;
    }
    if (!shown) {
        return;
    }
    auto cancelled = [this, generation, seekSerial, playSerial] {
        return !m_seek.isLatest(seekSerial) || !m_play.isLatest(playSerial) ||
               !m_item.isLatest(generation);
    };
    // Usually among the kept frames: nothing is decoded.
    m_decoderStretch = m_decoder->stretchAt(shown->time);
    auto picture = m_decoder->pictureAt(shown->time, cancelled);
    if (!picture || MediaTime::compare(picture->time, shown->time) != 0) {
        return;
    }
    std::shared_ptr<VideoFrame> frame = renderFiltered(*picture);
    if (!frame) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_item.serial() == generation && m_seek.serial() == seekSerial &&
        m_play.serial() == playSerial && m_filterGeneration == filterGeneration &&
        m_queue.shown() == shown && !m_queue.isPresentingPlayback()) {
        m_queue.setShown(std::move(frame));
    }
}

std::shared_ptr<VideoFrame> MovieDecodeLoop::renderFiltered(const MovieDecoder::Picture& picture) {
    std::shared_ptr<const MoviePlayer::FrameFilter> filter;
    QSize bounds;
    {
        std::lock_guard lock(m_mutex);
        filter = m_filter;
        bounds = m_pictureBounds;
    }
    std::shared_ptr<VideoFrame> frame = m_decoder->render(picture, bounds);
    if (frame && filter) {
        (*filter)(frame->image);
    }
    return frame;
}

void MovieDecodeLoop::prepareFrame(std::shared_ptr<const VideoFrame> after) {
    uint64_t generation = 0, seekSerial = 0, playSerial = 0, filterGeneration = 0;
    {
        std::lock_guard lock(m_mutex);
        generation = m_item.serial();
        seekSerial = m_seek.serial();
        playSerial = m_play.serial();
        filterGeneration = m_filterGeneration;
    }
    auto cancelled = [this, generation, seekSerial, playSerial] {
        return !m_seek.isLatest(seekSerial) || !m_play.isLatest(playSerial) ||
               !m_item.isLatest(generation);
    };
    m_decoderStretch = m_decoder->stretchAt(frameEnd(*after));
    auto picture = m_decoder->pictureAt(frameEnd(*after), cancelled);
    if (!picture && picture.error() == MovieDecoder::Failure::cancelled) {
        return;
    }
    std::shared_ptr<VideoFrame> frame;
    if (picture && MediaTime::compare(picture->time, after->time) > 0) {
        frame = renderFiltered(*picture);
    }
    std::lock_guard lock(m_mutex);
    if (!frame) {
        // Nothing decodable comes after it: stop preparing here.
        m_queue.markLastFrameOfMovie(std::move(after));
        return;
    }
    if (m_item.serial() == generation && m_seek.serial() == seekSerial &&
        m_play.serial() == playSerial && m_filterGeneration == filterGeneration &&
        m_queue.end() == after) {
        m_queue.enqueue(std::move(frame));
    }
}

MovieDecodeLoop::Production MovieDecodeLoop::producePlaybackFrame(uint64_t generation,
                                                                  uint64_t playSerial,
                                                                  PlaybackAnchor anchor) {
    auto cancelled = [this, generation, playSerial] {
        return !m_play.isLatest(playSerial) || !m_item.isLatest(generation);
    };
    const uint64_t workStart = m_now();
    const MediaTime clockTime = anchor.itemTimeAt(workStart);
    const MediaTime nominal = m_decoder->info().nominalFrameDuration;
    MediaTime target = m_nextPlayTime;
    if (!target.isNumeric()) {
        target = clockTime;
    } else if (MediaTime::compare(MediaTime::add(target, nominal), clockTime) <= 0) {
        // Behind: the next frame is over already, and by the time one is decoded and
        // rendered the clock is further still. Aim at the frame due then, judged by what
        // the last frames cost, a few frames ahead at most; aiming at the present would
        // keep every frame late.
        const double frameNanoseconds = nominal.seconds() * 1e9 / anchor.rate;
        const uint64_t mostLead =
            std::isfinite(frameNanoseconds) && frameNanoseconds > 0.0
                ? static_cast<uint64_t>(frameNanoseconds * kMostFramesAimedAhead)
                : uint64_t{0};
        target = anchor.itemTimeAt(workStart + std::min(m_frameWorkNanoseconds, mostLead));
    }
    if (MediaTime::compare(target, m_decoder->info().duration) >= 0) {
        m_playReachedEnd = true;
        return Production::nothing;
    }
    if (!enterStretchOf(target)) {
        return Production::awaitingWayIn;
    }
    // Nothing comes after the frames queued: the picture stands on the last one for good.
    const auto reachEnd = [this] {
        m_playReachedEnd = true;
        std::lock_guard lock(m_mutex);
        m_queue.markLastFrameOfMovie(m_queue.end());
    };
    m_decoderStretch = m_decoder->stretchAt(target);
    auto picture = m_decoder->pictureAt(target, cancelled);
    if (!picture || cancelled()) {
        if (!picture && picture.error() == MovieDecoder::Failure::undecodable) {
            reachEnd();
        }
        return Production::nothing;
    }
    const MediaTime next = MediaTime::add(picture->time, picture->duration);
    if (m_nextPlayTime.isNumeric() && MediaTime::compare(next, m_nextPlayTime) <= 0) {
        // The last frame again: the movie has no more.
        reachEnd();
        return Production::nothing;
    }
    m_nextPlayTime = next;
    std::shared_ptr<VideoFrame> frame = renderFiltered(*picture);
    if (!frame) {
        return Production::nothing;
    }
    const uint64_t work = m_now() - workStart;
    m_frameWorkNanoseconds =
        m_frameWorkNanoseconds == 0 ? work : (3 * m_frameWorkNanoseconds + work) / 4;
    std::lock_guard lock(m_mutex);
    if (m_play.serial() != playSerial || m_item.serial() != generation) {
        return Production::nothing;
    }
    m_queue.enqueue(std::move(frame));
    return Production::frame;
}

void MovieDecodeLoop::takeStandingDecoderFor(MediaTime time) {
    if (m_decoder->holdsPictureAt(time)) {
        return;
    }
    std::unique_lock lock(m_mutex);
    // Idle (the way-in thread holds it while it works), of this item, and holding the picture.
    if (!m_wayInDecoder || m_wayInDecoderGeneration != m_item.serial() ||
        !m_wayInDecoder->holdsPictureAt(time)) {
        return;
    }
    changePlacesWithWayInDecoder(lock);
}

void MovieDecodeLoop::changePlacesWithWayInDecoder(std::unique_lock<std::mutex>& lock) {
    std::swap(m_decoder, m_wayInDecoder);
    // Whatever way in it stood at is now the picture decoder's; the next is wished anew.
    m_wayIn.post(std::nullopt);
    m_wayInLanded = false;
    lock.unlock();
    // The way-in thread takes the decoder that played so far only at the next wish, which comes
    // from this thread.
    m_decoder->setStandsBy(false);
    m_decoder->shareRenderedImagesWith(*m_wayInDecoder);
    m_wayInDecoder->setStandsBy(true);
}

bool MovieDecodeLoop::enterStretchOf(MediaTime target) {
    const size_t stretch = m_decoder->stretchAt(target);
    if (stretch == m_decoderStretch) {
        return true;
    }
    std::unique_lock lock(m_mutex);
    const std::optional<WayIn>& wish = m_wayIn.wish();
    if (!wish || wish->stretch != stretch || wish->generation != m_item.serial()) {
        // No way in is wished there (a near stretch, or one the clock jumped to): the picture
        // decoder goes there itself.
        return true;
    }
    if (m_wayInEndedSerial != m_wayIn.serial()) {
        return false;
    }
    if (!m_wayInLanded || !m_wayInDecoder || m_wayInDecoderGeneration != m_item.serial()) {
        return true;
    }
    changePlacesWithWayInDecoder(lock);
    m_decoderStretch = stretch;
    return true;
}

void MovieDecodeLoop::runWayIns() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_quit) {
            break;
        }
        if (!m_wayIn.wish() || m_wayIn.isTaken()) {
            if (!m_wayIn.isTaken()) {
                // A wish withdrawn: nothing to do for it.
                m_wayIn.take();
                m_wayInEndedSerial = m_wayIn.serial();
            }
            m_wayInWake.wait(lock);
            continue;
        }
        m_wayIn.take();
        const uint64_t serial = m_wayIn.serial();
        const WayIn wish = *m_wayIn.wish();
        m_wayInLanded = false;
        std::unique_ptr<MovieDecoder> decoder = std::move(m_wayInDecoder);
        std::unique_ptr<MovieDecoder> stale;
        if (decoder && m_wayInDecoderGeneration != wish.generation) {
            stale = std::move(decoder);
        }
        const QString path = m_wayInPath;
        const std::shared_ptr<PictureMemoryPool> framePool = m_wayInFramePool;
        lock.unlock();
        stale.reset();
        if (!decoder) {
            if (auto opened = MovieDecoder::open(path, framePool, /*standsBy=*/true)) {
                decoder = std::move(*opened);
                decoder->setRenderedFrameCount(kFramesAhead + 2);
            }
        }
        bool landed = false;
        if (decoder) {
            const auto cancelled = [this, serial] { return !m_wayIn.isLatest(serial); };
            // Ready only where playing can go on from the stretch's first frame: frames kept from
            // an earlier roll without the decoder standing after them (a roll stopped in the
            // middle of a walk) are let go, and the way is decoded anew.
            if (decoder->holdsPictureAt(wish.start) && !decoder->goesOnFrom(wish.start)) {
                decoder->forgetKeptFrames();
            }
            landed = decoder->pictureAt(wish.start, cancelled).has_value() && !cancelled() &&
                     decoder->goesOnFrom(wish.start);
        }
        lock.lock();
        if (decoder && m_item.serial() == wish.generation && !m_quit) {
            m_wayInDecoder = std::move(decoder);
            m_wayInDecoderGeneration = wish.generation;
        } else {
            stale = std::move(decoder);
        }
        if (m_wayIn.serial() == serial) {
            m_wayInEndedSerial = serial;
            m_wayInLanded = landed && m_wayInDecoder != nullptr;
        }
        if (stale) {
            lock.unlock();
            stale.reset();
            lock.lock();
        }
        m_wake.notify_all();
    }
}
