#pragma once

#include "Diagnostics/DiagnosticsLogger.h"
#include "Diagnostics/OrsanDebugCommand.h"
#include "Help/HelpWindowController.h"
#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppSettingsStore.h"
#include "Model/DawInputService.h"
#include "Model/ImportPlannerBridge.h"
#include "Model/LiveProjectWork.h"
#include "Model/MainWindowService.h"
#include "Model/ModelLog.h"
#include "Model/MovieIntakeService.h"
#include "Model/OpenProjectState.h"
#include "Model/PlaybackService.h"
#include "Model/ProjectDocumentService.h"
#include "Model/SettingsService.h"
#include "Model/TimelineEditorService.h"
#include "Overlay/ImageWatermarkController.h"
#include "Overlay/OverlayPresetStore.h"
#include "Overlay/TextWatermarkController.h"
#include "Overlay/TimecodeOverlayController.h"
#include "Platform/AppLanguage.h"
#include "Platform/FileBookmark.h"
#include "Platform/HostClock.h"
#include "Platform/OneShotScheduler.h"
#include "Platform/UserDefaults.h"
#include "Platform/VirtualMidiPort.h"
#include "Playback/VideoPlayerEngine.h"
#include "Timeline/VideoTimeline.h"
#include "Waveform/WaveformFeatureController.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MotionPreference;
class PanelsAndAlerts;
class PictureNavigatorPlayhead;
class PictureTransitionController;
class QTimer;
class VirtualMIDIDevice;
class VisualTimelinePositionProvider;

