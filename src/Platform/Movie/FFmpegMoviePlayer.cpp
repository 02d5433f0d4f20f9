#include "Platform/Movie/FFmpegMoviePlayer.h"

#include "Platform/Movie/MovieAudioOutput.h"
#include "Platform/ThreadPriority.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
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

MediaTime endOf(const VideoFrame& frame) {
    return MediaTime::add(frame.time, frame.duration);
}

} // namespace

struct FFmpegMoviePlayer::LoadResult {
    QString error;
    std::vector<Track> tracks;
    MediaTime duration;
    MediaTime nominalFrameDuration;
};

FFmpegMoviePlayer::FFmpegMoviePlayer(HostClock::NowFunction now, QObject* parent)
    : MoviePlayer(parent)
    , m_now(std::move(now))
    , m_audio(std::make_unique<MovieAudioOutput>(m_now)) {
    m_endTimer.setSingleShot(true);
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &FFmpegMoviePlayer::checkEnd);
    m_thread = std::thread([this] { run(); });
}

FFmpegMoviePlayer::~FFmpegMoviePlayer() {
    {
        std::lock_guard lock(m_mutex);
        m_request.quit = true;
        m_wantedItemGeneration = ~uint64_t{0};
    }
    m_wake.notify_all();
    m_thread.join();
    m_audio.reset();
}

// ---------------------------------------------------------------- main thread

void FFmpegMoviePlayer::load(const QString& path) {
    switchItem(path, true);
}

void FFmpegMoviePlayer::unload() {
    if (m_hasItem) {
        switchItem(QString(), false);
    }
}

// Drops everything known of the current item and hands the decode thread the new one (or none)
// under a fresh generation, so that nothing the thread still produces for the old item shows.
void FFmpegMoviePlayer::switchItem(const QString& path, bool hasItem) {
    abandonPendingSeek();
    stopPlayback();
    m_hasItem = hasItem;
    m_path = path;
    m_errorText.clear();
    m_tracks.clear();
    m_trackEnabled.clear();
    m_duration = MediaTime::invalid();
    m_nominalFrameDuration = MediaTime::invalid();
    m_pausedTime = MediaTime::zero();
    const uint64_t generation = ++m_itemGeneration;
    {
        std::lock_guard lock(m_mutex);
        m_request.itemGeneration = generation;
        m_request.path = path;
        m_request.hasItem = hasItem;
        m_request.seekPending = false;
        m_request.playing = false;
        m_wantedItemGeneration = generation;
        m_shown.reset();
        m_ahead.clear();
        m_presentingPlayback = false;
        m_lastFrameOfMovie.reset();
    }
    m_wake.notify_all();
    updateAudio();
    if (m_status != Status::unknown) {
        m_status = Status::unknown;
        emit statusChanged(m_status);
    }
    emit frameChanged();
}

void FFmpegMoviePlayer::setTrackEnabled(int32_t trackID, bool enabled) {
    bool changed = false;
    for (Track& track : m_tracks) {
        if (track.trackID == trackID && track.isEnabled != enabled) {
            track.isEnabled = enabled;
            changed = true;
        }
    }
    m_trackEnabled[trackID] = enabled;
    if (changed) {
        updateAudio();
    }
}

void FFmpegMoviePlayer::seek(MediaTime time, SeekCompletion completion) {
    abandonPendingSeek();
    stopPlayback();
    if (!m_hasItem || !time.isValid()) {
        if (completion) {
            QMetaObject::invokeMethod(
                this, [completion = std::move(completion)] { completion(false); },
                Qt::QueuedConnection);
        }
        return;
    }
    if (MediaTime::compare(time, MediaTime::zero()) < 0) {
        time = MediaTime::zero();
    }
    if (m_duration.isNumeric() && MediaTime::compare(time, m_duration) > 0) {
        time = m_duration;
    }
    m_pausedTime = time;
    const uint64_t serial = ++m_seekSerial;
    m_pendingSeek = PendingSeek{serial, std::move(completion)};
    {
        std::lock_guard lock(m_mutex);
        m_request.seekSerial = serial;
        m_request.seekPending = true;
        m_request.seekTime = time;
        m_wantedSeekSerial = serial;
    }
    m_wake.notify_all();
}

