/*
 * Imitates an engine with an active and a standby lane by recording calls and moving a few fields
 * about. One clock state (m_playing, the anchor and m_pausedTime) serves the active lane; the
 * standby lane has only an anchor of its own for sound played ahead, which activate() takes over
 * when the lanes swap. Exact seeks land at once, while anchor seeks wait in m_anchorSeek for
 * completeAnchorSeek(). Position queries are computed on demand from the injected clock, so time
 * moves only as that clock does.
 */
#include "support/FakePlaybackEngine.h"

#include <QFileInfo>

namespace {

QString idText(const std::optional<QUuid>& id) {
    return id ? id->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("none");
}

QString fileText(const std::optional<QString>& path) {
    return path ? QFileInfo(*path).fileName() : QStringLiteral("none");
}

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

FakePlaybackEngine::FakePlaybackEngine(HostClock::NowFunction now)
    : m_now(std::move(now)) {}

// The seek is taken out before its completion runs, so the completion may request another anchor
// seek without losing it. An unfinished seek leaves position and last frame alone and reports an
// invalid time.
bool FakePlaybackEngine::completeAnchorSeek(bool finished, double latencyMilliseconds) {
    if (!m_anchorSeek) {
        return false;
    }
    AnchorSeek seek = std::move(*m_anchorSeek);
    m_anchorSeek.reset();
    if (finished && m_activeItem) {
        m_pausedTime = seek.time;
        m_lastCompletedFrame = seek.frame;
    }
    seek.completion(finished, latencyMilliseconds, finished ? seek.time : MediaTime::invalid());
    return true;
}

// Returns true when a lane already held this item with this same path, false when the active lane
// had to take it up afresh. The same ID with another path counts as a new item.
bool FakePlaybackEngine::activate(const QUuid& itemID, const QString& path,
                                  const std::optional<FrameRate>& movieRate) {
    m_calls << QStringLiteral("activate ") + idText(itemID) + QLatin1Char(' ') + fileText(path);
    m_activeMovieRate = movieRate;
    m_boundaryStatus.reset();
    if (m_activeItem == itemID && m_activePath == path) {
        // A lane that played ahead goes on playing as the item's.
        m_activePlaysAhead = false;
        m_standbyPlaysAhead = false;
        return true;
    }
    m_activePlaysAhead = false;
    // Freezes the outgoing item's position while its anchor is still in place; the swap below may
    // overwrite that anchor.
    pauseHere();
    if (m_standbyItem == itemID && m_standbyPath == path) {
        // The lanes trade places, so the item just left stays ready on standby and activating it
        // again also returns true.
        std::swap(m_activeItem, m_standbyItem);
        std::swap(m_activePath, m_standbyPath);
        // A lane that played ahead goes on playing as the active one.
        if (m_standbyPlaysAhead) {
            m_standbyPlaysAhead = false;
            m_playing = true;
            m_anchorTime = m_standbyAnchorTime;
            m_anchorHostTimeNanoseconds = m_standbyAnchorHostTimeNanoseconds;
        }
        return true;
    }
    m_standbyPlaysAhead = false;
    m_activeItem = itemID;
    m_activePath = path;
    // A newly taken item starts at zero with no completed frame, so nothing of the previous item's
    // position shows through.
    m_pausedTime = MediaTime::zero();
    m_lastCompletedFrame.reset();
    return false;
}

void FakePlaybackEngine::prepareStandby(const std::optional<QUuid>& itemID,
                                        const std::optional<QString>& path, MediaTime at,
                                        const std::optional<FrameRate>& movieRate) {
    m_calls << QStringLiteral("prepareStandby ") + idText(itemID) + QLatin1Char(' ') +
                   fileText(path) + QLatin1Char(' ') + at.text();
    m_standbyMovieRate = movieRate;
    m_standbyPlaysAhead = false;
    // A missing ID or path empties the standby lane, as does the item already active, so one item
    // is not put in both lanes. The requested time is only recorded; no standby position is kept.
    if (!itemID || !path || m_activeItem == itemID) {
        m_standbyItem.reset();
        m_standbyPath.reset();
        return;
    }
    m_standbyItem = itemID;
    m_standbyPath = path;
}

void FakePlaybackEngine::seekExactly(MediaTime to, int64_t frame, bool allowsScrubAudio) {
    m_calls << QStringLiteral("seekExactly ") + to.text() + QStringLiteral(" frame=") +
                   QString::number(frame) + QStringLiteral(" scrub=") + flagText(allowsScrubAudio);
    m_boundaryStatus.reset();
    // Set directly instead of through pauseHere(), because with an active item the paused position
    // is replaced by the target just below.
    m_playing = false;
    m_standbyPlaysAhead = false;
    m_activePlaysAhead = false;
    if (m_activeItem) {
        m_pausedTime = to;
        m_lastCompletedFrame = frame;
    }
}

void FakePlaybackEngine::seekForPlaybackAnchor(MediaTime to, int64_t frame,
                                               AnchorCompletion completion) {
    m_calls << QStringLiteral("seekForPlaybackAnchor ") + to.text() + QStringLiteral(" frame=") +
                   QString::number(frame);
    m_boundaryStatus.reset();
    pauseHere();
    m_standbyPlaysAhead = false;
    m_activePlaysAhead = false;
    m_anchorSeek.reset();
    if (!m_activeItem) {
        // With no active item the completion runs at once, inside this call, so the caller must be
        // ready for the answer before the call returns.
        completion(false, 0.0, MediaTime::invalid());
        return;
    }
    m_anchorSeek = AnchorSeek{to, frame, std::move(completion)};
}

void FakePlaybackEngine::startPlayback(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) {
    m_calls << QStringLiteral("startPlayback ") + anchorTime.text() + QStringLiteral(" host=") +
                   QString::number(anchorHostTimeNanoseconds);
    m_boundaryStatus.reset();
    // Cleared ahead of the early return: when the active lane already plays ahead from this very
    // anchor, the start turns it into ordinary playback without touching its clock.
    m_standbyPlaysAhead = false;
    m_activePlaysAhead = false;
    if (!m_activeItem || isPlayingFrom(anchorTime, anchorHostTimeNanoseconds)) {
        return;
    }
    m_playing = true;
    m_anchorTime = anchorTime;
    m_anchorHostTimeNanoseconds = anchorHostTimeNanoseconds;
}

// Unlike seeks, activations and starts, a pause keeps the boundary status.
void FakePlaybackEngine::pauseAndCancelPendingSeeks(const QString& reason) {
    m_calls << QStringLiteral("pause ") + reason;
    m_standbyPlaysAhead = false;
    m_activePlaysAhead = false;
    pauseHere();
}

void FakePlaybackEngine::silenceActive() {
    m_calls << QStringLiteral("silenceActive");
}

void FakePlaybackEngine::setBoundaryStatus(const std::optional<QString>& status) {
    m_calls << QStringLiteral("boundaryStatus ") + status.value_or(QStringLiteral("none"));
    m_boundaryStatus = status;
}

void FakePlaybackEngine::setLastCompletedFrame(const std::optional<int64_t>& frame) {
    m_calls << QStringLiteral("lastCompletedFrame ") +
                   (frame ? QString::number(*frame) : QStringLiteral("none"));
    m_lastCompletedFrame = frame;
}

MediaTime FakePlaybackEngine::playerCurrentTime() const {
    return playerTimeAtHostTime(m_now());
}

// With an anchor of 2 s at host time 1,000,000,000, asking for 1,500,000,000 gives 2.5 s, plus
// m_offset. The offset counts only while playing, though pauseHere() freezes it into the paused
// position.
MediaTime FakePlaybackEngine::playerTimeAtHostTime(uint64_t hostTimeNanoseconds) const {
    if (!m_playing) {
        return m_pausedTime;
    }
    // The subtraction is unsigned, so a host time before the anchor would wrap to a huge value; it
    // counts as 0 and the clock waits at the anchor.
    const uint64_t elapsed = hostTimeNanoseconds > m_anchorHostTimeNanoseconds
                                 ? hostTimeNanoseconds - m_anchorHostTimeNanoseconds
                                 : 0;
    const MediaTime clock =
        MediaTime::add(m_anchorTime, MediaTime(static_cast<int64_t>(elapsed), 1'000'000'000));
    return MediaTime::add(clock, m_offset);
}

// Gives the start itself, still negative: a sound start of -0.5 s is returned as -0.5 s. A start
// of 0 or later, an unknown start or an item in neither lane gives nothing.
std::optional<MediaTime> FakePlaybackEngine::soundAheadOf(const QUuid& itemID) const {
    const auto start = m_soundStarts.constFind(itemID);
    if ((m_standbyItem != itemID && m_activeItem != itemID) || start == m_soundStarts.constEnd() ||
        MediaTime::compare(*start, MediaTime::zero()) >= 0) {
        return std::nullopt;
    }
    return *start;
}

void FakePlaybackEngine::playAhead(const QUuid& itemID, MediaTime anchorTime,
                                   uint64_t anchorHostTimeNanoseconds) {
    m_calls << QStringLiteral("playAhead ") + idText(itemID) + QLatin1Char(' ') +
                   anchorTime.text() + QStringLiteral(" host=") +
                   QString::number(anchorHostTimeNanoseconds);
    // Both flags drop first, so at most one lane plays ahead. An item in neither lane therefore
    // just cancels the earlier request.
    m_standbyPlaysAhead = false;
    m_activePlaysAhead = false;
    if (m_standbyItem == itemID) {
        // m_playing and the active anchor stay untouched here, so the active item's clock runs on
        // undisturbed while the standby sounds.
        m_standbyPlaysAhead = true;
        m_standbyAnchorTime = anchorTime;
        m_standbyAnchorHostTimeNanoseconds = anchorHostTimeNanoseconds;
    } else if (m_activeItem == itemID) {
        m_activePlaysAhead = true;
        m_playing = true;
        m_anchorTime = anchorTime;
        m_anchorHostTimeNanoseconds = anchorHostTimeNanoseconds;
    }
}

void FakePlaybackEngine::stopPlayingAhead() {
    m_calls << QStringLiteral("stopPlayingAhead");
    // Only an active lane that was playing ahead is paused; ordinary playback continues. The
    // standby lane has no running clock to stop, so clearing its flag is enough.
    if (m_activePlaysAhead) {
        pauseHere();
    }
    m_standbyPlaysAhead = false;
    m_activePlaysAhead = false;
}

bool FakePlaybackEngine::isPlayingFrom(MediaTime anchorTime,
                                       uint64_t anchorHostTimeNanoseconds) const {
    return m_activeItem && m_playing && m_anchorTime == anchorTime &&
           m_anchorHostTimeNanoseconds == anchorHostTimeNanoseconds;
}

void FakePlaybackEngine::pauseHere() {
    if (m_playing) {
        // The position must be read before m_playing is cleared, or playerCurrentTime() would
        // return the old m_pausedTime. When already paused, the position is kept.
        m_pausedTime = playerCurrentTime();
        m_playing = false;
    }
}
