#include "Model/PlaybackService.h"

#include "Playback/PlaybackSyncConfiguration.h"
#include "Playback/PlaybackSyncController.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QPointer>

#include <cmath>
#include <utility>

namespace {

// A time as a frame at the rate, truncated toward zero; `fallback` where it cannot be computed.
int64_t frameAt(const FrameRate& rate, MediaTime time, int64_t fallback) {
    const std::optional<double> frames = rate.fractionalFrames(time);
    // Beyond the 64-bit range the conversion would be undefined; no movie gets there.
    if (!frames || !std::isfinite(*frames) || std::fabs(*frames) >= 9.0e18) {
        return fallback;
    }
    return static_cast<int64_t>(std::trunc(*frames));
}

} // namespace

PlaybackService::PlaybackService(VideoPlayerEngine& engine,
                                 VisualTimelinePositionProvider& visualTimeline,
                                 HostClock::NowFunction now, ModelLog log, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_visualTimeline(visualTimeline)
    , m_now(std::move(now))
    , m_log(log) {}

PlaybackService::~PlaybackService() = default;

void PlaybackService::start() {
    PlaybackSyncController& sync = syncController();
    sync.setDiagnosticLog(m_log.sink());
    sync.setOnStatusChange([this](const QString& status, std::optional<double> drift) {
        emit syncStatusChanged(status, drift);
    });
    sync.setOnActiveItemChange([this](const QUuid& slotID) { emit activeSlotChanged(slotID); });
}

PlaybackSyncController& PlaybackService::syncController() {
    if (!m_syncController) {
        m_syncController = std::make_unique<PlaybackSyncController>(
            m_engine, m_visualTimeline, PlaybackSyncConfiguration::conservativeInitial());
    }
    return *m_syncController;
}

// ---------------------------------------------------------------- free run

void PlaybackService::startFreeRun(const FreeRunStart& start) {
    const uint64_t generation = ++m_freeRunGeneration;
    m_freeRunPlacement.reset();
    if (start.firstPlacement) {
        const FreeRunStart::Placement& first = *start.firstPlacement;
        const FreeRunPlacement placement{first.timelineFrame, first.localTime};
        m_freeRunPlacement = placement;
        const FrameRate timelineRate = start.timelineRate;
        // The visual playhead stands on the timeline, as the sync controller keeps it: the time
        // of the placement's roll is its start plus what the movie played since.
        const auto onTimeline = [timelineRate, placement](MediaTime local) {
            const MediaTime time = MediaTime::add(timelineRate.timeOfFrame(placement.timelineFrame),
                                                  MediaTime::subtract(local, placement.localTime));
            return std::pair{frameAt(timelineRate, time, placement.timelineFrame), time};
        };
        const auto [startFrame, startTime] = onTimeline(first.localTime);
        m_visualTimeline.setSnapshot(VisualTimelineSnapshot::positioned(startFrame, startTime));
        m_engine.activate(first.slotID, first.url, first.movieRate);
        // The players belong to the engine, which outlives this service: the landing may come
        // after the service is gone.
        const QPointer<PlaybackService> service(this);
        m_engine.seekForPlaybackAnchor(
            first.localTime, first.localFrame,
            [service, generation, placement, onTimeline](bool finished, double, MediaTime landed) {
                if (!finished || !service || generation != service->m_freeRunGeneration) {
                    return;
                }
                const MediaTime anchor = landed.isValid() ? landed : placement.localTime;
                const auto [frame, time] = onTimeline(anchor);
                const uint64_t uptime = service->m_now();
                service->m_visualTimeline.setSnapshot(
                    VisualTimelineSnapshot::playing(frame, time, uptime, 1.0));
                service->m_engine.startPlayback(anchor, uptime);
            });
        m_log([&] { return QStringLiteral("free run started at ") + first.localTime.text(); });
        return;
    }
    const MediaTime current = m_engine.playerCurrentTime();
    const uint64_t uptime = m_now();
    m_visualTimeline.setSnapshot(VisualTimelineSnapshot::playing(
        frameAt(start.pictureRate, current, 0), current, uptime, 1.0));
    m_engine.startPlayback(current, uptime);
    m_log([&] { return QStringLiteral("free run started at ") + current.text(); });
}

void PlaybackService::stopFreeRun(const FrameRate& pictureRate, const FrameRate& timelineRate) {
    ++m_freeRunGeneration;
    // Read once paused: the player then stands at the frame the picture shows, which lags the
    // clock where decoding fell behind.
    m_engine.pauseAndCancelPendingSeeks(QStringLiteral("free-run-stopped"));
    const MediaTime current = m_engine.playerCurrentTime();
    if (m_freeRunPlacement) {
        const MediaTime time =
            MediaTime::add(timelineRate.timeOfFrame(m_freeRunPlacement->timelineFrame),
                           MediaTime::subtract(current, m_freeRunPlacement->localTime));
        m_visualTimeline.setSnapshot(VisualTimelineSnapshot::positioned(
            frameAt(timelineRate, time, m_freeRunPlacement->timelineFrame), time));
    } else {
        m_visualTimeline.setSnapshot(
            VisualTimelineSnapshot::positioned(frameAt(pictureRate, current, 0), current));
    }
    m_freeRunPlacement.reset();
    m_log([&] { return QStringLiteral("free run stopped at ") + current.text(); });
}

// ---------------------------------------------------------------- the A/B lanes

bool PlaybackService::swapWithCompare() {
    return m_engine.swapWithCompare();
}

void PlaybackService::armCompare(const QUuid& versionID, const QString& url, const QUuid& slotID,
                                 const QUuid& activeVersionID,
                                 const std::optional<FrameRate>& movieRate) {
    if (m_engine.isCompareArmed(versionID, url, slotID, activeVersionID, movieRate)) {
        return;
    }
    // Where a park named the active lane's frame, the compare lane stands on that frame too: an
    // A/B switch then shows the picture a park there shows, whichever way either movie's clocks
    // placed it.
    const VideoPlayerLane::Position at = m_engine.activePosition();
    m_engine.armCompare(versionID, url, slotID, activeVersionID, at.time, at.frame, movieRate);
}

void PlaybackService::releaseCompare() {
    m_engine.releaseCompare();
}

void PlaybackService::unload() {
    m_engine.unload();
}
