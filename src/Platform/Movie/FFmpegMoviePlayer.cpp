/*
 * Plays a movie from the main thread by steering a decode loop for pictures and an audio output
 * for sound, both given the same anchor of item time, host time and rate. While m_rate is 0 the
 * position is m_pausedTime; otherwise it is worked out from the anchor on each query. Loading and
 * seeking are answered later by queued calls that carry a generation or serial, and an answer that
 * no longer matches is dropped. What should be heard is derived afresh from the whole state in
 * updateAudio, so code that changes that state calls it afterwards.
 */
#include "Platform/Movie/FFmpegMoviePlayer.h"

#include "Platform/Movie/MovieAudioOutput.h"

#include <QMetaObject>
#include <algorithm>

namespace {

// A device plays out what it holds a little after the last sample was handed to it: a snippet's
// output stays open this long after the snippet's end.
constexpr int kPreviewPlayOutMilliseconds = 250;

} // namespace

FFmpegMoviePlayer::FFmpegMoviePlayer(HostClock::NowFunction now, QObject* parent)
    : FFmpegMoviePlayer(std::move(now), nullptr, parent) {}

FFmpegMoviePlayer::FFmpegMoviePlayer(HostClock::NowFunction now,
                                     std::unique_ptr<AudioOutputDevice> soundDevice,
                                     QObject* parent)
    : MoviePlayer(parent)
    , m_now(std::move(now))
    , m_audio(std::make_unique<MovieAudioOutput>(m_now, std::move(soundDevice))) {
    m_endTimer.setSingleShot(true);
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &FFmpegMoviePlayer::checkEnd);
    m_previewTimer.setSingleShot(true);
    connect(&m_previewTimer, &QTimer::timeout, this, &FFmpegMoviePlayer::endPreview);
    connect(m_audio.get(), &MovieAudioOutput::soundUnavailableChanged, this,
            &MoviePlayer::soundUnavailableChanged);
    // The loop reports on its own thread; everything here happens on the main thread. The
    // loop's thread ends before this player does, and queued calls go with the player.
    MovieDecodeLoop::Listener listener;
    // The generation, like the serial below, travels with the queued call because the player may
    // have moved on before the call runs; onLoaded and onSeekDone compare it then.
    listener.itemOpened = [this](uint64_t generation,
                                 std::expected<MovieDecodeLoop::OpenedItem, QString> opened) {
        QMetaObject::invokeMethod(
            this, [this, generation, opened] { onLoaded(generation, opened); },
            Qt::QueuedConnection);
    };
    listener.seekEnded = [this](uint64_t serial, bool landed) {
        QMetaObject::invokeMethod(
            this, [this, serial, landed] { onSeekDone(serial, landed); }, Qt::QueuedConnection);
    };
    listener.priorityObtained = [this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { onPriority(line); }, Qt::QueuedConnection);
    };
    m_loop = std::make_unique<MovieDecodeLoop>(m_now, std::move(listener));
}

// The loop goes first, since its listener captures this player and must not run once members are
// being destroyed. A seek still pending here ends without its completion being called.
FFmpegMoviePlayer::~FFmpegMoviePlayer() {
    m_loop.reset();
    m_audio.reset();
}

bool FFmpegMoviePlayer::isSoundUnavailable() const {
    return m_audio->isSoundUnavailable();
}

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
    // The old item is wound down while its duration and anchor are still in place, because
    // stopPlayback reads both. The position it leaves is overwritten with zero below.
    abandonPendingSeek();
    m_preview.reset();
    m_previewTimer.stop();
    stopPlayback();
    m_hasItem = hasItem;
    m_path = path;
    m_errorText.clear();
    m_tracks.clear();
    m_trackEnabled.clear();
    m_soundStarts.clear();
    m_duration = MediaTime::invalid();
    m_pausedTime = MediaTime::zero();
    m_itemGeneration = m_loop->switchItem(hasItem ? std::optional(path) : std::nullopt);
    m_audio->reopen();
    // The status may still be readyToPlay here, but with the tracks cleared no audio track is
    // found, so this silences the output.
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
    // Remembered even when no track has this ID: before the item has opened the tracks are
    // unknown, and onLoaded applies the choice then. It lasts until the next switchItem.
    m_trackEnabled[trackID] = enabled;
    if (changed) {
        updateAudio();
    }
}

