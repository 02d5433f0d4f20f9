#pragma once

#include "Platform/HostClock.h"
#include "Timecode/FrameRate.h"

#include <QObject>
#include <cstdint>
#include <optional>

class QTimer;
class VisualTimelinePositionProvider;
struct VisualTimelineSnapshot;

// The navigator's playhead: the visual playhead clock's position as a timeline frame that
// moves only in whole timecode seconds, so the strip redraws once a second at most. While
// the picture plays the clock's snapshot stays put and its position runs on by itself, so the
// playhead samples it twice a second; it does any work only while the navigator is shown.
//
// Main thread only. The clock must outlive the playhead.
class PictureNavigatorPlayhead : public QObject {
    Q_OBJECT
public:
    static constexpr int samplingIntervalMilliseconds = 500;

    PictureNavigatorPlayhead(VisualTimelinePositionProvider& provider, const FrameRate& frameRate,
                             HostClock::NowFunction now = HostClock::system(),
                             QObject* parent = nullptr);
    ~PictureNavigatorPlayhead() override;

    // A whole multiple of the rate's timecode base; none when there is nothing to show.
    const std::optional<int64_t>& timelineFrame() const { return m_timelineFrame; }
    const FrameRate& frameRate() const { return m_frameRate; }
    bool isVisible() const { return m_isVisible; }
    // Whether the twice-a-second sampling of a playing clock runs.
    bool isSampling() const;

    // A different rate re-quantises the current position at once; an equal one does nothing.
    void setFrameRate(const FrameRate& frameRate);
    // Shown: follows the clock from its current snapshot. Hidden: stops and shows nothing.
    void setVisible(bool visible);

signals:
    void timelineFrameChanged(const std::optional<int64_t>& frame);

private:
    void apply(const VisualTimelineSnapshot& snapshot);
    void tick();
    std::optional<int64_t> extrapolatedFrame() const;
    void publish(std::optional<int64_t> frame);
    void startTimer();
    void stopTimer();

    VisualTimelinePositionProvider& m_provider;
    FrameRate m_frameRate;
    HostClock::NowFunction m_now;
    std::optional<int64_t> m_timelineFrame;
    bool m_isVisible = false;
    QTimer* m_timer = nullptr;
};