void FFmpegMoviePlayer::cancelPendingSeeks() {
    if (!m_pendingSeek) {
        return;
    }
    abandonPendingSeek();
}

void FFmpegMoviePlayer::pause() {
    if (m_rate == 0.0) {
        return;
    }
    stopPlayback();
}

void FFmpegMoviePlayer::setRate(double rate, MediaTime itemTime, uint64_t hostTimeNanoseconds) {
    if (!m_hasItem) {
        return;
    }
    if (rate <= 0.0) {
        pause();
        return;
    }
    if (!itemTime.isNumeric()) {
        itemTime = currentTime();
    }
    abandonPendingSeek();
    m_anchor = PlaybackAnchor{itemTime, hostTimeNanoseconds, rate};
    const uint64_t serial = ++m_playSerial;
    {
        std::lock_guard lock(m_mutex);
        m_request.playSerial = serial;
        m_request.playing = true;
        m_request.anchor = m_anchor;
        m_wantedPlaySerial = serial;
        if (!queueServesStartLocked(itemTime)) {
            m_ahead.clear();
        }
        m_presentingPlayback = true;
        m_presentAnchor = m_anchor;
    }
    m_wake.notify_all();
    changeRate(rate);
    updateAudio();
    scheduleEndCheck();
}

MediaTime FFmpegMoviePlayer::currentTime() const {
    if (m_rate == 0.0) {
        return m_pausedTime;
    }
    MediaTime time = m_anchor.itemTimeAt(m_now());
    if (MediaTime::compare(time, MediaTime::zero()) < 0) {
        time = MediaTime::zero();
    }
    if (m_duration.isNumeric() && MediaTime::compare(time, m_duration) > 0) {
        time = m_duration;
    }
    return time;
}

void FFmpegMoviePlayer::setVolume(float volume) {
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    updateAudio();
}

void FFmpegMoviePlayer::setMuted(bool muted) {
    m_muted = muted;
    updateAudio();
}

void FFmpegMoviePlayer::setFrameFilter(FrameFilter filter) {
    std::shared_ptr<const FrameFilter> shared;
    if (filter) {
        shared = std::make_shared<const FrameFilter>(std::move(filter));
    }
    std::lock_guard lock(m_mutex);
    m_request.filter = std::move(shared);
    ++m_filterGeneration;
    // Frames prepared for a start were drawn through the old filter.
    if (!m_presentingPlayback) {
        m_ahead.clear();
    }
}

void FFmpegMoviePlayer::setDiagnosticLog(DiagnosticLog log) {
    m_log = log;
    m_audio->setDiagnosticLog(std::move(log));
    if (m_log && !m_priorityLine.isEmpty()) {
        m_log(m_priorityLine);
        m_priorityLine.clear();
    }
}

void FFmpegMoviePlayer::onPriority(const QString& line) {
    if (m_log) {
        m_log(line);
    } else {
        m_priorityLine = line;
    }
}

void FFmpegMoviePlayer::abandonPendingSeek() {
    if (!m_pendingSeek) {
        return;
    }
    SeekCompletion completion = std::move(m_pendingSeek->completion);
    m_pendingSeek.reset();
    {
        std::lock_guard lock(m_mutex);
        m_request.seekPending = false;
        m_request.seekSerial = ++m_seekSerial;
        m_wantedSeekSerial = m_request.seekSerial;
    }
    if (completion) {
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(false); },
            Qt::QueuedConnection);
    }
}

void FFmpegMoviePlayer::changeRate(double rate) {
    if (m_rate == rate) {
        return;
    }
    m_rate = rate;
    emit rateChanged(rate);
}