void FFmpegMoviePlayer::seek(MediaTime time, SeekCompletion completion) {
    beginSeek(time, time, std::move(completion));
}

// The position and the picture may differ: with time 10 s and pictureTime 9.5 s, currentTime
// reports 10 s while the loop is sent to 9.5 s.
void FFmpegMoviePlayer::seekShowing(MediaTime time, MediaTime pictureTime,
                                    SeekCompletion completion) {
    beginSeek(time, pictureTime, std::move(completion));
}

// A seek always leaves the player paused, and an earlier one still pending is completed with
// false. Both happen before the arguments are checked, so an invalid time also stops playback.
void FFmpegMoviePlayer::beginSeek(MediaTime time, MediaTime pictureTime,
                                  SeekCompletion completion) {
    abandonPendingSeek();
    stopPlayback();
    if (!m_hasItem || !time.isValid() || !pictureTime.isValid()) {
        completeUnfinishedLater(std::move(completion));
        return;
    }
    // The position moves at once, before the picture has landed, so currentTime already reports
    // the target.
    m_pausedTime = withinItem(time);
    // The loop's answer is queued to this thread, so it cannot reach onSeekDone before the serial
    // is stored here.
    m_pendingSeek = PendingSeek{m_loop->seek(withinItem(pictureTime)), std::move(completion)};
}

// The position stays at the abandoned seek's target; it does not go back.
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

void FFmpegMoviePlayer::previewSound(MediaTime itemTime, MediaTime length) {
    if (!m_hasItem || m_rate != 0.0 || !itemTime.isNumeric() || !length.isNumeric() ||
        MediaTime::compare(length, MediaTime::zero()) <= 0) {
        return;
    }
    // A fresh serial tells apart two requests for the same stretch. Stopping the timer lets
    // updateAudio start it again with the new length; while the item still opens, the snippet
    // waits without a timer.
    m_preview = Preview{itemTime, length, ++m_previewSerial};
    m_previewTimer.stop();
    updateAudio();
}

void FFmpegMoviePlayer::endPreview() {
    if (!m_preview) {
        return;
    }
    m_preview.reset();
    m_previewTimer.stop();
    updateAudio();
}

void FFmpegMoviePlayer::setRate(double rate, MediaTime itemTime, uint64_t hostTimeNanoseconds) {
    if (!m_hasItem) {
        return;
    }
    if (rate <= 0.0) {
        pause();
        return;
    }
    // Must come before the anchor is replaced, because during playback currentTime is computed
    // from the old one.
    if (!itemTime.isNumeric()) {
        itemTime = currentTime();
    }
    abandonPendingSeek();
    m_preview.reset();
    m_previewTimer.stop();
    // The anchor and the loop are set before the rate: a rate other than 0 makes time queries use
    // the anchor, and a listener of rateChanged may ask at once. A call with an unchanged rate
    // still moves the anchor but emits nothing.
    m_anchor = PlaybackAnchor{itemTime, hostTimeNanoseconds, rate};
    m_loop->play(m_anchor);
    changeRate(rate);
    updateAudio();
    scheduleEndCheck();
}

MediaTime FFmpegMoviePlayer::currentTime() const {
    return timeAtHostTime(m_now());
}

MediaTime FFmpegMoviePlayer::timeAtHostTime(uint64_t hostTimeNanoseconds) const {
    if (m_rate == 0.0) {
        return m_pausedTime;
    }
    return withinItem(m_anchor.itemTimeAt(hostTimeNanoseconds));
}

MediaTime FFmpegMoviePlayer::pictureTimeAtHostTime(uint64_t hostTimeNanoseconds) const {
    if (m_rate == 0.0) {
        return m_pausedTime;
    }
    return withinItem(m_loop->pictureTimeAt(m_anchor.itemTimeAt(hostTimeNanoseconds), m_duration));
}

// Looks only at the first audio track, enabled or not. The result is invalid when there is no such
// track or no start is known for it.
MediaTime FFmpegMoviePlayer::soundStart() const {
    // Sound tracks are turned on together, and the output plays the first one on.
    for (const Track& track : m_tracks) {
        if (track.mediaType == Track::MediaType::audio) {
            const auto start = m_soundStarts.find(track.trackID);
            return start != m_soundStarts.end() ? start->second : MediaTime::invalid();
        }
    }
    return MediaTime::invalid();
}

