#include "Model/DawInputService.h"

#include "Diagnostics/LogLine.h"
#include "Model/MovieIntakeService.h"
#include "Model/TimelineEditorService.h"
#include "Platform/UserDefaults.h"
#include "Playback/PlaybackSyncConfiguration.h"
#include "Playback/PlaybackSyncController.h"
#include "Playback/VideoPlayerEngine.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

// "HUI raw=" and every byte as two upper-case hexadecimal digits, separated by blanks.
QString rawBytesLine(std::span<const uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    QString line = QStringLiteral("HUI raw=");
    line.reserve(line.size() + static_cast<qsizetype>(bytes.size()) * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            line += QLatin1Char(' ');
        }
        line += QLatin1Char(digits[bytes[i] >> 4]);
        line += QLatin1Char(digits[bytes[i] & 0x0F]);
    }
    return line;
}

} // namespace

DawInputService::DawInputService(Parts parts, std::shared_ptr<OneShotScheduler> scheduler,
                                 HostClock::NowFunction now, ModelLog log, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_scheduler(std::move(scheduler))
    , m_now(std::move(now))
    , m_log(log)
    , m_videoStartTCText(m_parts.defaults.stringValue(QStringLiteral("VideoStartTimecode"))
                             .value_or(defaultVideoStartTimecode)) {}

DawInputService::~DawInputService() = default;

void DawInputService::start() {
    PlaybackSyncController& sync = playbackSyncController();
    sync.setDiagnosticLog(m_log.sink());
    sync.setOnStatusChange([this](const QString& status, std::optional<double> drift) {
        publish(m_syncStateText, status, &DawInputService::syncStateTextChanged);
        publish(m_syncDriftFrames, drift, &DawInputService::syncDriftFramesChanged);
    });
    sync.setOnActiveItemChange(
        [this](const QUuid& slotID) { m_parts.timelineEditor.noteActiveSlotChanged(slotID); });
}

PlaybackSyncController& DawInputService::playbackSyncController() {
    if (!m_playbackSyncController) {
        m_playbackSyncController = std::make_unique<PlaybackSyncController>(
            m_parts.playerEngine, m_parts.visualTimeline,
            PlaybackSyncConfiguration::conservativeInitial());
    }
    return *m_playbackSyncController;
}

QString DawInputService::timecode() const {
    return m_timeDisplay ? m_timeDisplay->text() : timecodePlaceholder;
}

std::optional<SMPTETimecode> DawInputService::timecodeAt(const FrameRate& rate) const {
    return m_timeDisplay ? m_timeDisplay->timecodeAt(rate) : std::nullopt;
}

// ---------------------------------------------------------------- the DAW's packets

void DawInputService::accept(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds,
                             const HUITimeDisplayDecoder::Snapshot& display) {
    recordPacket(bytes, hostTimeNanoseconds);
    for (const HUITimeDisplayDecoder::Digits& completed : display.completedDisplays()) {
        takeTimeDisplay(HUITimeDisplay{completed, hostTimeNanoseconds});
    }
}

void DawInputService::acceptAfterDroppedInput(std::span<const uint8_t> bytes,
                                              uint64_t hostTimeNanoseconds,
                                              const HUITimeDisplayDecoder::Snapshot& display) {
    recordPacket(bytes, hostTimeNanoseconds);
    // The displays of the dropped packets are gone; the digits the receive thread kept are
    // what the DAW shows now.
    const bool whole = HUITimeDisplayDecoder::isComplete(display.digits);
    m_log([&] {
        return LogLine("HUI time displays dropped")
            .field("display",
                   whole ? HUITimeDisplayDecoder::text(display.digits) : QStringLiteral("unknown"));
    });
    // A display the packet completed is the DAW's position now. So are whole digits that differ
    // from what the picture follows, even where the packet only pinged or metered: the DAW
    // located among the dropped packets and parked there, and sends no display until it moves.
    if (whole && (display.completedTimeDisplay() || !m_timeDisplay ||
                  m_timeDisplay->digits != display.digits)) {
        takeTimeDisplay(HUITimeDisplay{display.digits, hostTimeNanoseconds});
    }
}

void DawInputService::recordPacket(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds) {
    m_connectionMonitor.recordPacket(hostTimeNanoseconds);
    publishConnectionState();

    // The list of recent packets serves diagnosis only; without the log on, no packet costs
    // an identifier, a time stamp and a copy of its bytes.
    if (m_log.logger().isEnabled()) {
        m_logEntries.push_back(MIDILogEntry{QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                            QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<qsizetype>(bytes.size()))});
        while (m_logEntries.size() > maximumLogEntries) {
            m_logEntries.pop_front();
        }
    }
    m_log([&] { return rawBytesLine(bytes); });
}