// The one central object of the application: it owns every engine, controller and service for
// the life of the process, makes the services and wires them to each other, makes the virtual
// MIDI device that hands the DAW's packets to the DAW input service, and runs the 50 ms signal
// tick. The views are handed the services they show and drive; only the application object
// sees this class.
//
// Made once over the user defaults it keeps its settings in and the standard store (the
// diagnostics logger's switches and the launch switches; the same store in the
// application). Making it reads settings and starts nothing; start() brings it to life.
//
// Main thread only. MIDI packets reach it from the MIDI receive thread through the device's
// hand-over, in batches on this thread; those still waiting when the model goes are dropped.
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
        // How movie files are referenced and found again.
        FileBookmark::Calls bookmarkCalls = FileBookmark::system();
        // Where recovery copies of open projects go; empty: ProjectRecoveryStore's folder.
        QString recoveryDirectory;
        // Shows the file in the desktop's file manager; none: its folder is opened.
        std::function<void(const QString& path)> revealInFileManager;
        // The folder of the help files; empty: the one this run finds (HelpCatalog::locateRoot()).
        QString helpRoot;
        // Where analysed waveforms are kept; empty: WaveformCache's default folder.
        QString waveformCacheDirectory;
        // The overlay preset folder; empty: OverlayPresetStore's default folder.
        QString overlayPresetDirectory;
    };

    // What the application's windows do for debug commands the model alone cannot carry out.
    struct WindowServices {
        // Saves a picture of every visible window; returns how many were saved.
        std::function<int()> photographAllWindows;
        // Shows the settings, help and about windows.
        std::function<void()> openAllWindows;
    };

    static inline const QString midiDeviceName = QStringLiteral("Orsan");
    static constexpr std::chrono::milliseconds signalTickInterval{50};
    static constexpr std::chrono::seconds freeRunLaunchDelay{12};
    static constexpr int64_t waveformCacheMaximumBytes = 536'870'912;

    // panels and motion must outlive the model.
    AppModel(UserDefaults& defaults, UserDefaults& standardDefaults, PanelsAndAlerts& panels,
             MotionPreference& motion, Options options, QObject* parent = nullptr);
    // With the system's MIDI, FFmpeg players, the real clock and Qt timers.
    AppModel(UserDefaults& defaults, UserDefaults& standardDefaults, PanelsAndAlerts& panels,
             MotionPreference& motion, QObject* parent = nullptr);
    // Closes the MIDI device first, so that no packet arrives while the rest goes away.
    ~AppModel() override;

    // --- owned components (AppModel.cpp) ---
    VideoPlayerEngine& playerEngine() const { return *m_playerEngine; }
    VisualTimelinePositionProvider& visualTimelineProvider() const {
        return *m_visualTimelineProvider;
    }
    // The navigator's playhead on the visual clock at the timeline's rate; made on first use.
    PictureNavigatorPlayhead& pictureNavigatorPlayhead() const;
    PictureTransitionController& pictureTransition() const { return *m_pictureTransition; }
    // The help window, its library (which the Help menu lists) and its section selection.
    HelpWindowController& helpWindows() const { return *m_helpWindows; }
    TimecodeOverlayController& timecodeOverlayController() const {
        return *m_timecodeOverlayController;
    }
    TextWatermarkController& textWatermarkController() const { return *m_textWatermarkController; }
    WaveformFeatureController& waveformController() const { return *m_waveformController; }
    ImageWatermarkController& imageWatermarkController() const {
        return *m_imageWatermarkController;
    }
    const AppSettingsStore& settingsStore() const { return m_settingsStore; }
    const OverlayPresetStore& overlayPresetStore() const { return *m_overlayPresetStore; }
    DiagnosticsLogger& diagnostics() const { return *m_diagnostics; }
    const SecurityScopedVideoStore& videoStore() const { return m_videoStore; }
    // The main window: its level, size, picture-off animation and error alert.
    MainWindowService& mainWindow() const { return *m_mainWindow; }
    // The settings of the live work and the overlay presets.
    SettingsService& settings() const { return *m_settings; }
    // The open project, its recovery copies and the recent projects.
    ProjectDocumentService& projectDocument() const { return *m_projectDocument; }
    // The timeline, its slot, version and compare edits and the hub every change ends in.
    TimelineEditorService& timelineEditor() const { return *m_timelineEditor; }
    // Inspection and adding movies, with the search for missing ones.
    MovieIntakeService& movieIntake() const { return *m_movieIntake; }
    // The DAW's position, connection, free run, the sync configuration and the picture area.
    DawInputService& dawInput() const { return *m_dawInput; }
    // The picture's playback: the player engine and the sync controller that drives it.
    PlaybackService& playback() const { return *m_playback; }
    // Opens plans over the timeline and installs the applied ones.
    ImportPlannerBridge& importPlanner() const { return *m_importPlanner; }
    // The service the model's questions go through; views ask theirs through it too.
    PanelsAndAlerts& panels() const { return m_panels; }
    // None before start-up and when the device could not be made.
    const VirtualMIDIDevice* midiDevice() const { return m_midiDevice.get(); }
    // The repeating 50 ms tick; none before start-up.
    const QTimer* signalTimer() const { return m_signalTimer; }
    bool hasStarted() const { return m_hasStarted; }

    // --- debug commands (AppModelDebugCommand.cpp) ---
    // The movie paths the debug command that opens the import planner uses, from
    // "ORSAN_DEBUG_IMPORT_FILES": a UTF-8 file of one path per line, else a ":"-separated list.
    static QStringList debugImportPaths();

    // --- operations (AppModelStartUp.cpp; the tick: AppModel.cpp) ---
    // Once: routes the components' diagnostics to the log, follows the reduce-motion wish,
    // makes the MIDI device (a failure goes to errorMessage and start-up goes on), starts
    // the signal tick and applies the launch switches "OrsanPictureOffOnLaunch" and
    // "OrsanFreeRunOnLaunch" of the standard store. Later calls do nothing.
    void start();
    // The work of one tick: the DAW's input with two clock readings, then autosave.
    void signalTimerTick();

    // --- the application's windows (AppModelWindow.cpp) ---
    // Given by the application once its windows exist.
    void setWindowServices(WindowServices services);

