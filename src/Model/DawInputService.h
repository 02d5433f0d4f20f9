#pragma once

#include "Midi/HUITimeDisplay.h"
#include "Midi/HUITimeDisplayDecoder.h"
#include "Model/MIDILogEntry.h"
#include "Model/ModelLog.h"
#include "Model/PublishedValue.h"
#include "Model/PublishedVideoSurfaceState.h"
#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Platform/OneShotScheduler.h"
#include "Playback/HUIConnectionMonitor.h"
#include "Playback/HUIConnectionState.h"
#include "Playback/VideoSurfaceState.h"
#include "Playback/VideoSurfaceStateEvaluator.h"
#include "Timecode/SMPTETimecode.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class PlaybackService;
class TimelineEditorService;
class UserDefaults;

// The DAW's input: the packets the virtual MIDI device hands over, each with the time displays
// the receive thread read from it, become the DAW's position and the connection's state; the
// position drives the playback sync controller and what the picture area shows. Also free run
// (the active movie playing without the DAW), the start-timecode field and the sync
// configuration that places the timeline under the DAW's time. Published values have a getter
// and a <name>Changed signal, emitted only when the value changes.
//
// Main thread only.
class DawInputService : public QObject {
    Q_OBJECT
public:
    // What the DAW's time drives; each outlives the service.
    struct Parts {
        UserDefaults& defaults;
        PlaybackService& playback;
        TimelineEditorService& timelineEditor;
    };

    static constexpr std::size_t maximumLogEntries = 250;
    // What the timecode shows before the DAW's first complete time display.
    static inline const QString timecodePlaceholder = QStringLiteral("--:--:--:--");
    static inline const QString defaultVideoStartTimecode = QStringLiteral("01:00:00:00");
    // How long an unsupported-picture notice stays up.
    static constexpr std::chrono::milliseconds unsupportedVideoDuration{3000};

    DawInputService(Parts parts, std::shared_ptr<OneShotScheduler> scheduler,
                    HostClock::NowFunction now, ModelLog log, QObject* parent = nullptr);
    ~DawInputService() override;

    // --- published state ---
    // The DAW's last whole time display; none before the first.
    const std::optional<HUITimeDisplay>& timeDisplay() const { return m_timeDisplay; }
    // The DAW's timecode "HH:MM:SS:FF" as last decoded (letters of hexadecimal digits as sent),
    // or the placeholder; never cleared.
    QString timecode() const;
    // The last display as a timecode at that rate; none before the first display and where its
    // digits are no timecode at the rate (the DAW's text is then shown but not followed).
    std::optional<SMPTETimecode> timecodeAt(const FrameRate& rate) const;
    // A MIDI packet arrived within the last 2 s.
    bool isConnected() const { return m_isConnected; }
    // The virtual MIDI ports exist: false once they could not be made (no MIDI system), for the
    // life of the program, and no DAW can connect.
    bool hasMidiPorts() const { return m_hasMidiPorts; }
    void setHasMidiPorts(bool hasPorts);
    // A complete time display arrived since the last 2 s of silence.
    bool hasReceivedHUITimeDisplay() const { return m_hasReceivedHUITimeDisplay; }
    HUIConnectionState huiConnectionState() const { return m_huiConnectionState; }
    // Why the focused slot's start timecode does not parse (English); none when it does or
    // there is no focused slot.
    const std::optional<QString>& videoStartTCError() const { return m_videoStartTCError; }
    // The active movie plays at normal speed without the DAW.
    bool isFreeRunning() const { return m_isFreeRunning; }
    // The sync controller's status text and last measured drift in frames.
    const QString& syncStateText() const { return m_syncStateText; }
    std::optional<double> syncDriftFrames() const { return m_syncDriftFrames; }
    const VideoSurfaceState& videoSurfaceState() const { return m_videoSurface.state(); }
    // The same state as a value of its own, with its changed signal, for the picture area's
    // layer and whoever follows the state.
    const PublishedVideoSurfaceState& videoSurface() const { return m_videoSurface; }
    // The start timecode shown in the control bar's field.
    const QString& videoStartTCText() const { return m_videoStartTCText; }
    // The last raw MIDI packets, oldest first, at most maximumLogEntries; kept only while the
    // diagnostics log is on ("DebugLoggingEnabled").
    const std::deque<MIDILogEntry>& logEntries() const { return m_logEntries; }
    const HUIConnectionMonitor& connectionMonitor() const { return m_connectionMonitor; }
    // The sync controller's status, as its playback reports it.
    void showSyncStatus(const QString& status, std::optional<double> driftFrames);