void DawInputService::takeTimeDisplay(const HUITimeDisplay& display) {
    const bool changed = !m_timeDisplay || m_timeDisplay->digits != display.digits;
    m_timeDisplay = display;
    if (changed) {
        emit timecodeChanged();
    }
    const uint64_t hostTimeNanoseconds = display.hostTimeNanoseconds;
    m_connectionMonitor.recordTimeDisplay(hostTimeNanoseconds);
    publish(m_isConnected, true, &DawInputService::isConnectedChanged);
    publish(m_huiConnectionState, HUIConnectionState::connected,
            &DawInputService::huiConnectionStateChanged);
    publish(m_hasReceivedHUITimeDisplay, true, &DawInputService::hasReceivedHUITimeDisplayChanged);
    handleCurrentTimecode(hostTimeNanoseconds);
    emit timeDisplayTaken(display);
}

void DawInputService::tick(uint64_t earlierNanoseconds, uint64_t laterNanoseconds) {
    m_connectionMonitor.updateState(laterNanoseconds);
    publishConnectionState();
    playbackSyncController().tick(earlierNanoseconds);
}

void DawInputService::publishConnectionState() {
    publish(m_isConnected, m_connectionMonitor.hasLiveHeartbeat,
            &DawInputService::isConnectedChanged);
    publish(m_huiConnectionState, m_connectionMonitor.state,
            &DawInputService::huiConnectionStateChanged);
    publish(m_hasReceivedHUITimeDisplay, m_connectionMonitor.hasReceivedTimeDisplay,
            &DawInputService::hasReceivedHUITimeDisplayChanged);
}

void DawInputService::handleCurrentTimecode(uint64_t hostTimeNanoseconds) {
    const ResolvedTimeline& resolved = m_parts.timelineEditor.resolvedTimeline();
    if (resolved.placements().empty()) {
        return;
    }
    // The placeholder, or frames beyond the rate: the DAW's text is shown but not followed.
    const std::optional<SMPTETimecode> timecode = timecodeAt(resolved.frameRate());
    if (!timecode) {
        return;
    }
    playbackSyncController().handle(HUIPositionEvent{*timecode, hostTimeNanoseconds});
    updateVideoSurfaceState(*timecode);
}

// ---------------------------------------------------------------- the picture area

void DawInputService::updateVideoSurfaceState(
    const std::optional<SMPTETimecode>& proToolsTimecode) {
    if (m_parts.movieIntake.isInspectingMedia()) {
        publish(m_videoSurfaceState, VideoSurfaceState::loading(),
                &DawInputService::videoSurfaceStateChanged);
        return;
    }
    const TimelineEditorService& editor = m_parts.timelineEditor;
    const std::optional<SMPTETimecode> timecode =
        proToolsTimecode ? proToolsTimecode : timecodeAt(editor.resolvedTimeline().frameRate());
    publish(m_videoSurfaceState,
            m_surfaceStateEvaluator.evaluate(editor.resolvedTimeline(),
                                             static_cast<int64_t>(editor.timeline().items.size()),
                                             timecode),
            &DawInputService::videoSurfaceStateChanged);
}

void DawInputService::noteInspectionFlag(bool wasInspecting) {
    if (m_parts.movieIntake.isInspectingMedia()) {
        ++m_transientStateGeneration;
        publish(m_videoSurfaceState, VideoSurfaceState::loading(),
                &DawInputService::videoSurfaceStateChanged);
    } else if (wasInspecting) {
        updateVideoSurfaceState(std::nullopt);
    }
}

void DawInputService::showUnsupportedVideo(const std::optional<QString>& reason) {
    const uint64_t generation = ++m_transientStateGeneration;
    publish(m_videoSurfaceState, VideoSurfaceState::unsupported(reason),
            &DawInputService::videoSurfaceStateChanged);
    const QPointer<DawInputService> service(this);
    m_scheduler->schedule(unsupportedVideoDuration, [service, generation] {
        if (service && service->m_transientStateGeneration == generation) {
            service->updateVideoSurfaceState(std::nullopt);
        }
    });
}

