/*
 * Answers for a movie player out of stored fields, logging commands in m_calls while the test
 * supplies load results, seek landings and frames. At rate 0 the position is m_pausedTime; at
 * other rates it is computed from the anchor and the injected clock. Loading, unloading and
 * seeking first pass through abandonPendingSeek() and changeRate(), so at most one seek is pending
 * and playback has stopped before the new state is set. Completions of abandoned seeks need a turn
 * of the event loop to arrive.
 */
#include "support/FakeMoviePlayer.h"

#include "Platform/Movie/PlaybackAnchor.h"

#include <QTimer>

namespace {
QString boolText(bool b) {
    return b ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

FakeMoviePlayer::FakeMoviePlayer(HostClock::NowFunction now, QObject* parent)
    : MoviePlayer(parent)
    , m_now(std::move(now)) {}

// The fields are all set before the first signal, so a slot on tracksChanged() already reads the
// new duration and readyToPlay.
void FakeMoviePlayer::finishLoading(std::vector<Track> tracks, MediaTime duration) {
    m_tracks = std::move(tracks);
    m_duration = duration;
    m_status = Status::readyToPlay;
    emit tracksChanged();
    emit statusChanged(m_status);
}

void FakeMoviePlayer::failLoading(const QString& errorText) {
    m_errorText = errorText;
    m_status = Status::failed;
    emit statusChanged(m_status);
}

bool FakeMoviePlayer::finishPendingSeek(bool finished) {
    if (!m_pendingSeek) {
        return false;
    }
    PendingSeek seek = std::move(*m_pendingSeek);
    // Cleared before the completion runs: a completion that starts another seek stores it in
    // m_pendingSeek, and a later reset would wipe that new seek.
    m_pendingSeek.reset();
    if (seek.completion) {
        seek.completion(finished);
    }
    return true;
}

std::optional<MediaTime> FakeMoviePlayer::pendingSeekTime() const {
    if (!m_pendingSeek) {
        return std::nullopt;
    }
    return m_pendingSeek->time;
}

void FakeMoviePlayer::setFrame(std::shared_ptr<const VideoFrame> frame) {
    m_frame = std::move(frame);
    emit frameChanged();
}

bool FakeMoviePlayer::isTrackEnabled(int32_t trackID) const {
    for (const Track& track : m_tracks) {
        if (track.trackID == trackID) {
            return track.isEnabled;
        }
    }
    return false;
}

void FakeMoviePlayer::load(const QString& path) {
    m_calls << QStringLiteral("load ") + path;
    abandonPendingSeek();
    // rateChanged() goes out while path(), tracks() and duration() still describe the old item;
    // its slots must not expect the new one.
    changeRate(0.0);
    m_hasItem = true;
    m_path = path;
    m_status = Status::unknown;
    m_errorText.clear();
    m_tracks.clear();
    m_duration = MediaTime::invalid();
    m_pausedTime = MediaTime::zero();
    m_frame.reset();
}

void FakeMoviePlayer::unload() {
    m_calls << QStringLiteral("unload");
    abandonPendingSeek();
    changeRate(0.0);
    m_hasItem = false;
    m_path.clear();
    m_status = Status::unknown;
    m_errorText.clear();
    m_tracks.clear();
    m_duration = MediaTime::invalid();
    m_pausedTime = MediaTime::zero();
    m_frame.reset();
}

void FakeMoviePlayer::setTrackEnabled(int32_t trackID, bool enabled) {
    m_calls << QStringLiteral("setTrackEnabled %1 %2").arg(trackID).arg(boolText(enabled));
    for (Track& track : m_tracks) {
        if (track.trackID == trackID) {
            track.isEnabled = enabled;
        }
    }
}

void FakeMoviePlayer::seek(MediaTime time, SeekCompletion completion) {
    seekShowing(time, time, std::move(completion));
}

void FakeMoviePlayer::seekShowing(MediaTime time, MediaTime pictureTime,
                                  SeekCompletion completion) {
    m_calls << QStringLiteral("seek ") + time.text();
    m_seekPictureTimes.push_back(pictureTime);
    abandonPendingSeek();
    // Stops playback before the target is stored, since a running rate would make timeAtHostTime()
    // ignore m_pausedTime.
    changeRate(0.0);
    if (!m_hasItem) {
        // As the real player: nothing to land on, reported through the event loop.
        if (completion) {
            // The player is the timer's context object, so the completion is dropped if the player
            // is destroyed before the event loop turns.
            QTimer::singleShot(0, this,
                               [completion = std::move(completion)] { completion(false); });
        }
        return;
    }
    // The position jumps to the target at the request, not at the landing: after seek(12/25),
    // currentTime() is 12/25 even while the seek is pending, and stays so if it is abandoned.
    m_pausedTime = time;
    m_pendingSeek = PendingSeek{time, std::move(completion)};
}

void FakeMoviePlayer::cancelPendingSeeks() {
    m_calls << QStringLiteral("cancelPendingSeeks");
    abandonPendingSeek();
}

void FakeMoviePlayer::pause() {
    m_calls << QStringLiteral("pause");
    if (m_rate != 0.0) {
        // Read while the rate is still set; after changeRate(0.0), currentTime() would only give
        // back the old m_pausedTime. A pending seek is left alone.
        m_pausedTime = currentTime();
    }
    changeRate(0.0);
}

void FakeMoviePlayer::previewSound(MediaTime itemTime, MediaTime length) {
    m_calls << QStringLiteral("previewSound %1 %2").arg(itemTime.text(), length.text());
}

void FakeMoviePlayer::setRate(double rate, MediaTime itemTime, uint64_t hostTimeNanoseconds) {
    m_calls << QStringLiteral("setRate %1 %2 %3")
                   .arg(QString::number(rate), itemTime.text(),
                        QString::number(hostTimeNanoseconds));
    // Zero and negative rates act as a pause, at the given time if it is numeric and otherwise
    // where the clock stands now, which must be read before the rate drops.
    if (rate <= 0.0) {
        m_pausedTime = itemTime.isNumeric() ? itemTime : currentTime();
        changeRate(0.0);
        return;
    }
    // The anchor is stored before changeRate() so that rateChanged() slots compute times from it.
    // Repeating the current rate emits nothing, yet the new anchor still takes effect.
    m_anchorTime = itemTime;
    m_anchorHostTimeNanoseconds = hostTimeNanoseconds;
    changeRate(rate);
}

MediaTime FakeMoviePlayer::currentTime() const {
    return timeAtHostTime(m_now());
}

MediaTime FakeMoviePlayer::timeAtHostTime(uint64_t hostTimeNanoseconds) const {
    if (m_rate == 0.0) {
        return m_pausedTime;
    }
    const PlaybackAnchor anchor{m_anchorTime, m_anchorHostTimeNanoseconds, m_rate};
    MediaTime time = anchor.itemTimeAt(hostTimeNanoseconds);
    // Holds the position at the end: with a duration of 10 s, a computed 12 s is returned as 10 s.
    // The rate stays as it was, and before loading finishes the invalid duration sets no limit.
    if (m_duration.isNumeric() && MediaTime::compare(time, m_duration) > 0) {
        time = m_duration;
    }
    return time;
}

void FakeMoviePlayer::setVolume(float volume) {
    m_calls << QStringLiteral("setVolume ") + QString::number(volume);
    m_volume = volume;
}

void FakeMoviePlayer::setMuted(bool muted) {
    m_calls << QStringLiteral("setMuted ") + boolText(muted);
    m_muted = muted;
}

void FakeMoviePlayer::setFrameFilter(FrameFilter filter) {
    m_calls << QStringLiteral("setFrameFilter ") +
                   (filter ? QStringLiteral("on") : QStringLiteral("off"));
    m_filter = std::move(filter);
}

std::shared_ptr<const VideoFrame> FakeMoviePlayer::frameAtHostTime(uint64_t) {
    return m_frame;
}

// Takes the completion out, clears the seek, and posts the false result, so the caller of load()
// or seek() is not re-entered midway through its change of state.
void FakeMoviePlayer::abandonPendingSeek() {
    if (!m_pendingSeek) {
        return;
    }
    SeekCompletion completion = std::move(m_pendingSeek->completion);
    m_pendingSeek.reset();
    if (completion) {
        QTimer::singleShot(0, this, [completion = std::move(completion)] { completion(false); });
    }
}

void FakeMoviePlayer::changeRate(double rate) {
    if (m_rate == rate) {
        return;
    }
    m_rate = rate;
    emit rateChanged(rate);
}