bool FFmpegMoviePlayer::isWayInReady(MediaTime stretchStart) const {
    return m_loop->isWayInReady(stretchStart);
}

// Clamps to the item: with a duration of 60 s, 75 s becomes 60 s and -2 s becomes 0. Until
// onLoaded sets the duration only the lower bound holds, and 75 s passes through.
MediaTime FFmpegMoviePlayer::withinItem(MediaTime time) const {
    if (MediaTime::compare(time, MediaTime::zero()) < 0) {
        return MediaTime::zero();
    }
    if (m_duration.isNumeric() && MediaTime::compare(time, m_duration) > 0) {
        return m_duration;
    }
    return time;
}

void FFmpegMoviePlayer::setVolume(float volume) {
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    updateAudio();
}

// The volume is kept apart from muting: updateAudio sends 0 while muted, and unmuting brings back
// m_volume.
void FFmpegMoviePlayer::setMuted(bool muted) {
    m_muted = muted;
    updateAudio();
}

void FFmpegMoviePlayer::setFrameFilter(FrameFilter filter) {
    m_loop->setFrameFilter(std::move(filter));
}

void FFmpegMoviePlayer::setPictureBounds(QSize devicePixels) {
    m_loop->setPictureBounds(devicePixels);
}

std::shared_ptr<const VideoFrame> FFmpegMoviePlayer::frameAtHostTime(uint64_t hostTimeNanoseconds) {
    return m_loop->frameAtHostTime(hostTimeNanoseconds);
}

size_t FFmpegMoviePlayer::queuedFrameCount() {
    return m_loop->queuedFrameCount();
}