void FFmpegMoviePlayer::stopPlayback() {
    m_endTimer.stop();
    if (m_rate == 0.0) {
        return;
    }
    const uint64_t now = m_now();
    m_pausedTime = currentTime();
    {
        std::lock_guard lock(m_mutex);
        // The picture stays on the frame the clock had reached; the frames queued after it
        // serve a start from there, unless decoding had skipped some to catch up.
        advanceLocked(m_anchor.itemTimeAt(now));
        if (!queueFollowsShownFrameLocked()) {
            m_ahead.clear();
        }
        m_request.playing = false;
        m_request.playSerial = ++m_playSerial;
        m_wantedPlaySerial = m_request.playSerial;
        m_presentingPlayback = false;
        m_preparableFrom = std::chrono::steady_clock::now() + kPrepareAfterSettling;
    }
    m_wake.notify_all();
    changeRate(0.0);
    updateAudio();
}

void FFmpegMoviePlayer::scheduleEndCheck() {
    if (m_rate == 0.0 || !m_duration.isNumeric()) {
        return;
    }
    const uint64_t endHost = m_anchor.hostTimeFor(m_duration);
    const uint64_t now = m_now();
    const uint64_t waitNanoseconds = endHost > now ? endHost - now : 0;
    // Wake a little early and look again: timers are not exact.
    const int64_t waitMilliseconds =
        static_cast<int64_t>(std::min<uint64_t>(waitNanoseconds / 1'000'000, 1000));
    m_endTimer.start(static_cast<int>(waitMilliseconds));
}

void FFmpegMoviePlayer::checkEnd() {
    if (m_rate == 0.0 || !m_duration.isNumeric()) {
        return;
    }
    const MediaTime time = m_anchor.itemTimeAt(m_now());
    if (MediaTime::compare(time, m_duration) < 0) {
        scheduleEndCheck();
        return;
    }
    stopPlayback();
    m_pausedTime = m_duration;
    emit frameChanged();
    emit reachedEnd();
}

void FFmpegMoviePlayer::updateAudio() {
    int32_t audioTrack = -1;
    if (m_status == Status::readyToPlay) {
        for (const Track& track : m_tracks) {
            if (track.mediaType == Track::MediaType::audio && track.isEnabled) {
                audioTrack = track.trackID;
                break;
            }
        }
    }
    m_audio->setVolume(m_muted ? 0.0f : m_volume);
    // The sound is played at its own speed only; at any other rate it would drift
    // from the picture, so it stays silent.
    if (m_rate == 1.0 && audioTrack >= 0 && m_hasItem) {
        m_audio->start(m_path, audioTrack, m_anchor);
    } else {
        m_audio->stop();
    }
}

void FFmpegMoviePlayer::log(const QString& text) const {
    if (m_log) {
        m_log(text);
    }
}

void FFmpegMoviePlayer::onLoaded(uint64_t itemGeneration, std::shared_ptr<LoadResult> result) {
    if (itemGeneration != m_itemGeneration) {
        return;
    }
    if (!result->error.isEmpty()) {
        m_errorText = result->error;
        m_status = Status::failed;
        log(QStringLiteral("movie load failed path=%1 error=%2").arg(m_path, m_errorText));
        emit statusChanged(m_status);
        return;
    }
    m_tracks = std::move(result->tracks);
    for (Track& track : m_tracks) {
        if (auto it = m_trackEnabled.find(track.trackID); it != m_trackEnabled.end()) {
            track.isEnabled = it->second;
        }
    }
    m_duration = result->duration;
    m_nominalFrameDuration = result->nominalFrameDuration;
    m_status = Status::readyToPlay;
    emit tracksChanged();
    emit statusChanged(m_status);
    emit frameChanged();
    updateAudio();
    scheduleEndCheck();
}

