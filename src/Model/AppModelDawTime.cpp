#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Model/ImportPlannerWindowService.h"
#include "Playback/PlaybackSyncController.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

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

// ---------------------------------------------------------------- DAW time

void AppModel::accept(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds) {
    recordPacket(bytes, hostTimeNanoseconds);
    m_displayParser.ingestEach(bytes, [&](std::span<const uint8_t> message) {
        if (const std::optional<QString> text = m_decoder.ingest(message)) {
            takeTimeDisplay(*text, hostTimeNanoseconds);
        }
    });
}

void AppModel::acceptAfterDroppedInput(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds,
                                       const HUITimeDisplayDecoder::Snapshot& display) {
    recordPacket(bytes, hostTimeNanoseconds);
    // A message begun in a dropped packet cannot be finished here. This packet's own messages
    // are read only so that one it leaves open is finished by the next packet; the digits it
    // brings are in the display already.
    m_displayParser = MIDIByteStreamParser();
    m_displayParser.ingestEach(bytes, [](std::span<const uint8_t>) {});
    m_decoder.restore(display.digits);
    const std::optional<QString> text = m_decoder.text();
    log([&] {
        return LogLine("HUI time displays dropped")
            .field("display", text.value_or(QStringLiteral("unknown")));
    });
    if (display.completedTimeDisplay && text) {
        takeTimeDisplay(*text, hostTimeNanoseconds);
    }
}

void AppModel::recordPacket(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds) {
    m_connectionMonitor.recordPacket(hostTimeNanoseconds);
    publishConnectionState();

    m_logEntries.push_back(MIDILogEntry{QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                        QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size()))});
    while (m_logEntries.size() > maximumLogEntries) {
        m_logEntries.pop_front();
    }
    log([&] { return rawBytesLine(bytes); });
}

void AppModel::takeTimeDisplay(const QString& text, uint64_t hostTimeNanoseconds) {
    publish(m_timecode, text, &AppModel::timecodeChanged);
    m_connectionMonitor.recordTimeDisplay(hostTimeNanoseconds);
    publish(m_isConnected, true, &AppModel::isConnectedChanged);
    publish(m_huiConnectionState, HUIConnectionState::connected,
            &AppModel::huiConnectionStateChanged);
    publish(m_hasReceivedHUITimeDisplay, true, &AppModel::hasReceivedHUITimeDisplayChanged);
    handleCurrentTimecode(hostTimeNanoseconds);
    // The open plan follows the DAW only through its own timecode input, which re-places
    // just when that moves a start, so a failed apply stays in view while the DAW rolls.
    if (m_importPlanner->importPlannerWindow() != nullptr) {
        if (ImportPlanModel* plan = m_importPlanner->importPlannerWindow()->plan()) {
            plan->receiveIncomingTimecode(m_importPlanner->incomingTimecodeForPlanner());
        }
    }
}

void AppModel::publishConnectionState() {
    publish(m_isConnected, m_connectionMonitor.hasLiveHeartbeat, &AppModel::isConnectedChanged);
    publish(m_huiConnectionState, m_connectionMonitor.state, &AppModel::huiConnectionStateChanged);
    publish(m_hasReceivedHUITimeDisplay, m_connectionMonitor.hasReceivedTimeDisplay,
            &AppModel::hasReceivedHUITimeDisplayChanged);
}

void AppModel::handleCurrentTimecode(uint64_t hostTimeNanoseconds) {
    if (m_timelineEditor->resolvedTimeline().placements().empty()) {
        return;
    }
    // The placeholder, or frames beyond the rate: the DAW's text is shown but not followed.
    const auto timecode =
        SMPTETimecode::parse(m_timecode, m_timelineEditor->resolvedTimeline().frameRate());
    if (!timecode) {
        return;
    }
    playbackSyncController().handle(HUIPositionEvent{*timecode, hostTimeNanoseconds});
    updateVideoSurfaceState(*timecode);
}

void AppModel::updateVideoSurfaceState(const std::optional<SMPTETimecode>& proToolsTimecode) {
    if (m_movieIntake->isInspectingMedia()) {
        publish(m_videoSurfaceState, VideoSurfaceState::loading(),
                &AppModel::videoSurfaceStateChanged);
        return;
    }
    std::optional<SMPTETimecode> timecode = proToolsTimecode;
    if (!timecode) {
        if (const auto parsed = SMPTETimecode::parse(
                m_timecode, m_timelineEditor->resolvedTimeline().frameRate())) {
            timecode = *parsed;
        }
    }
    publish(m_videoSurfaceState,
            m_surfaceStateEvaluator.evaluate(
                m_timelineEditor->resolvedTimeline(),
                static_cast<int64_t>(m_timelineEditor->timeline().items.size()), timecode),
            &AppModel::videoSurfaceStateChanged);
}

