/*
 * Turns the clock's snapshots into a timeline frame cut to whole timecode seconds. Snapshot
 * changes, a new rate and becoming visible all go through apply, which chooses between a fixed
 * position, a sampled one and none. While the clock plays, the timer's tick publishes the
 * extrapolated position again. Every path ends in publish, the one place that quantises, compares
 * with the last frame and emits.
 */
#include "Navigator/PictureNavigatorPlayhead.h"

#include "Waveform/VisualTimelinePositionProvider.h"

#include <QTimer>
#include <algorithm>
#include <cmath>

PictureNavigatorPlayhead::PictureNavigatorPlayhead(VisualTimelinePositionProvider& provider,
                                                   const FrameRate& frameRate,
                                                   HostClock::NowFunction now, QObject* parent)
    : QObject(parent)
    , m_provider(provider)
    , m_frameRate(frameRate)
    , m_now(std::move(now))
    , m_timer(new QTimer(this)) {
    m_timer->setInterval(samplingIntervalMilliseconds);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &PictureNavigatorPlayhead::tick);
    // The connection ends with the playhead, so the clock never reaches a dead one.
    connect(&m_provider, &VisualTimelinePositionProvider::snapshotChanged, this,
            &PictureNavigatorPlayhead::apply);
    // m_isVisible is still false here, so this leaves the timer stopped and the frame unset until
    // setVisible(true).
    apply(m_provider.snapshot());
}

PictureNavigatorPlayhead::~PictureNavigatorPlayhead() {
    stopTimer();
}

bool PictureNavigatorPlayhead::isSampling() const {
    return m_timer->isActive();
}

void PictureNavigatorPlayhead::setFrameRate(const FrameRate& frameRate) {
    if (frameRate == m_frameRate) {
        return;
    }
    m_frameRate = frameRate;
    apply(m_provider.snapshot());
}

void PictureNavigatorPlayhead::setVisible(bool visible) {
    if (visible == m_isVisible) {
        return;
    }
    m_isVisible = visible;
    if (visible) {
        apply(m_provider.snapshot());
    } else {
        stopTimer();
        publish(std::nullopt);
    }
}

void PictureNavigatorPlayhead::apply(const VisualTimelineSnapshot& snapshot) {
    if (!m_isVisible) {
        stopTimer();
        publish(std::nullopt);
        return;
    }
    if (const auto* positioned = snapshot.asPositioned()) {
        stopTimer();
        publish(positioned->assetFrame);
    } else if (snapshot.asPlaying() != nullptr) {
        // Published before the timer starts, so the strip does not wait half a second for its
        // first position.
        publish(extrapolatedFrame());
        startTimer();
    } else {
        stopTimer();
        publish(std::nullopt);
    }
}

void PictureNavigatorPlayhead::tick() {
    if (m_isVisible && m_provider.snapshot().asPlaying() != nullptr) {
        publish(extrapolatedFrame());
    } else {
        stopTimer();
    }
}

std::optional<int64_t> PictureNavigatorPlayhead::extrapolatedFrame() const {
    const std::optional<double> seconds = m_provider.assetTimeSeconds(m_now());
    // A time that is missing, infinite or NaN has no frame, so it is dropped before the
    // conversion.
    if (!seconds || !std::isfinite(*seconds)) {
        return std::nullopt;
    }
    return m_frameRate.frameIndex(MediaTime::fromSeconds(*seconds, m_frameRate.numerator));
}

void PictureNavigatorPlayhead::publish(std::optional<int64_t> frame) {
    if (frame) {
        // A damaged rate without a timecode base counts whole frames as seconds.
        const int64_t base = std::max<int64_t>(m_frameRate.timecodeBase, 1);
        // With a base of 25, frame 1234 becomes 1234 - 9 = 1225.
        frame = *frame - *frame % base;
    }
    // Samples within the same second end here: at base 25, frames 1230 and 1242 both give 1225, so
    // only the first emits.
    if (frame == m_timelineFrame) {
        return;
    }
    m_timelineFrame = frame;
    emit timelineFrameChanged(m_timelineFrame);
}

void PictureNavigatorPlayhead::startTimer() {
    // Starting a running QTimer restarts its interval, so frequent snapshots would keep putting
    // off the next sample.
    if (!m_timer->isActive()) {
        m_timer->start();
    }
}

void PictureNavigatorPlayhead::stopTimer() {
    m_timer->stop();
}