    // --- the DAW's packets ---
    // One MIDI packet with its host time and the time displays it completed.
    void accept(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds,
                const HUITimeDisplayDecoder::Snapshot& display);
    // A packet that follows packets dropped on the way from the receive thread: `display` holds
    // the digits the receive thread read from every packet. They are followed where the DAW
    // completed a display in this packet, or where they are whole and differ from the display the
    // picture follows (the DAW located among the dropped packets and parked).
    void acceptAfterDroppedInput(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds,
                                 const HUITimeDisplayDecoder::Snapshot& display);
    // The DAW's part of the 50 ms tick: the connection state with the later of two clock
    // readings, the sync controller's stop detection with the earlier.
    void tick(uint64_t earlierNanoseconds, uint64_t laterNanoseconds);
    // Copies the connection monitor into the published state.
    void publishConnectionState();
    // Hands the DAW's last display to the sync controller as a position event; nothing while no
    // picture is placed or the display is no timecode at the timeline's rate.
    void handleCurrentTimecode(uint64_t hostTimeNanoseconds);

    // --- free run ---
    // Starts free-run playback of the active movie when it is off, stops it when it is on;
    // nothing without picture information.
    void toggleFreeRun();

    // --- the picture area ---
    // Evaluates what the picture area shows; without a timecode, the DAW's last one.
    void updateVideoSurfaceState(const std::optional<SMPTETimecode>& proToolsTimecode);
    // The picture area shows the reason for 3 s, unless something newer is shown meanwhile.
    void showUnsupportedVideo(const std::optional<QString>& reason);
    // The picture area follows the movie intake's inspection flag, which was `wasInspecting`
    // and now is `isInspecting`.
    void noteInspectionFlag(bool isInspecting, bool wasInspecting);

    // --- sync configuration and the start-timecode field ---
    // Validates the focused slot's start, then hands the resolved timeline and its movies to
    // the sync controller and re-positions the picture at the DAW's last timecode.
    void configurePlaybackSync();
    // The field's text as typed: masked, stored in the focused slot.
    void setVideoStartTC(const QString& text);
    bool canSetVideoStartToCurrentTC() const;
    void setVideoStartToCurrentTC();
    // The field's text as a project or the focused slot gives it.
    void setVideoStartTCText(const QString& text);

signals:
    void timecodeChanged();
    // After each whole time display was taken and followed.
    void timeDisplayTaken(const HUITimeDisplay& display);
    void isConnectedChanged(bool connected);
    void hasReceivedHUITimeDisplayChanged(bool received);
    void huiConnectionStateChanged(HUIConnectionState state);
    void videoStartTCTextChanged(const QString& text);
    void videoStartTCErrorChanged(const std::optional<QString>& error);
    void isFreeRunningChanged(bool freeRunning);
    void hasMidiPortsChanged(bool hasPorts);
    void syncStateTextChanged(const QString& text);
    void syncDriftFramesChanged(std::optional<double> drift);

private:
    template <typename T, typename Signal>
    void publish(T& field, const T& value, Signal signal) {
        PublishedValue::set(*this, field, value, signal);
    }
    // What every packet does before its displays are taken: the connection's heartbeat and the
    // raw log.
    void recordPacket(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds);
    // A whole time display the DAW sent: published and followed.
    void takeTimeDisplay(const HUITimeDisplay& display);

    Parts m_parts;
    std::shared_ptr<OneShotScheduler> m_scheduler;
    HostClock::NowFunction m_now;
    ModelLog m_log;

    std::optional<HUITimeDisplay> m_timeDisplay;
    bool m_isConnected = false;
    bool m_hasReceivedHUITimeDisplay = false;
    HUIConnectionState m_huiConnectionState = HUIConnectionState::disconnected;
    std::deque<MIDILogEntry> m_logEntries;
    std::optional<QString> m_videoStartTCError;
    bool m_isFreeRunning = false;
    bool m_hasMidiPorts = true;
    // Movies are being read and no picture is known yet: the picture area shows loading.
    bool m_isInspectingMedia = false;
    QString m_syncStateText = QStringLiteral("Stopped");
    std::optional<double> m_syncDriftFrames;
    PublishedVideoSurfaceState m_videoSurface;
    QString m_videoStartTCText;
    HUIConnectionMonitor m_connectionMonitor;
    VideoSurfaceStateEvaluator m_surfaceStateEvaluator;
    // A delayed reset acts only while no newer state was shown.
    uint64_t m_transientStateGeneration = 0;
};