void FFmpegMoviePlayer::setDiagnosticLog(DiagnosticLog log) {
    // Copied here first, because the parameter is then moved into the audio output.
    m_log = log;
    m_audio->setDiagnosticLog(std::move(log));
    // The priority may be reported before a log is set. onPriority then keeps the latest line,
    // which is written here once and cleared.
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

// With the pending seek gone, a late answer from the loop matches nothing in onSeekDone, so the
// completion is called once only, with false.
void FFmpegMoviePlayer::abandonPendingSeek() {
    if (!m_pendingSeek) {
        return;
    }
    SeekCompletion completion = std::move(m_pendingSeek->completion);
    m_pendingSeek.reset();
    m_loop->abandonSeek();
    completeUnfinishedLater(std::move(completion));
}

// Queued rather than called directly, so that the caller finishes changing its state before the
// completion runs, which may itself start a seek. An empty completion is allowed.
void FFmpegMoviePlayer::completeUnfinishedLater(SeekCompletion completion) {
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

// The end timer stops even when already paused; the rest is for a running player only.
void FFmpegMoviePlayer::stopPlayback() {
    m_endTimer.stop();
    if (m_rate == 0.0) {
        return;
    }
    // Paused where the picture stands: where decoding had fallen behind the clock, the frame
    // shown, not the one the clock reached, so that what the player reports is what the user sees
    // and a correction to the DAW's frame is not taken for done. At the item's end it stays there.
    const MediaTime clock = m_anchor.itemTimeAt(m_now());
    const MediaTime standing = m_loop->stop(clock);
    // With a duration of 60 s, a clock at 20 s and a picture standing at 19.6 s, the player pauses
    // at 19.6 s. With the clock at 61 s it pauses at 60 s, wherever the picture stands.
    m_pausedTime = withinItem(clock);
    if (!m_duration.isNumeric() || MediaTime::compare(m_pausedTime, m_duration) < 0) {
        m_pausedTime = withinItem(standing);
    }
    // Follows the new m_pausedTime, which queries return as soon as the rate is 0, and precedes
    // updateAudio, which picks its case by the rate.
    changeRate(0.0);
    updateAudio();
}

// Does nothing while the duration is unknown; onLoaded calls it again for playback that began
// while the item was opening.
void FFmpegMoviePlayer::scheduleEndCheck() {
    if (m_rate == 0.0 || !m_duration.isNumeric()) {
        return;
    }
    const uint64_t endHost = m_anchor.hostTimeFor(m_duration);
    const uint64_t now = m_now();
    // The times are unsigned, so an end already passed must give 0 instead of wrapping round to a
    // huge wait.
    const uint64_t waitNanoseconds = endHost > now ? endHost - now : 0;
    // Wake a little early and look again: timers are not exact.
    const int64_t waitMilliseconds =
        static_cast<int64_t>(std::min<uint64_t>(waitNanoseconds / 1'000'000, 1000));
    // Waits are cut to whole milliseconds and at most one second: with 2500 ms left the timer runs
    // for 1000, 1000 and about 500 ms, checkEnd looking at the clock after each.
    m_endTimer.start(static_cast<int>(waitMilliseconds));
}

// Ends playback once the clock has reached the duration, or waits again if the timer woke early.
// The signals go out as rateChanged, frameChanged, reachedEnd, so the last finds the player paused
// at its end.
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

// Chooses between the movie's sound, a snippet and silence from the present state alone, so it can
// be called after any change, even one that alters nothing. The first enabled audio track is used;
// before the item is ready there is none, which means silence.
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
        // This also runs for a mere volume change, when the anchor is the same and no new start is
        // counted. The branches below clear m_soundAnchor, so resuming after a pause counts again.
        if (m_soundAnchor != m_anchor) {
            ++m_soundStartCount;
        }
        m_soundAnchor = m_anchor;
    } else if (m_rate == 0.0 && m_preview && audioTrack >= 0 && m_hasItem) {
        m_audio->play(m_path, audioTrack, {m_preview->from, m_preview->length, m_preview->serial});
        m_soundAnchor.reset();
        // Its time runs from when it can be heard: one asked for while the item still opened is
        // heard whole once it is open.
        if (!m_previewTimer.isActive()) {
            // A snippet of 200 ms gets a timer of 450 ms, and none gets more than 60 seconds. A
            // timer already running is left alone, so changing the volume does not prolong the
            // snippet.
            const int64_t lengthMilliseconds = m_preview->length.convertedToScale(1000).value();
            m_previewTimer.start(static_cast<int>(
                std::min<int64_t>(lengthMilliseconds + kPreviewPlayOutMilliseconds, 60'000)));
        }
    } else {
        // A snippet whose sound track was turned off is over; one asked for while the item
        // still opens waits for it.
        if (m_preview && m_status == Status::readyToPlay) {
            m_preview.reset();
            m_previewTimer.stop();
        }
        m_audio->stop();
        m_soundAnchor.reset();
    }
}

void FFmpegMoviePlayer::log(const QString& text) const {
    if (m_log) {
        m_log(text);
    }
}

void FFmpegMoviePlayer::onLoaded(
    uint64_t itemGeneration, const std::expected<MovieDecodeLoop::OpenedItem, QString>& opened) {
    // When a second load follows before the first has opened, the first answer carries the older
    // generation and ends here.
    if (itemGeneration != m_itemGeneration) {
        return;
    }
    if (!opened) {
        // A failed item still counts as present: m_hasItem stays true, so unload resets the
        // status. The error text is set before the signal so that listeners can read it.
        m_errorText = opened.error();
        m_status = Status::failed;
        log(QStringLiteral("movie load failed path=%1 error=%2").arg(m_path, m_errorText));
        emit statusChanged(m_status);
        return;
    }
    m_tracks = opened->tracks;
    // Choices made through setTrackEnabled while the item was opening override what the file says.
    for (Track& track : m_tracks) {
        if (auto it = m_trackEnabled.find(track.trackID); it != m_trackEnabled.end()) {
            track.isEnabled = it->second;
        }
    }
    m_duration = opened->duration;
    m_soundStarts = opened->soundStarts;
    // Tracks, duration and status are all in place before the first signal, so that a listener
    // sees the opened item whole.
    m_status = Status::readyToPlay;
    emit tracksChanged();
    emit statusChanged(m_status);
    emit frameChanged();
    // Playback or a snippet asked for during opening had no audio track until now, and this makes
    // it audible.
    updateAudio();
    scheduleEndCheck();
}

// Drops answers for seeks that were abandoned or replaced, whose serial is no longer the pending
// one.
void FFmpegMoviePlayer::onSeekDone(uint64_t seekSerial, bool landed) {
    if (!m_pendingSeek || m_pendingSeek->serial != seekSerial) {
        return;
    }
    // Taken out and cleared before anything is emitted or called: a listener or the completion may
    // begin another seek, which must not find this one pending or be wiped by a later reset.
    SeekCompletion completion = std::move(m_pendingSeek->completion);
    m_pendingSeek.reset();
    if (landed) {
        emit frameChanged();
    }
    if (completion) {
        completion(landed);
    }
}