void FFmpegMoviePlayer::onSeekDone(uint64_t seekSerial, bool landed) {
    if (!m_pendingSeek || m_pendingSeek->serial != seekSerial) {
        return;
    }
    SeekCompletion completion = std::move(m_pendingSeek->completion);
    m_pendingSeek.reset();
    if (landed) {
        emit frameChanged();
    }
    if (completion) {
        completion(landed);
    }
}

// ---------------------------------------------------------------- presentation

void FFmpegMoviePlayer::advanceLocked(MediaTime itemTime) {
    while (!m_ahead.empty() && MediaTime::compare(m_ahead.front()->time, itemTime) <= 0) {
        m_shown = std::move(m_ahead.front());
        m_ahead.pop_front();
    }
}

std::shared_ptr<const VideoFrame> FFmpegMoviePlayer::queueEndLocked() const {
    return m_ahead.empty() ? m_shown : m_ahead.back();
}

bool FFmpegMoviePlayer::queueFollowsShownFrameLocked() const {
    std::shared_ptr<const VideoFrame> previous = m_shown;
    for (const auto& frame : m_ahead) {
        if (!previous || MediaTime::compare(frame->time, endOf(*previous)) != 0) {
            return false;
        }
        previous = frame;
    }
    return true;
}

bool FFmpegMoviePlayer::queueServesStartLocked(MediaTime itemTime) const {
    return m_shown && !m_ahead.empty() && MediaTime::compare(m_shown->time, itemTime) <= 0 &&
           MediaTime::compare(itemTime, endOf(*m_ahead.back())) < 0;
}

bool FFmpegMoviePlayer::mayPrepareLocked() const {
    const std::shared_ptr<const VideoFrame> end = queueEndLocked();
    return end && end != m_lastFrameOfMovie && m_ahead.size() < kFramesAhead &&
           m_request.seekSerial == m_handledSeekSerial &&
           m_request.itemGeneration == m_handledItemGeneration &&
           MediaTime::compare(endOf(*end), m_decoder->info().duration) < 0;
}

size_t FFmpegMoviePlayer::queuedFrameCount() {
    std::lock_guard lock(m_mutex);
    return m_ahead.size();
}

std::shared_ptr<const VideoFrame> FFmpegMoviePlayer::frameAtHostTime(uint64_t hostTimeNanoseconds) {
    std::shared_ptr<const VideoFrame> shown;
    bool freedRoom = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_presentingPlayback) {
            const size_t before = m_ahead.size();
            advanceLocked(m_presentAnchor.itemTimeAt(hostTimeNanoseconds));
            freedRoom = m_ahead.size() != before;
        }
        shown = m_shown;
    }
    if (freedRoom) {
        m_wake.notify_all();
    }
    return shown;
}

// ---------------------------------------------------------------- decode thread

