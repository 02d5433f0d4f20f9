#pragma once

#include "Diagnostics/CompareSwitchWatch.h"
#include "Diagnostics/DiagnosticsLogger.h"
#include "Diagnostics/OrsanDebugCommand.h"
#include "Media/MediaInfo.h"
#include "Midi/HUITimeDisplayDecoder.h"
#include "Midi/MIDIByteStreamParser.h"
#include "Model/AppSettingsStore.h"
#include "Model/DefaultWindowSize.h"
#include "Model/MIDILogEntry.h"
#include "Navigator/PictureNavigatorSnap.h"
#include "Platform/AppLanguage.h"
#include "Platform/HostClock.h"
#include "Platform/OneShotScheduler.h"
#include "Platform/UserDefaults.h"
#include "Platform/VirtualMidiPort.h"
#include "Playback/HUIConnectionMonitor.h"
#include "Playback/HUIConnectionState.h"
#include "Playback/PictureAdjustments.h"
#include "Playback/PictureOffAnimationStyle.h"
#include "Playback/VideoAudioSettings.h"
#include "Playback/VideoPlayerEngine.h"
#include "Playback/VideoSurfaceState.h"
#include "Playback/VideoSurfaceStateEvaluator.h"
#include "Project/RecentProjects.h"
#include "Project/UnsavedChangesAnswer.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/ResolvedTimeline.h"
#include "Timeline/VideoTimeline.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class MotionPreference;
class PanelsAndAlerts;
class PictureTransitionController;
class PlaybackSyncController;
class QTimer;
class VirtualMIDIDevice;
class VisualTimelinePositionProvider;

// The one central object of the application: it owns every engine and controller for the
// life of the process, hears the DAW through the virtual MIDI device, runs the 50 ms signal
// tick and publishes the state the views show. Published values have a getter and a
// <name>Changed signal that is emitted only when the value changes, so a stream of equal
// values repaints nothing.
//
// Made once over the user defaults it keeps its settings in and the standard store (the
// diagnostics logger's switches and the launch switches; the same store in the
// application). Making it reads settings and starts nothing; start() brings it to life.
//
// Main thread only. MIDI packets reach it from the MIDI receive thread as one queued call
// each, dropped once the model is gone.
class AppModel : public QObject {
    Q_OBJECT
public:
    struct Options {
        VirtualMidiPort::Opener openMidiPort = VirtualMidiPort::systemOpener();
        // The player engine's players; none gives FFmpeg players.
        VideoPlayerEngine::PlayerFactory makePlayer;
        // The host clock of MIDI packet times, the tick, free run and the players.
        HostClock::NowFunction now = HostClock::system();
        // Delayed actions (the picture-off sequence, the free-run launch switch); none gives
        // Qt timers.
        std::shared_ptr<OneShotScheduler> scheduler;
        // Empty: DiagnosticsLogger::defaultLogFilePath().
        QString diagnosticsLogFilePath;
        DiagnosticsLogger::SystemLog systemLog = DiagnosticsLogger::syslogWriter();
    };

    static inline const QString midiDeviceName = QStringLiteral("Orsan");
    static constexpr std::chrono::milliseconds signalTickInterval{50};
    static constexpr std::chrono::seconds freeRunLaunchDelay{12};
    static constexpr std::size_t maximumLogEntries = 250;
    // What the timecode shows before the DAW's first complete time display.
    static inline const QString timecodePlaceholder = QStringLiteral("--:--:--:--");
    static inline const QString defaultVideoStartTimecode = QStringLiteral("01:00:00:00");

    // panels and motion must outlive the model.
    AppModel(UserDefaults& defaults, UserDefaults& standardDefaults, PanelsAndAlerts& panels,
             MotionPreference& motion, Options options, QObject* parent = nullptr);
    // With the system's MIDI, FFmpeg players, the real clock and Qt timers.
    AppModel(UserDefaults& defaults, UserDefaults& standardDefaults, PanelsAndAlerts& panels,
             MotionPreference& motion, QObject* parent = nullptr);
    // Closes the MIDI device first, so that no packet arrives while the rest goes away.
    ~AppModel() override;