private:
    // The diagnostics log as the services write to it.
    ModelLog log() const { return ModelLog(*m_diagnostics); }

    void createMidiDevice();
    void restoreTimeline();
    std::optional<VideoTimeline> restoredUnnamedTimeline();

    void perform(OrsanDebugCommand command);
    // Everything that follows the timeline, brought up to date after every edit once the
    // editor's own state follows it, in this one order: file access, the start-timecode field,
    // the overlay names, the store, the sync controller, the compare lane, the waveform, the
    // window size, the inspection flag and the navigator's rate.
    void followTimelineChange(const FrameRate& rate,
                              TimelineEditorService::Persistence persistence);

    UserDefaults& m_defaults;
    UserDefaults& m_standardDefaults;
    PanelsAndAlerts& m_panels;
    MotionPreference& m_motion;
    VirtualMidiPort::Opener m_openMidiPort;
    HostClock::NowFunction m_now;
    std::shared_ptr<OneShotScheduler> m_scheduler;
    FileBookmark::Calls m_bookmarkCalls;
    std::function<void(const QString& path)> m_revealInFileManager;
    WindowServices m_windowServices;

    std::unique_ptr<OverlayPresetStore> m_overlayPresetStore;

    // Owned components; they go in the reverse order of this list, so each is declared after
    // what it refers to and goes first. The stores of settings and movies, which log nothing,
    // come first; then the logger, which outlives every component that logs into it; then the
    // player engine, its clock and the playback that drives both; then the components the
    // services drive; then the open-project state and the services, each after those it calls;
    // the MIDI device last (the
    // destructor drops it before anything else, so that no packet reaches a half-gone model).
    AppSettingsStore m_settingsStore;
    // The services below keep movies through it.
    SecurityScopedVideoStore m_videoStore;
    std::unique_ptr<DiagnosticsLogger> m_diagnostics;
    std::unique_ptr<VideoPlayerEngine> m_playerEngine;
    std::unique_ptr<VisualTimelinePositionProvider> m_visualTimelineProvider;
    // Drives the engine over the clock above.
    std::unique_ptr<PlaybackService> m_playback;
    // Follows the clock above, so it goes first.
    mutable std::unique_ptr<PictureNavigatorPlayhead> m_pictureNavigatorPlayhead;
    std::unique_ptr<PictureTransitionController> m_pictureTransition;
    std::unique_ptr<HelpWindowController> m_helpWindows;
    std::unique_ptr<TimecodeOverlayController> m_timecodeOverlayController;
    std::unique_ptr<TextWatermarkController> m_textWatermarkController;
    std::unique_ptr<WaveformFeatureController> m_waveformController;
    std::unique_ptr<ImageWatermarkController> m_imageWatermarkController;
    // Whether a project is open, which the timeline and the settings ask and mark below the
    // project document.
    OpenProjectState m_openProject;
    // Stores the timeline and drives the playback and the components above.
    std::unique_ptr<TimelineEditorService> m_timelineEditor;
    // Follows the DAW over the timeline editor and the playback.
    std::unique_ptr<DawInputService> m_dawInput;
    // Reads the timeline, the focused picture and the picture area's state.
    std::unique_ptr<MainWindowService> m_mainWindow;
    // Shows its errors in the main window.
    std::unique_ptr<SettingsService> m_settings;
    // Reads movies into the timeline, in the UI language and at the start-timecode field's start.
    std::unique_ptr<MovieIntakeService> m_movieIntake;
    // Drives the timeline editor and the movie intake.
    std::unique_ptr<ImportPlannerBridge> m_importPlanner;
    // The project's work as the services above hold it, which the project document takes and
    // hands over.
    std::unique_ptr<LiveProjectWork> m_projectWork;
    // Opening a project adopts its timeline and settings and reads its movies, through the
    // work above, so it goes first of them.
    std::unique_ptr<ProjectDocumentService> m_projectDocument;
    std::unique_ptr<VirtualMIDIDevice> m_midiDevice;
    QTimer* m_signalTimer = nullptr;
    bool m_hasStarted = false;
};