// ---------------------------------------------------------------- free run

int64_t DawInputService::freeRunFrame(MediaTime time) const {
    const std::optional<double> frames =
        m_parts.timelineEditor.mediaInfo()->frameRate.fractionalFrames(time);
    // Beyond the 64-bit range the conversion would be undefined; no movie gets there.
    if (!frames || !std::isfinite(*frames) || std::fabs(*frames) >= 9.0e18) {
        return 0;
    }
    return static_cast<int64_t>(std::trunc(*frames));
}

void DawInputService::toggleFreeRun() {
    if (!m_parts.timelineEditor.mediaInfo()) {
        return;
    }
    const uint64_t generation = ++m_freeRunGeneration;
    const FrameRate timelineRate = m_parts.timelineEditor.resolvedTimeline().frameRate();
    // The visual playhead stands on the timeline, as the sync controller keeps it: the time of a
    // free run of the first placement is its start plus what the movie played since.
    const auto onTimeline = [timelineRate](const FreeRunPlacement& placement, MediaTime local) {
        const MediaTime time = MediaTime::add(timelineRate.timeOfFrame(placement.timelineFrame),
                                              MediaTime::subtract(local, placement.localTime));
        const std::optional<double> frames = timelineRate.fractionalFrames(time);
        const int64_t frame = frames && std::isfinite(*frames) && std::fabs(*frames) < 9.0e18
                                  ? static_cast<int64_t>(std::trunc(*frames))
                                  : placement.timelineFrame;
        return std::pair{frame, time};
    };
    if (!m_isFreeRunning) {
        m_freeRunPlacement.reset();
        // Until the DAW has given a position the picture stands on no place of the timeline, and
        // the active lane holds nothing: free run then plays the first placement from its start,
        // the picture the picture area already stands for. The roll begins once its first frame
        // is in, so that it is shown and the frames after it follow.
        const bool hasDawPosition = timecodeAt(timelineRate).has_value();
        const TimelineResolution first =
            hasDawPosition || m_parts.timelineEditor.resolvedTimeline().placements().empty()
                ? TimelineResolution::of(TimelineResolution::Kind::empty)
                : m_parts.timelineEditor.resolvedTimeline().resolve(
                      m_parts.timelineEditor.resolvedTimeline().firstStartFrame());
        const PictureSlot* slot = first.kind == TimelineResolution::Kind::item
                                      ? m_parts.timelineEditor.slotWithID(first.id)
                                      : nullptr;
        const PictureVersion* version = slot != nullptr ? slot->activeVersion() : nullptr;
        if (version != nullptr && version->mediaInfo) {
            const FreeRunPlacement placement{
                m_parts.timelineEditor.resolvedTimeline().firstStartFrame(), first.localTime};
            m_freeRunPlacement = placement;
            publish(m_isFreeRunning, true, &DawInputService::isFreeRunningChanged);
            const auto [startFrame, startTime] = onTimeline(placement, first.localTime);
            m_parts.visualTimeline.setSnapshot(
                VisualTimelineSnapshot::positioned(startFrame, startTime));
            m_parts.playerEngine.activate(first.id, version->mediaInfo->url);
            // The players belong to the engine, which outlives this service: the landing may
            // come after the service is gone.
            const QPointer<DawInputService> service(this);
            m_parts.playerEngine.seekForPlaybackAnchor(
                first.localTime, first.localFrame,
                [service, generation, placement, onTimeline](bool finished, double,
                                                             MediaTime landed) {
                    if (!finished || !service || generation != service->m_freeRunGeneration ||
                        !service->m_isFreeRunning) {
                        return;
                    }
                    const MediaTime anchor = landed.isValid() ? landed : placement.localTime;
                    const auto [frame, time] = onTimeline(placement, anchor);
                    const uint64_t uptime = service->m_now();
                    service->m_parts.visualTimeline.setSnapshot(
                        VisualTimelineSnapshot::playing(frame, time, uptime, 1.0));
                    service->m_parts.playerEngine.startPlayback(anchor, uptime);
                });
            m_log([&] { return QStringLiteral("free run started at ") + first.localTime.text(); });
            return;
        }
        const MediaTime current = m_parts.playerEngine.playerCurrentTime();
        const uint64_t uptime = m_now();
        publish(m_isFreeRunning, true, &DawInputService::isFreeRunningChanged);
        m_parts.visualTimeline.setSnapshot(
            VisualTimelineSnapshot::playing(freeRunFrame(current), current, uptime, 1.0));
        m_parts.playerEngine.startPlayback(current, uptime);
        m_log([&] { return QStringLiteral("free run started at ") + current.text(); });
        return;
    }
    publish(m_isFreeRunning, false, &DawInputService::isFreeRunningChanged);
    const MediaTime current = m_parts.playerEngine.playerCurrentTime();
    m_parts.playerEngine.pauseAndCancelPendingSeeks(QStringLiteral("free-run-stopped"));
    if (m_freeRunPlacement) {
        const auto [frame, time] = onTimeline(*m_freeRunPlacement, current);
        m_parts.visualTimeline.setSnapshot(VisualTimelineSnapshot::positioned(frame, time));
    } else {
        m_parts.visualTimeline.setSnapshot(
            VisualTimelineSnapshot::positioned(freeRunFrame(current), current));
    }
    m_freeRunPlacement.reset();
    m_log([&] { return QStringLiteral("free run stopped at ") + current.text(); });
}