    // --- published state ---
    // The DAW's timecode "HH:MM:SS:FF" as last decoded; never cleared.
    const QString& timecode() const { return m_timecode; }
    // A MIDI packet arrived within the last 2 s.
    bool isConnected() const { return m_isConnected; }
    // A complete time display arrived since the last 2 s of silence.
    bool hasReceivedHUITimeDisplay() const { return m_hasReceivedHUITimeDisplay; }
    HUIConnectionState huiConnectionState() const { return m_huiConnectionState; }
    // The message of the main window's error alert; none: no alert.
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // The picture information of the focused slot's active version.
    const std::optional<MediaInfo>& mediaInfo() const { return m_mediaInfo; }
    // At least one media inspection is pending.
    bool isInspectingMedia() const { return m_isInspectingMedia; }
    const VideoTimeline& timeline() const { return m_timeline; }
    const ResolvedTimeline& resolvedTimeline() const { return m_resolvedTimeline; }
    // Mirrors "DebugLoggingEnabled".
    bool debugLoggingEnabled() const { return m_debugLoggingEnabled; }
    // The active movie plays at normal speed without the DAW.
    bool isFreeRunning() const { return m_isFreeRunning; }
    // The sync controller's status text and last measured drift in frames.
    const QString& syncStateText() const { return m_syncStateText; }
    std::optional<double> syncDriftFrames() const { return m_syncDriftFrames; }
    const VideoSurfaceState& videoSurfaceState() const { return m_videoSurfaceState; }
    bool alwaysOnTop() const { return m_alwaysOnTop; }
    DefaultWindowSize defaultWindowSize() const { return m_defaultWindowSize; }
    PictureOffAnimationStyle pictureOffAnimationStyle() const { return m_pictureOffAnimationStyle; }
    // The desktop asks for reduced motion; followed from start() on.
    bool prefersReducedMotion() const { return m_prefersReducedMotion; }
    const PictureAdjustments& pictureAdjustments() const { return m_pictureAdjustments; }
    PictureNavigatorSnap pictureNavigatorSnap() const { return m_pictureNavigatorSnap; }
    const VideoAudioSettings& videoAudioSettings() const { return m_videoAudioSettings; }
    // The start timecode shown in the control bar's field.
    const QString& videoStartTCText() const { return m_videoStartTCText; }
    const RecentProjects& recentProjects() const { return m_recentProjects; }
    const std::optional<QString>& startupOverlayPresetName() const {
        return m_startupOverlayPresetName;
    }

    // The last raw MIDI packets, oldest first, at most maximumLogEntries.
    const std::deque<MIDILogEntry>& logEntries() const { return m_logEntries; }

    // --- owned components ---
    VideoPlayerEngine& playerEngine() const { return *m_playerEngine; }
    VisualTimelinePositionProvider& visualTimelineProvider() const {
        return *m_visualTimelineProvider;
    }
    PictureTransitionController& pictureTransition() const { return *m_pictureTransition; }
    const AppSettingsStore& settingsStore() const { return m_settingsStore; }
    DiagnosticsLogger& diagnostics() const { return *m_diagnostics; }
    CompareSwitchWatch& compareSwitchWatch() { return m_compareSwitchWatch; }
    const HUIConnectionMonitor& connectionMonitor() const { return m_connectionMonitor; }
    // Made on first use, then kept.
    PlaybackSyncController& playbackSyncController();
    // None before start-up and when the device could not be made.
    const VirtualMIDIDevice* midiDevice() const { return m_midiDevice.get(); }
    // The repeating 50 ms tick; none before start-up.
    const QTimer* signalTimer() const { return m_signalTimer; }
    bool hasStarted() const { return m_hasStarted; }

    // Asks the user whether unsaved changes are to be saved first.
    UnsavedChangesAnswer unsavedChangesPrompt(AppLanguage language);

    // --- operations ---
    // Once: routes the components' diagnostics to the log, follows the reduce-motion wish,
    // makes the MIDI device (a failure goes to errorMessage and start-up goes on), starts
    // the signal tick and applies the launch switches "OrsanPictureOffOnLaunch" and
    // "OrsanFreeRunOnLaunch" of the standard store. Later calls do nothing.
    void start();
    // Starts free-run playback of the active movie when it is off, stops it when it is on;
    // nothing without picture information.
    void toggleFreeRun();
    // The work of one tick: the connection state with the later of two clock readings, the
    // sync controller's stop detection with the earlier.
    void signalTimerTick();
    // One MIDI packet from the DAW with its host time.
    void accept(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds);
    // Copies the connection monitor into the published state.
    void publishConnectionState();
    // Hands the published timecode to the sync controller as a position event; nothing
    // while no picture is placed or the text does not parse at the timeline's rate.
    void handleCurrentTimecode(uint64_t hostTimeNanoseconds);
    // Evaluates what the picture area shows; without a timecode, the published one parsed.
    void updateVideoSurfaceState(const std::optional<SMPTETimecode>& proToolsTimecode);

signals:
    void timecodeChanged(const QString& timecode);
    void isConnectedChanged(bool connected);
    void hasReceivedHUITimeDisplayChanged(bool received);
    void huiConnectionStateChanged(HUIConnectionState state);
    void errorMessageChanged(const std::optional<QString>& message);
    void mediaInfoChanged(const std::optional<MediaInfo>& info);
    void isFreeRunningChanged(bool freeRunning);
    void syncStateTextChanged(const QString& text);
    void syncDriftFramesChanged(std::optional<double> drift);
    void videoSurfaceStateChanged(const VideoSurfaceState& state);
    void prefersReducedMotionChanged(bool prefersReducedMotion);

private:
    friend struct AppModelTestAccess;