// ---------------------------------------------------------------- free run

int64_t AppModel::freeRunFrame(MediaTime time) const {
    const std::optional<double> frames =
        m_timelineEditor->mediaInfo()->frameRate.fractionalFrames(time);
    // Beyond the 64-bit range the conversion would be undefined; no movie gets there.
    if (!frames || !std::isfinite(*frames) || std::fabs(*frames) >= 9.0e18) {
        return 0;
    }
    return static_cast<int64_t>(std::trunc(*frames));
}

void AppModel::toggleFreeRun() {
    if (!m_timelineEditor->mediaInfo()) {
        return;
    }
    const uint64_t generation = ++m_freeRunGeneration;
    const FrameRate timelineRate = m_timelineEditor->resolvedTimeline().frameRate();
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
        const bool hasDawPosition = SMPTETimecode::parse(m_timecode, timelineRate).has_value();
        const TimelineResolution first =
            hasDawPosition || m_timelineEditor->resolvedTimeline().placements().empty()
                ? TimelineResolution::of(TimelineResolution::Kind::empty)
                : m_timelineEditor->resolvedTimeline().resolve(
                      m_timelineEditor->resolvedTimeline().firstStartFrame());
        const PictureSlot* slot = first.kind == TimelineResolution::Kind::item
                                      ? m_timelineEditor->slotWithID(first.id)
                                      : nullptr;
        const PictureVersion* version = slot != nullptr ? slot->activeVersion() : nullptr;
        if (version != nullptr && version->mediaInfo) {
            const FreeRunPlacement placement{m_timelineEditor->resolvedTimeline().firstStartFrame(),
                                             first.localTime};
            m_freeRunPlacement = placement;
            publish(m_isFreeRunning, true, &AppModel::isFreeRunningChanged);
            const auto [startFrame, startTime] = onTimeline(placement, first.localTime);
            m_visualTimelineProvider->setSnapshot(
                VisualTimelineSnapshot::positioned(startFrame, startTime));
            m_playerEngine->activate(first.id, version->mediaInfo->url);
            m_playerEngine->seekForPlaybackAnchor(
                first.localTime, first.localFrame,
                [this, generation, placement, onTimeline](bool finished, double, MediaTime landed) {
                    if (!finished || generation != m_freeRunGeneration || !m_isFreeRunning) {
                        return;
                    }
                    const MediaTime anchor = landed.isValid() ? landed : placement.localTime;
                    const auto [frame, time] = onTimeline(placement, anchor);
                    const uint64_t uptime = m_now();
                    m_visualTimelineProvider->setSnapshot(
                        VisualTimelineSnapshot::playing(frame, time, uptime, 1.0));
                    m_playerEngine->startPlayback(anchor, uptime);
                });
            log([&] { return QStringLiteral("free run started at ") + first.localTime.text(); });
            return;
        }
        const MediaTime current = m_playerEngine->playerCurrentTime();
        const uint64_t uptime = m_now();
        publish(m_isFreeRunning, true, &AppModel::isFreeRunningChanged);
        m_visualTimelineProvider->setSnapshot(
            VisualTimelineSnapshot::playing(freeRunFrame(current), current, uptime, 1.0));
        m_playerEngine->startPlayback(current, uptime);
        log([&] { return QStringLiteral("free run started at ") + current.text(); });
        return;
    }
    publish(m_isFreeRunning, false, &AppModel::isFreeRunningChanged);
    const MediaTime current = m_playerEngine->playerCurrentTime();
    m_playerEngine->pauseAndCancelPendingSeeks(QStringLiteral("free-run-stopped"));
    if (m_freeRunPlacement) {
        const auto [frame, time] = onTimeline(*m_freeRunPlacement, current);
        m_visualTimelineProvider->setSnapshot(VisualTimelineSnapshot::positioned(frame, time));
    } else {
        m_visualTimelineProvider->setSnapshot(
            VisualTimelineSnapshot::positioned(freeRunFrame(current), current));
    }
    m_freeRunPlacement.reset();
    log([&] { return QStringLiteral("free run stopped at ") + current.text(); });
}