void FFmpegMoviePlayer::run() {
    // Before the codec and the scaler start their own threads, which inherit it.
    const QString priorityLine =
        ThreadPriority::raiseCurrentThread().logLine(QStringLiteral("decoder"));
    QMetaObject::invokeMethod(
        this, [this, priorityLine] { onPriority(priorityLine); }, Qt::QueuedConnection);

    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_request.quit) {
            break;
        }
        if (m_request.itemGeneration != m_handledItemGeneration) {
            const uint64_t generation = m_request.itemGeneration;
            const QString path = m_request.path;
            const bool hasItem = m_request.hasItem;
            m_handledItemGeneration = generation;
            lock.unlock();
            m_decoder.reset();
            m_frameWorkNanoseconds = 0;
            if (hasItem) {
                openItem(generation, path);
            }
            lock.lock();
            continue;
        }
        if (m_request.seekPending && m_request.seekSerial != m_handledSeekSerial) {
            const uint64_t generation = m_request.itemGeneration;
            const uint64_t serial = m_request.seekSerial;
            const MediaTime time = m_request.seekTime;
            m_handledSeekSerial = serial;
            lock.unlock();
            performSeek(generation, serial, time);
            lock.lock();
            continue;
        }
        if (m_request.playing && m_decoder) {
            if (m_request.playSerial != m_handledPlaySerial) {
                m_handledPlaySerial = m_request.playSerial;
                // Frames prepared while paused are the beginning of this run.
                m_nextPlayTime = m_ahead.empty() ? MediaTime::invalid() : endOf(*m_ahead.back());
                m_playReachedEnd = false;
            }
            const PlaybackAnchor anchor = m_request.anchor;
            advanceLocked(anchor.itemTimeAt(m_now()));
            if (!m_playReachedEnd && m_ahead.size() < kFramesAhead) {
                const uint64_t generation = m_request.itemGeneration;
                const uint64_t playSerial = m_request.playSerial;
                lock.unlock();
                producePlaybackFrame(generation, playSerial, anchor);
                lock.lock();
                continue;
            }
            // Enough ahead: sleep until the clock passes the first waiting frame, or
            // until something changes.
            auto wait = std::chrono::milliseconds(20);
            if (!m_ahead.empty()) {
                const uint64_t due = anchor.hostTimeFor(endOf(*m_ahead.front()));
                const uint64_t now = m_now();
                const uint64_t gap = due > now ? due - now : 0;
                wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::nanoseconds(gap)) +
                                          std::chrono::milliseconds(1));
            }
            m_wake.wait_for(lock, wait);
            continue;
        }
        if (!m_request.playing && m_decoder && mayPrepareLocked()) {
            if (std::chrono::steady_clock::now() < m_preparableFrom) {
                m_wake.wait_until(lock, m_preparableFrom);
                continue;
            }
            std::shared_ptr<const VideoFrame> after = queueEndLocked();
            lock.unlock();
            prepareFrame(std::move(after));
            lock.lock();
            continue;
        }
        m_wake.wait(lock);
    }
}

void FFmpegMoviePlayer::openItem(uint64_t generation, const QString& path) {
    auto result = std::make_shared<LoadResult>();
    auto opened = MovieDecoder::open(path);
    std::shared_ptr<const VideoFrame> first;
    if (!opened) {
        result->error = opened.error();
    } else {
        m_decoder = std::move(*opened);
        const MovieDecoder::Info& info = m_decoder->info();
        result->tracks = info.tracks;
        result->duration = info.duration;
        result->nominalFrameDuration = info.nominalFrameDuration;
        if (auto picture = m_decoder->pictureAt(MediaTime::zero())) {
            first = renderFiltered(*picture);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_request.itemGeneration == generation && !m_presentingPlayback) {
            m_shown = first;
            m_preparableFrom = std::chrono::steady_clock::now() + kPrepareAfterSettling;
        }
    }
    QMetaObject::invokeMethod(
        this, [this, generation, result] { onLoaded(generation, result); }, Qt::QueuedConnection);
}

void FFmpegMoviePlayer::performSeek(uint64_t generation, uint64_t serial, MediaTime time) {
    bool landed = false;
    if (m_decoder) {
        auto cancelled = [this, generation, serial] {
            return m_wantedSeekSerial.load(std::memory_order_relaxed) != serial ||
                   m_wantedItemGeneration.load(std::memory_order_relaxed) != generation;
        };
        auto picture = m_decoder->pictureAt(time, cancelled);
        if (picture && !cancelled()) {
            landed = showLanding(generation, serial, *picture);
        }
    }
    QMetaObject::invokeMethod(
        this, [this, serial, landed] { onSeekDone(serial, landed); }, Qt::QueuedConnection);
}