// ---------------------------------------------------------------- sync configuration

void DawInputService::configurePlaybackSync() {
    std::optional<QString> error;
    if (const PictureSlot* focused = m_parts.timelineEditor.focusedSlot()) {
        const auto parsed = SMPTETimecode::parse(focused->startTimecode,
                                                 m_parts.timelineEditor.timeline().frameRate);
        if (!parsed) {
            error = parsed.error().errorDescription();
        }
    }
    publish(m_videoStartTCError, error, &DawInputService::videoStartTCErrorChanged);

    if (m_parts.timelineEditor.timeline().items.empty()) {
        playbackSyncController().disable(QStringLiteral("timeline empty"));
    } else {
        QHash<QUuid, QString> sources;
        for (const PictureSlot& slot : m_parts.timelineEditor.timeline().items) {
            const PictureVersion* active = slot.activeVersion();
            if (active && active->mediaInfo) {
                sources.insert(slot.id, active->mediaInfo->url);
            }
        }
        // Most changes leave the DAW's last display on the picture it already shows, or is
        // being sought to: another slot read or moved, a rename. Following then goes on as it
        // is; configuring afresh would seek that picture again at every change, dozens of times
        // while a long timeline's movies are read at start-up.
        PlaybackSyncController& sync = playbackSyncController();
        const std::optional<SMPTETimecode> display =
            timecodeAt(m_parts.timelineEditor.resolvedTimeline().frameRate());
        const std::optional<HUIPositionEvent>& latest = sync.latestEvent();
        const bool kept =
            display && latest && latest->timecode == *display &&
            sync.adoptKeepingPosition(m_parts.timelineEditor.resolvedTimeline(), sources);
        if (!kept) {
            sync.configure(m_parts.timelineEditor.resolvedTimeline(), sources);
            // Configuring forgets the DAW's position; handing it back at once puts the picture
            // where the DAW stands under the new timeline without waiting for the next message.
            handleCurrentTimecode(m_now());
        }
    }
    updateVideoSurfaceState(std::nullopt);
}

void DawInputService::setVideoStartTC(const QString& text) {
    setVideoStartTCText(SMPTETimecode::maskedInput(text));
    if (const auto focused = m_parts.timelineEditor.focusedSlotID()) {
        m_parts.timelineEditor.setStartTimecode(m_videoStartTCText, *focused);
    } else {
        configurePlaybackSync();
    }
}

bool DawInputService::canSetVideoStartToCurrentTC() const {
    return !m_parts.timelineEditor.timeline().items.empty() &&
           timecodeAt(m_parts.timelineEditor.timeline().frameRate).has_value();
}

void DawInputService::setVideoStartToCurrentTC() {
    if (m_parts.timelineEditor.timeline().items.empty()) {
        return;
    }
    const auto parsed = timecodeAt(m_parts.timelineEditor.timeline().frameRate);
    if (!parsed) {
        return;
    }
    setVideoStartTC(parsed->description());
}

void DawInputService::setVideoStartTCText(const QString& text) {
    publish(m_videoStartTCText, text, &DawInputService::videoStartTCTextChanged);
}