    template <typename T, typename Signal>
    void publish(T& field, const T& value, Signal signal) {
        if (field == value) {
            return;
        }
        field = value;
        emit(this->*signal)(field);
    }
    // Lines are only built while the logger would write them.
    template <typename BuildLine>
    void log(BuildLine&& buildLine) {
        if (m_diagnostics->isEnabled() && m_diagnostics->isVerbose()) {
            m_diagnostics->log(buildLine());
        }
    }
    // Passes a component's lines to the diagnostics log.
    std::function<void(const QString& line)> logSink();

    void createMidiDevice();
    void perform(OrsanDebugCommand command);
    void setMediaInfo(const std::optional<MediaInfo>& info);
    // The frame of a player time at the picture's rate, truncated toward zero; 0 when it
    // cannot be computed.
    int64_t freeRunFrame(MediaTime time) const;

    UserDefaults& m_defaults;
    UserDefaults& m_standardDefaults;
    PanelsAndAlerts& m_panels;
    MotionPreference& m_motion;
    VirtualMidiPort::Opener m_openMidiPort;
    HostClock::NowFunction m_now;
    std::shared_ptr<OneShotScheduler> m_scheduler;

    // Published state, in the order of the views' needs.
    QString m_timecode = timecodePlaceholder;
    bool m_isConnected = false;
    bool m_hasReceivedHUITimeDisplay = false;
    HUIConnectionState m_huiConnectionState = HUIConnectionState::disconnected;
    std::deque<MIDILogEntry> m_logEntries;
    std::optional<QString> m_errorMessage;
    std::optional<MediaInfo> m_mediaInfo;
    bool m_isInspectingMedia = false;
    VideoTimeline m_timeline;
    ResolvedTimeline m_resolvedTimeline = ResolvedTimeline::empty();
    bool m_debugLoggingEnabled = false;
    bool m_isFreeRunning = false;
    QString m_syncStateText = QStringLiteral("Stopped");
    std::optional<double> m_syncDriftFrames;
    VideoSurfaceState m_videoSurfaceState = VideoSurfaceState::noVideo();
    bool m_alwaysOnTop = false;
    DefaultWindowSize m_defaultWindowSize = DefaultWindowSizes::fallback;
    PictureOffAnimationStyle m_pictureOffAnimationStyle = PictureOffAnimationStyle::crt;
    bool m_prefersReducedMotion = false;
    PictureAdjustments m_pictureAdjustments;
    PictureNavigatorSnap m_pictureNavigatorSnap = PictureNavigatorSnaps::fallback;
    VideoAudioSettings m_videoAudioSettings;
    QString m_videoStartTCText;
    RecentProjects m_recentProjects;
    std::optional<QString> m_startupOverlayPresetName;

    // Owned components. The logger is declared first so that it outlives every component
    // that logs into it; the sync controller refers to the engine and the clock, so it is
    // declared after them and goes first.
    AppSettingsStore m_settingsStore;
    std::unique_ptr<DiagnosticsLogger> m_diagnostics;
    std::unique_ptr<VideoPlayerEngine> m_playerEngine;
    std::unique_ptr<VisualTimelinePositionProvider> m_visualTimelineProvider;
    std::unique_ptr<PictureTransitionController> m_pictureTransition;
    std::unique_ptr<PlaybackSyncController> m_playbackSyncController;
    VideoSurfaceStateEvaluator m_surfaceStateEvaluator;
    HUITimeDisplayDecoder m_decoder;
    MIDIByteStreamParser m_displayParser;
    HUIConnectionMonitor m_connectionMonitor;
    CompareSwitchWatch m_compareSwitchWatch;
    std::unique_ptr<VirtualMIDIDevice> m_midiDevice;
    QTimer* m_signalTimer = nullptr;
    bool m_hasStarted = false;
};