bool FFmpegMoviePlayer::showLanding(uint64_t generation, uint64_t serial,
                                    const MovieDecoder::Picture& picture) {
    const auto isCurrent = [&] {
        return m_request.seekSerial == serial && m_request.itemGeneration == generation;
    };
    {
        std::lock_guard lock(m_mutex);
        if (!isCurrent()) {
            return false;
        }
        // A frame prepared after the shown one is shown as it is, and the frames after it
        // stay queued (a standby item anchored a frame or two into its pre-roll). A seek to
        // the shown frame itself asks for it to be drawn anew.
        const auto prepared = std::find_if(m_ahead.begin(), m_ahead.end(), [&](const auto& frame) {
            return MediaTime::compare(frame->time, picture.time) == 0;
        });
        if (prepared != m_ahead.end()) {
            m_shown = *prepared;
            m_ahead.erase(m_ahead.begin(), std::next(prepared));
            m_preparableFrom = std::chrono::steady_clock::now() + kPrepareAfterSettling;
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
    m_shown = std::move(frame);
    m_ahead.clear();
    m_preparableFrom = std::chrono::steady_clock::now() + kPrepareAfterSettling;
    return true;
}

std::shared_ptr<VideoFrame>
FFmpegMoviePlayer::renderFiltered(const MovieDecoder::Picture& picture) {
    std::shared_ptr<const FrameFilter> filter;
    {
        std::lock_guard lock(m_mutex);
        filter = m_request.filter;
    }
    std::shared_ptr<VideoFrame> frame = m_decoder->render(picture);
    if (frame && filter) {
        (*filter)(frame->image);
    }
    return frame;
}

void FFmpegMoviePlayer::prepareFrame(std::shared_ptr<const VideoFrame> after) {
    uint64_t generation = 0, seekSerial = 0, playSerial = 0, filterGeneration = 0;
    {
        std::lock_guard lock(m_mutex);
        generation = m_request.itemGeneration;
        seekSerial = m_request.seekSerial;
        playSerial = m_request.playSerial;
        filterGeneration = m_filterGeneration;
    }
    auto cancelled = [this, generation, seekSerial, playSerial] {
        return m_wantedSeekSerial.load(std::memory_order_relaxed) != seekSerial ||
               m_wantedPlaySerial.load(std::memory_order_relaxed) != playSerial ||
               m_wantedItemGeneration.load(std::memory_order_relaxed) != generation;
    };
    auto picture = m_decoder->pictureAt(endOf(*after), cancelled);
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
        m_lastFrameOfMovie = std::move(after);
        return;
    }
    if (m_request.itemGeneration == generation && m_request.seekSerial == seekSerial &&
        m_request.playSerial == playSerial && m_filterGeneration == filterGeneration &&
        queueEndLocked() == after) {
        m_ahead.push_back(std::move(frame));
    }
}

bool FFmpegMoviePlayer::producePlaybackFrame(uint64_t generation, uint64_t playSerial,
                                             PlaybackAnchor anchor) {
    auto cancelled = [this, generation, playSerial] {
        return m_wantedPlaySerial.load(std::memory_order_relaxed) != playSerial ||
               m_wantedItemGeneration.load(std::memory_order_relaxed) != generation;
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
        return false;
    }
    auto picture = m_decoder->pictureAt(target, cancelled);
    if (!picture || cancelled()) {
        if (!picture && picture.error() == MovieDecoder::Failure::undecodable) {
            m_playReachedEnd = true;
        }
        return false;
    }
    const MediaTime next = MediaTime::add(picture->time, picture->duration);
    if (m_nextPlayTime.isNumeric() && MediaTime::compare(next, m_nextPlayTime) <= 0) {
        // The last frame again: the movie has no more.
        m_playReachedEnd = true;
        return false;
    }
    m_nextPlayTime = next;
    std::shared_ptr<VideoFrame> frame = renderFiltered(*picture);
    if (!frame) {
        return false;
    }
    const uint64_t work = m_now() - workStart;
    m_frameWorkNanoseconds =
        m_frameWorkNanoseconds == 0 ? work : (3 * m_frameWorkNanoseconds + work) / 4;
    std::lock_guard lock(m_mutex);
    if (m_request.playSerial != playSerial || m_request.itemGeneration != generation) {
        return false;
    }
    m_ahead.push_back(std::move(frame));
    return true;
}
