#include "Model/AppModel.h"

#include "Midi/VirtualMIDIDevice.h"
#include "Model/ImportPlannerWindowService.h"
#include "Model/MotionPreference.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "Playback/PictureTransitionController.h"
#include "Playback/PlaybackSyncConfiguration.h"
#include "Playback/PlaybackSyncController.h"
#include "Project/ProjectRecoveryStore.h"
#include "Project/ProjectSession.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QUuid>

namespace {

// Where the desktop has no way to select one file, its folder is the closest it can show.
void openContainingFolder(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

AppModel::AppModel(UserDefaults& defaults, UserDefaults& standardDefaults, PanelsAndAlerts& panels,
                   MotionPreference& motion, Options options, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_standardDefaults(standardDefaults)
    , m_panels(panels)
    , m_motion(motion)
    , m_openMidiPort(std::move(options.openMidiPort))
    , m_now(std::move(options.now))
    , m_scheduler(options.scheduler ? std::move(options.scheduler) : OneShotScheduler::qtTimers())
    , m_bookmarkCalls(std::move(options.bookmarkCalls))
    , m_revealInFileManager(options.revealInFileManager ? std::move(options.revealInFileManager)
                                                        : openContainingFolder)
    , m_settingsStore(defaults)
    , m_videoStore(defaults, m_bookmarkCalls) {
    // The owned components.
    m_diagnostics = std::make_unique<DiagnosticsLogger>(
        m_standardDefaults,
        options.diagnosticsLogFilePath.isEmpty() ? DiagnosticsLogger::defaultLogFilePath()
                                                 : options.diagnosticsLogFilePath,
        std::move(options.systemLog));
    m_playerEngine = std::make_unique<VideoPlayerEngine>(std::move(options.makePlayer), m_now);
    m_visualTimelineProvider = std::make_unique<VisualTimelinePositionProvider>();
    m_playback =
        std::make_unique<PlaybackService>(*m_playerEngine, *m_visualTimelineProvider, m_now, log());
    m_pictureTransition = std::make_unique<PictureTransitionController>(m_scheduler);
    m_helpWindows = options.helpRoot.isEmpty()
                        ? std::make_unique<HelpWindowController>()
                        : std::make_unique<HelpWindowController>(HelpCatalog(options.helpRoot));
    // Brought into range like every edit: a size from a hand-edited file would otherwise ask
    // the glyph cache for images of any size.
    m_timecodeOverlayController = std::make_unique<TimecodeOverlayController>(
        m_settingsStore.timecodeOverlaySettings().normalized());
    // In range like the burn-in: a text of any length from a hand-edited file would otherwise be
    // laid out on every rebuild.
    m_textWatermarkController = std::make_unique<TextWatermarkController>(
        m_settingsStore
            .decoded(QStringLiteral("OverlayTextWatermark"), TextWatermarkSettings::standard())
            .normalized());
    // In range too: a hand-edited size would otherwise ask for a bitmap of any size. The
    // image is loaded here; its line waits for the log.
    m_imageWatermarkController = std::make_unique<ImageWatermarkController>(
        m_settingsStore
            .decoded(QStringLiteral("OverlayImageWatermark"), ImageWatermarkSettings::standard())
            .normalized(),
        m_bookmarkCalls);

    // The one analysis cache of the process, bounded to 512 MiB.
    m_waveformController = std::make_unique<WaveformFeatureController>(
        m_settingsStore.waveformSettings(), WaveformAnalysisConfiguration::standard(),
        std::make_unique<WaveformCache>(
            options.waveformCacheDirectory.isEmpty()
                ? std::nullopt
                : std::optional<QString>(options.waveformCacheDirectory),
            waveformCacheMaximumBytes));

    m_overlayPresetStore = std::make_unique<OverlayPresetStore>(
        options.overlayPresetDirectory.isEmpty() ? OverlayPresetStore::defaultDirectory()
                                                 : options.overlayPresetDirectory);

    // The services, each over what it calls, then the links between them.
    m_timelineEditor = std::make_unique<TimelineEditorService>(
        TimelineEditorService::Parts{m_defaults, m_settingsStore, m_videoStore, *m_playback,
                                     *m_waveformController, *m_textWatermarkController,
                                     m_openProject},
        m_scheduler, m_now, log());
    m_dawInput = std::make_unique<DawInputService>(
        DawInputService::Parts{m_defaults, *m_playback, *m_timelineEditor}, m_scheduler, m_now,
        log());
    m_mainWindow = std::make_unique<MainWindowService>(m_settingsStore, m_motion, log(),
                                                       m_revealInFileManager);
    m_settings = std::make_unique<SettingsService>(
        m_settingsStore, m_standardDefaults, m_openProject,
        SettingsService::Components{*m_playerEngine, *m_timecodeOverlayController,
                                    *m_textWatermarkController, *m_imageWatermarkController,
                                    *m_waveformController, *m_overlayPresetStore},
        log(), m_bookmarkCalls, m_revealInFileManager);
    m_movieIntake = std::make_unique<MovieIntakeService>(
        *m_timelineEditor, m_openProject, m_videoStore, m_panels, m_bookmarkCalls, log());
    m_importPlanner =
        std::make_unique<ImportPlannerBridge>(*m_timelineEditor, *m_movieIntake, m_videoStore,
                                              m_settingsStore, m_defaults, m_bookmarkCalls, log());
    m_projectWork = std::make_unique<LiveProjectWork>(LiveProjectWork::Holders{
        *m_timelineEditor, *m_settings, *m_dawInput, *m_movieIntake, *m_importPlanner});
    m_projectDocument = std::make_unique<ProjectDocumentService>(
        m_defaults, m_panels, m_openProject, *m_projectWork, *m_visualTimelineProvider,
        options.recoveryDirectory.isEmpty() ? ProjectRecoveryStore::defaultDirectory()
                                            : options.recoveryDirectory,
        log());

    // ---- the wiring. A service calls only what it is given, which lies below it; what it tells
    // of is a signal, connected further down. No two services call each other both ways. The
    // links set here are the calls that still run across, each downward and for its reason:
    // - the main window reads the timeline, the focused picture and the picture area's state, by
    //   which it sizes the window;
    // - the movie intake takes the UI language and the start-timecode field's text for the
    //   movies it adds.
    // The project document takes and hands over the work through the one interface the services
    // that hold it make up (LiveProjectWork), which adopts a project's session in one order.
    // Whether a project is open, and the changes that mark it, go through the open-project
    // state below the services, which the project document keeps and listens to.
    m_mainWindow->setLinks({
        .timeline = [this]() -> const VideoTimeline& { return m_timelineEditor->timeline(); },
        .mediaInfo = [this]() -> const std::optional<MediaInfo>& {
            return m_timelineEditor->mediaInfo();
        },
        .videoSurfaceState = [this]() -> const VideoSurfaceState& {
            return m_dawInput->videoSurfaceState();
        },
    });
    m_movieIntake->setLinks({
        .currentLanguage = [this] { return m_settings->currentLanguage(); },
        .videoStartTCText = [this]() -> const QString& { return m_dawInput->videoStartTCText(); },
    });
    // ---- notifications: what happened below, told to whom it concerns
    // The errors of opening, saving and the settings are shown in the main window.
    connect(m_projectDocument.get(), &ProjectDocumentService::errorRaised, m_mainWindow.get(),
            &MainWindowService::showError);
    connect(m_settings.get(), &SettingsService::errorRaised, m_mainWindow.get(),
            &MainWindowService::showError);
    connect(m_playback.get(), &PlaybackService::syncStatusChanged, m_dawInput.get(),
            &DawInputService::showSyncStatus);
    connect(m_playback.get(), &PlaybackService::activeSlotChanged, m_timelineEditor.get(),
            &TimelineEditorService::noteActiveSlotChanged);
    // The planner is told of the DAW's time and of its silence.
    connect(m_dawInput.get(), &DawInputService::timeDisplayTaken, m_importPlanner.get(),
            &ImportPlannerBridge::followIncomingTimecode);
    connect(m_dawInput.get(), &DawInputService::hasReceivedHUITimeDisplayChanged,
            m_importPlanner.get(), [this](bool received) {
                if (!received) {
                    m_importPlanner->forgetIncomingTimecode();
                }
            });
    // Every timeline edit ends here, in one fixed order, once the editor's own state follows it.
    connect(m_timelineEditor.get(), &TimelineEditorService::timelineChangeSettled, this,
            &AppModel::followTimelineChange);
    connect(m_timelineEditor.get(), &TimelineEditorService::timelineFrameRateAdopted,
            m_importPlanner.get(), &ImportPlannerBridge::timelineFrameRateChanged);
    connect(m_timelineEditor.get(), &TimelineEditorService::focusedStartTimecodeShown,
            m_dawInput.get(), &DawInputService::setVideoStartTCText);
    connect(m_timelineEditor.get(), &TimelineEditorService::activeSlotEntered, m_dawInput.get(),
            [this] { m_dawInput->updateVideoSurfaceState(std::nullopt); });
    // Before the timeline is cleared, an open plan ends first, then what was read of its movies
    // is forgotten.
    connect(m_timelineEditor.get(), &TimelineEditorService::timelineClearing, m_importPlanner.get(),
            &ImportPlannerBridge::finishOpenImportPlan);
    // What was read of movies follows the versions the editor adds, replaces and removes; on a
    // clearing it is forgotten after the plan has ended.
    m_movieIntake->followTimelineEditor();
    connect(m_timelineEditor.get(), &TimelineEditorService::timelineEmptied, m_mainWindow.get(),
            &MainWindowService::forgetWindowSizing);
    connect(m_movieIntake.get(), &MovieIntakeService::importPlannerRequested, m_importPlanner.get(),
            &ImportPlannerBridge::openImportPlanner);
    connect(m_movieIntake.get(), &MovieIntakeService::unsupportedVideoFound, m_dawInput.get(),
            &DawInputService::showUnsupportedVideo);
    connect(m_movieIntake.get(), &MovieIntakeService::inspectionFlagRefreshed, m_dawInput.get(),
            &DawInputService::noteInspectionFlag);
}

AppModel::AppModel(UserDefaults& defaults, UserDefaults& standardDefaults, PanelsAndAlerts& panels,
                   MotionPreference& motion, QObject* parent)
    : AppModel(defaults, standardDefaults, panels, motion, Options{}, parent) {}

AppModel::~AppModel() {
    // No packet may reach a model that is half gone; waiting ones are dropped with it.
    m_midiDevice.reset();
}

// ---------------------------------------------------------------- the signal tick

void AppModel::signalTimerTick() {
    const uint64_t earlier = m_now();
    const uint64_t later = m_now();
    m_dawInput->tick(earlier, later);
    m_projectDocument->autosaveIfDue(QDateTime::currentDateTimeUtc());
}

// ---------------------------------------------------------------- what follows the timeline

void AppModel::followTimelineChange(const FrameRate& rate,
                                    TimelineEditorService::Persistence persistence) {
    m_timelineEditor->endAccessOfVersionsGone();
    m_timelineEditor->reportDetachedActiveVersions();
    m_timelineEditor->syncStartTimecodeText();
    m_timelineEditor->refreshOverlaySubstitutions();
    m_timelineEditor->persistTimeline(persistence);
    m_dawInput->configurePlaybackSync();
    m_timelineEditor->refreshCompareLane();
    m_timelineEditor->refreshWaveformTimeline();
    m_mainWindow->applyWindowSizingIfFirstItemChanged();
    m_movieIntake->refreshInspectionFlag();
    // A playhead not made yet takes the rate when it is.
    if (m_pictureNavigatorPlayhead) {
        m_pictureNavigatorPlayhead->setFrameRate(rate);
    }
}

// ---------------------------------------------------------------- parts made on first use

PictureNavigatorPlayhead& AppModel::pictureNavigatorPlayhead() const {
    if (!m_pictureNavigatorPlayhead) {
        m_pictureNavigatorPlayhead = std::make_unique<PictureNavigatorPlayhead>(
            *m_visualTimelineProvider, m_timelineEditor->timeline().frameRate);
    }
    return *m_pictureNavigatorPlayhead;
}
