#include "Model/DawInputService.h"

#include "Diagnostics/LogLine.h"
#include "Model/PlaybackService.h"
#include "Model/TimelineEditorService.h"
#include "Platform/UserDefaults.h"
#include "Playback/PlaybackSyncController.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QUuid>

#include <algorithm>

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

void DawInputService::setHasMidiPorts(bool hasPorts) {
    publish(m_hasMidiPorts, hasPorts, &DawInputService::hasMidiPortsChanged);
}

void DawInputService::showSyncStatus(const QString& status, std::optional<double> driftFrames) {
    publish(m_syncStateText, status, &DawInputService::syncStateTextChanged);
    publish(m_syncDriftFrames, driftFrames, &DawInputService::syncDriftFramesChanged);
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
    m_parts.playback.syncController().tick(earlierNanoseconds);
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
    m_parts.playback.syncController().handle(HUIPositionEvent{*timecode, hostTimeNanoseconds});
    updateVideoSurfaceState(*timecode);
}

// ---------------------------------------------------------------- the picture area

void DawInputService::updateVideoSurfaceState(
    const std::optional<SMPTETimecode>& proToolsTimecode) {
    if (m_isInspectingMedia) {
        m_videoSurface.publish(VideoSurfaceState::loading());
        return;
    }
    const TimelineEditorService& editor = m_parts.timelineEditor;
    const std::optional<SMPTETimecode> timecode =
        proToolsTimecode ? proToolsTimecode : timecodeAt(editor.resolvedTimeline().frameRate());
    m_videoSurface.publish(m_surfaceStateEvaluator.evaluate(
        editor.resolvedTimeline(), static_cast<int64_t>(editor.timeline().items.size()), timecode));
}

void DawInputService::noteInspectionFlag(bool isInspecting, bool wasInspecting) {
    m_isInspectingMedia = isInspecting;
    if (m_isInspectingMedia) {
        ++m_transientStateGeneration;
        m_videoSurface.publish(VideoSurfaceState::loading());
    } else if (wasInspecting) {
        updateVideoSurfaceState(std::nullopt);
    }
}

void DawInputService::showUnsupportedVideo(const std::optional<QString>& reason) {
    const uint64_t generation = ++m_transientStateGeneration;
    m_videoSurface.publish(VideoSurfaceState::unsupported(reason));
    const QPointer<DawInputService> service(this);
    m_scheduler->schedule(unsupportedVideoDuration, [service, generation] {
        if (service && service->m_transientStateGeneration == generation) {
            service->updateVideoSurfaceState(std::nullopt);
        }
    });
}

// ---------------------------------------------------------------- free run

void DawInputService::toggleFreeRun() {
    const std::optional<MediaInfo>& picture = m_parts.timelineEditor.mediaInfo();
    if (!picture) {
        return;
    }
    const ResolvedTimeline& resolved = m_parts.timelineEditor.resolvedTimeline();
    if (m_isFreeRunning) {
        publish(m_isFreeRunning, false, &DawInputService::isFreeRunningChanged);
        m_parts.playback.stopFreeRun(picture->frameRate, resolved.frameRate());
        return;
    }
    PlaybackService::FreeRunStart start{picture->frameRate, resolved.frameRate(), std::nullopt};
    // Until the DAW has given a position the picture stands on no place of the timeline, and
    // the active lane holds nothing: free run then plays the first placement from its start,
    // the picture the picture area already stands for.
    if (!timecodeAt(resolved.frameRate()) && !resolved.placements().empty()) {
        const TimelineResolution first = resolved.resolve(resolved.firstStartFrame());
        const PictureSlot* slot = first.kind == TimelineResolution::Kind::item
                                      ? m_parts.timelineEditor.slotWithID(first.id)
                                      : nullptr;
        const PictureVersion* version = slot != nullptr ? slot->activeVersion() : nullptr;
        if (version != nullptr && version->mediaInfo) {
            start.firstPlacement = PlaybackService::FreeRunStart::Placement{
                first.id,        version->mediaInfo->url, resolved.firstStartFrame(),
                first.localTime, first.localFrame,        version->mediaInfo->frameRate};
        }
    }
    publish(m_isFreeRunning, true, &DawInputService::isFreeRunningChanged);
    m_parts.playback.startFreeRun(start);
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
        m_parts.playback.syncController().disable(QStringLiteral("timeline empty"));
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
        PlaybackSyncController& sync = m_parts.playback.syncController();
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
