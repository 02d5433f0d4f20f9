#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Import/ImportFileAccess.h"
#include "Import/ImportPlanner.h"
#include "Media/MediaInspector.h"
#include "Media/MovieAsset.h"
#include "Midi/VirtualMIDIDevice.h"
#include "Model/HostWindow.h"
#include "Model/ImportPlannerWindowService.h"
#include "Model/MotionPreference.h"
#include "Model/OrsanWindowController.h"
#include "Model/PanelsAndAlerts.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "Overlay/WatermarkImageError.h"
#include "Overlay/WatermarkImageLoader.h"
#include "Overlay/WatermarkImageResolver.h"
#include "Platform/FileNameOrder.h"
#include "Platform/NumberText.h"
#include "Platform/UuidText.h"
#include "Playback/PictureTransitionController.h"
#include "Playback/PlaybackSyncConfiguration.h"
#include "Playback/PlaybackSyncController.h"
#include "Playback/VideoFileSupport.h"
#include "Project/MediaFolderSearch.h"
#include "Project/MediaPathResolution.h"
#include "Project/OrsanProjectFile.h"
#include "Project/ProjectRecoveryStore.h"
#include "Project/ProjectSession.h"
#include "Timeline/TimelineMigration.h"
#include "Timeline/TimelineResolver.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

#include <algorithm>
#include <cmath>
#include <set>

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
    m_timelineStoreWriter.setMaxThreadCount(1);
    // The owned components.
    m_diagnostics = std::make_unique<DiagnosticsLogger>(
        m_standardDefaults,
        options.diagnosticsLogFilePath.isEmpty() ? DiagnosticsLogger::defaultLogFilePath()
                                                 : options.diagnosticsLogFilePath,
        std::move(options.systemLog));
    m_playerEngine = std::make_unique<VideoPlayerEngine>(std::move(options.makePlayer), m_now);
    m_visualTimelineProvider = std::make_unique<VisualTimelinePositionProvider>();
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

    // The settings this run starts with.
    m_startupOverlayPresetName = m_settingsStore.startupOverlayPresetName();
    m_recentProjects = RecentProjects::load(m_defaults);
    m_debugLoggingEnabled = m_defaults.plainBool(QStringLiteral("DebugLoggingEnabled"));
    m_videoStartTCText = m_defaults.stringValue(QStringLiteral("VideoStartTimecode"))
                             .value_or(defaultVideoStartTimecode);
    m_alwaysOnTop = m_defaults.plainBool(QStringLiteral("AlwaysOnTop"));
    m_defaultWindowSize =
        DefaultWindowSizes::fromRawValue(
            m_defaults.stringValue(QStringLiteral("DefaultWindowSize")).value_or(QString()))
            .value_or(DefaultWindowSizes::fallback);
    // Only the exact text "instant" chooses it; any other text keeps the animation.
    m_pictureOffAnimationStyle =
        m_defaults.stringValue(QStringLiteral("PictureOffAnimation")) == QStringLiteral("instant")
            ? PictureOffAnimationStyle::instant
            : PictureOffAnimationStyle::crt;
    m_prefersReducedMotion = m_motion.prefersReducedMotion();

    const ProjectSession session = ProjectSession::unnamed(m_settingsStore, m_timeline);
    m_pictureAdjustments = session.picture;
    m_pictureNavigatorSnap = session.navigatorSnap;
    m_videoAudioSettings = session.audio;
    m_overlaySettings = session.overlay;
    m_recoveryDirectory = options.recoveryDirectory.isEmpty()
                              ? ProjectRecoveryStore::defaultDirectory()
                              : options.recoveryDirectory;

    m_playerEngine->setAudioSettings(m_videoAudioSettings);
    m_playerEngine->setPictureAdjustments(m_pictureAdjustments);
}

AppModel::AppModel(UserDefaults& defaults, UserDefaults& standardDefaults, PanelsAndAlerts& panels,
                   MotionPreference& motion, QObject* parent)
    : AppModel(defaults, standardDefaults, panels, motion, Options{}, parent) {}

AppModel::~AppModel() {
    // No packet may reach a model that is half gone; queued ones are dropped with it.
    m_midiDevice.reset();
}

PlaybackSyncController& AppModel::playbackSyncController() {
    if (!m_playbackSyncController) {
        m_playbackSyncController = std::make_unique<PlaybackSyncController>(
            *m_playerEngine, *m_visualTimelineProvider,
            PlaybackSyncConfiguration::conservativeInitial());
    }
    return *m_playbackSyncController;
}

OrsanWindowController& AppModel::windowController() {
    if (!m_windowController) {
        const QPointer<AppModel> model(this);
        m_windowController = std::make_unique<OrsanWindowController>([model](QSizeF size) {
            // A size without area is no size to come back to.
            if (!model || !(size.width() > 0) || !(size.height() > 0)) {
                return;
            }
            UserDefaults& defaults = model->m_settingsStore.defaults();
            (void)defaults.set(QStringLiteral("LastWindowContentWidth"), size.width());
            (void)defaults.set(QStringLiteral("LastWindowContentHeight"), size.height());
        });
    }
    return *m_windowController;
}

UnsavedChangesAnswer AppModel::unsavedChangesPrompt(AppLanguage language) {
    return m_panels.presentUnsavedChangesAlert(language);
}

std::function<void(const QString& line)> AppModel::logSink() {
    DiagnosticsLogger* logger = m_diagnostics.get();
    return [logger](const QString& line) { logger->log(line); };
}

// ---------------------------------------------------------------- start-up

void AppModel::start() {
    if (m_hasStarted) {
        return;
    }
    m_hasStarted = true;

    m_playerEngine->setDiagnosticLog(logSink());
    PlaybackSyncController& sync = playbackSyncController();
    sync.setDiagnosticLog(logSink());
    sync.setOnStatusChange([this](const QString& status, std::optional<double> drift) {
        publish(m_syncStateText, status, &AppModel::syncStateTextChanged);
        publish(m_syncDriftFrames, drift, &AppModel::syncDriftFramesChanged);
    });
    sync.setOnActiveItemChange([this](const QUuid& slotID) { noteActiveSlotChanged(slotID); });
    // The controller hands the same sink to its glyph cache.
    m_timecodeOverlayController->setDiagnosticLog(logSink());
    m_textWatermarkController->setDiagnosticLog(logSink());
    // Writes out the lines of the load made at creation.
    m_imageWatermarkController->setDiagnosticLog(logSink());
    m_overlayPresetStore->setDiagnosticLog(logSink());
    m_pictureTransition->setDiagnosticLog(logSink());
    m_waveformController->setDiagnosticLog(logSink());

    connect(&m_motion, &MotionPreference::changed, this, [this] {
        publish(m_prefersReducedMotion, m_motion.prefersReducedMotion(),
                &AppModel::prefersReducedMotionChanged);
    });

    publishOverlayPresets();
    applyStartupOverlayPresetIfRequested();

    createMidiDevice();

    m_signalTimer = new QTimer(this);
    m_signalTimer->setTimerType(Qt::PreciseTimer);
    m_signalTimer->setInterval(signalTickInterval);
    connect(m_signalTimer, &QTimer::timeout, this, &AppModel::signalTimerTick);
    m_signalTimer->start();

    restoreTimeline();

    if (m_standardDefaults.plainBool(QStringLiteral("OrsanPictureOffOnLaunch"))) {
        m_pictureTransition->turnPictureOff(PictureOffAnimationStyle::instant);
    }
    if (m_standardDefaults.plainBool(QStringLiteral("OrsanFreeRunOnLaunch"))) {
        const QPointer<AppModel> model(this);
        m_scheduler->schedule(freeRunLaunchDelay, [model] {
            // Free run started by hand meanwhile is left running.
            if (model && !model->m_isFreeRunning) {
                model->toggleFreeRun();
            }
        });
    }
}

void AppModel::createMidiDevice() {
    // The device calls these on its receive thread, where the model is alive: the device is
    // closed before the model goes. The queued calls check again on the main thread.
    const QPointer<AppModel> model(this);
    VirtualMIDIDevice::Options options;
    options.openPort = m_openMidiPort;
    options.now = m_now;
    options.log = logSink();
    auto device = VirtualMIDIDevice::create(
        midiDeviceName,
        [this, model](OrsanDebugCommand command) {
            QMetaObject::invokeMethod(
                this,
                [model, command] {
                    if (model) {
                        model->perform(command);
                    }
                },
                Qt::QueuedConnection);
        },
        [this, model](std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds) {
            QByteArray packet(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<qsizetype>(bytes.size()));
            QMetaObject::invokeMethod(
                this,
                [model, packet = std::move(packet), hostTimeNanoseconds] {
                    if (model) {
                        model->accept(std::span<const uint8_t>(
                                          reinterpret_cast<const uint8_t*>(packet.constData()),
                                          static_cast<std::size_t>(packet.size())),
                                      hostTimeNanoseconds);
                    }
                },
                Qt::QueuedConnection);
        },
        std::move(options));
    if (!device) {
        // The program runs on without DAW input.
        publish(m_errorMessage, std::optional<QString>(device.error().errorDescription()),
                &AppModel::errorMessageChanged);
        return;
    }
    m_midiDevice = std::move(*device);
    if (m_midiDevice->isDebugChannelEnabled()) {
        log([] { return QStringLiteral("debug command channel open"); });
    }
}

void AppModel::perform(OrsanDebugCommand command) {
    log([&] { return QStringLiteral("debug command received ") + orsanDebugCommandName(command); });
    switch (command) {
    case OrsanDebugCommand::toggleCompare:
        if (const auto focused = focusedSlotID()) {
            toggleCompare(*focused, CompareSwitchOrigin::debugCommand);
        }
        break;
    case OrsanDebugCommand::holdChrome:
        publish(m_isChromeHeldVisible, !m_isChromeHeldVisible,
                &AppModel::isChromeHeldVisibleChanged);
        log([&] {
            return LogLine("chrome held")
                .field("visible", m_isChromeHeldVisible ? "true" : "false");
        });
        break;
    case OrsanDebugCommand::openImportPlanner: {
        const QStringList paths = debugImportPaths();
        if (paths.isEmpty()) {
            log([] {
                return QStringLiteral(
                    "import planner not opened: ORSAN_DEBUG_IMPORT_FILES is empty");
            });
            break;
        }
        openVideos(paths, currentLanguage());
        break;
    }
    case OrsanDebugCommand::confirmImportPlanner: {
        // Exactly as the planner's confirm button; nothing is open without the window.
        const bool applied = m_importPlannerWindow != nullptr && m_importPlannerWindow->confirm();
        log([&] {
            return LogLine("import planner confirm requested")
                .field("applied", applied ? "true" : "false");
        });
        break;
    }
    case OrsanDebugCommand::dropIntoFirstTimelineSlot:
    case OrsanDebugCommand::dropIntoLastTimelineSlot: {
        const bool first = command == OrsanDebugCommand::dropIntoFirstTimelineSlot;
        const ImportPlanModel* plan =
            m_importPlannerWindow != nullptr ? m_importPlannerWindow->plan() : nullptr;
        const size_t timelineSlots = plan != nullptr ? plan->timelineSlots().size() : 0;
        bool moved = false;
        if (first) {
            moved = m_importPlannerWindow != nullptr &&
                    m_importPlannerWindow->dropFirstVersionIntoTimelineSlot(0);
        } else if (timelineSlots > 0) {
            moved = m_importPlannerWindow->dropFirstVersionIntoTimelineSlot(
                static_cast<int>(timelineSlots - 1));
        }
        log([&] {
            return LogLine("import planner drag requested")
                .field("target", first ? "first" : "last")
                .field("moved", moved ? "true" : "false");
        });
        break;
    }
    // The application's windows answer these; without them the model has none to act on.
    case OrsanDebugCommand::photographWindows:
        if (m_windowServices.photographAllWindows) {
            const int count = m_windowServices.photographAllWindows();
            log([&] { return LogLine("windows photographed").field("count", count); });
        }
        break;
    case OrsanDebugCommand::openAllWindows:
        if (m_windowServices.openAllWindows) {
            m_windowServices.openAllWindows();
            log([] { return QStringLiteral("all windows opened"); });
        }
        break;
    }
}

// ---------------------------------------------------------------- the signal tick

void AppModel::signalTimerTick() {
    const uint64_t earlier = m_now();
    const uint64_t later = m_now();
    m_connectionMonitor.updateState(later);
    publishConnectionState();
    playbackSyncController().tick(earlier);
    autosaveIfDue(QDateTime::currentDateTimeUtc());
}

// ---------------------------------------------------------------- DAW time

void AppModel::accept(std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds) {
    m_connectionMonitor.recordPacket(hostTimeNanoseconds);
    publishConnectionState();

    m_logEntries.push_back(MIDILogEntry{QUuid::createUuid(), QDateTime::currentDateTimeUtc(),
                                        QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size()))});
    while (m_logEntries.size() > maximumLogEntries) {
        m_logEntries.pop_front();
    }
    log([&] { return rawBytesLine(bytes); });

    m_displayParser.ingestEach(bytes, [&](std::span<const uint8_t> message) {
        const std::optional<QString> text = m_decoder.ingest(message);
        if (!text) {
            return;
        }
        publish(m_timecode, *text, &AppModel::timecodeChanged);
        m_connectionMonitor.recordTimeDisplay(hostTimeNanoseconds);
        publish(m_isConnected, true, &AppModel::isConnectedChanged);
        publish(m_huiConnectionState, HUIConnectionState::connected,
                &AppModel::huiConnectionStateChanged);
        publish(m_hasReceivedHUITimeDisplay, true, &AppModel::hasReceivedHUITimeDisplayChanged);
        handleCurrentTimecode(hostTimeNanoseconds);
        // The open plan follows the DAW only through its own timecode input, which re-places
        // just when that moves a start, so a failed apply stays in view while the DAW rolls.
        if (m_importPlannerWindow != nullptr) {
            if (ImportPlanModel* plan = m_importPlannerWindow->plan()) {
                plan->receiveIncomingTimecode(incomingTimecodeForPlanner());
            }
        }
    });
}

void AppModel::publishConnectionState() {
    publish(m_isConnected, m_connectionMonitor.hasLiveHeartbeat, &AppModel::isConnectedChanged);
    publish(m_huiConnectionState, m_connectionMonitor.state, &AppModel::huiConnectionStateChanged);
    publish(m_hasReceivedHUITimeDisplay, m_connectionMonitor.hasReceivedTimeDisplay,
            &AppModel::hasReceivedHUITimeDisplayChanged);
}

void AppModel::handleCurrentTimecode(uint64_t hostTimeNanoseconds) {
    if (m_resolvedTimeline.placements().empty()) {
        return;
    }
    // The placeholder, or frames beyond the rate: the DAW's text is shown but not followed.
    const auto timecode = SMPTETimecode::parse(m_timecode, m_resolvedTimeline.frameRate());
    if (!timecode) {
        return;
    }
    playbackSyncController().handle(HUIPositionEvent{*timecode, hostTimeNanoseconds});
    updateVideoSurfaceState(*timecode);
}

void AppModel::updateVideoSurfaceState(const std::optional<SMPTETimecode>& proToolsTimecode) {
    if (m_isInspectingMedia) {
        publish(m_videoSurfaceState, VideoSurfaceState::loading(),
                &AppModel::videoSurfaceStateChanged);
        return;
    }
    std::optional<SMPTETimecode> timecode = proToolsTimecode;
    if (!timecode) {
        if (const auto parsed = SMPTETimecode::parse(m_timecode, m_resolvedTimeline.frameRate())) {
            timecode = *parsed;
        }
    }
    publish(m_videoSurfaceState,
            m_surfaceStateEvaluator.evaluate(
                m_resolvedTimeline, static_cast<int64_t>(m_timeline.items.size()), timecode),
            &AppModel::videoSurfaceStateChanged);
}

// ---------------------------------------------------------------- free run

void AppModel::setMediaInfo(const std::optional<MediaInfo>& info) {
    publish(m_mediaInfo, info, &AppModel::mediaInfoChanged);
}

int64_t AppModel::freeRunFrame(MediaTime time) const {
    const std::optional<double> frames = m_mediaInfo->frameRate.fractionalFrames(time);
    // Beyond the 64-bit range the conversion would be undefined; no movie gets there.
    if (!frames || !std::isfinite(*frames) || std::fabs(*frames) >= 9.0e18) {
        return 0;
    }
    return static_cast<int64_t>(std::trunc(*frames));
}

void AppModel::toggleFreeRun() {
    if (!m_mediaInfo) {
        return;
    }
    if (!m_isFreeRunning) {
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
    m_visualTimelineProvider->setSnapshot(
        VisualTimelineSnapshot::positioned(freeRunFrame(current), current));
    log([&] { return QStringLiteral("free run stopped at ") + current.text(); });
}

// ---------------------------------------------------------------- helpers

QString AppModel::compareSwitchOriginText(CompareSwitchOrigin origin) {
    switch (origin) {
    case CompareSwitchOrigin::menu:
        return QStringLiteral("menu");
    case CompareSwitchOrigin::hudButton:
        return QStringLiteral("hud_button");
    case CompareSwitchOrigin::slotList:
        return QStringLiteral("slot_list");
    case CompareSwitchOrigin::versionList:
        return QStringLiteral("version_list");
    case CompareSwitchOrigin::debugCommand:
        return QStringLiteral("debug_command");
    }
    return QStringLiteral("menu");
}

void AppModel::editTimeline(const std::function<void(VideoTimeline&)>& change) {
    change(m_timeline);
    emit timelineChanged(m_timeline);
}

void AppModel::setActiveSlotID(const std::optional<QUuid>& slotID) {
    publish(m_activeSlotID, slotID, &AppModel::activeSlotIDChanged);
}

void AppModel::setSelectedSlotID(const std::optional<QUuid>& slotID) {
    publish(m_selectedSlotID, slotID, &AppModel::selectedSlotIDChanged);
}

void AppModel::setVideoStartTCText(const QString& text) {
    publish(m_videoStartTCText, text, &AppModel::videoStartTCTextChanged);
}

std::optional<QUuid> AppModel::focusedSlotID() const {
    if (m_activeSlotID) {
        return m_activeSlotID;
    }
    if (m_timeline.items.empty()) {
        return std::nullopt;
    }
    return m_timeline.items.front().id;
}

const PictureSlot* AppModel::slotWithID(const QUuid& slotID) const {
    const auto index = m_timeline.index(slotID);
    return index ? &m_timeline.items[*index] : nullptr;
}

const PictureSlot* AppModel::focusedSlot() const {
    const auto id = focusedSlotID();
    return id ? slotWithID(*id) : nullptr;
}

QString AppModel::slotLabel(const PictureSlot& slot) {
    if (slot.name) {
        return *slot.name;
    }
    if (const PictureVersion* active = slot.activeVersion()) {
        return active->displayName;
    }
    return QStringLiteral("Video");
}

AppLanguage AppModel::currentLanguage() const {
    return appLanguageForWork(m_defaults.stringValue(QStringLiteral("AppLanguage")));
}

// ---------------------------------------------------------------- the timeline hub

void AppModel::timelineDidChange(bool persist, bool marksProjectChanged) {
    adoptTimelineFrameRateIfNeeded();
    m_resolvedTimeline = TimelineResolver::resolve(m_timeline);
    emit resolvedTimelineChanged(m_resolvedTimeline);
    if (m_activeSlotID && !m_timeline.index(*m_activeSlotID)) {
        setActiveSlotID(std::nullopt);
    }
    if (m_selectedSlotID && !m_timeline.index(*m_selectedSlotID)) {
        setSelectedSlotID(std::nullopt);
    }
    const PictureSlot* focused = focusedSlot();
    const PictureVersion* active = focused ? focused->activeVersion() : nullptr;
    setMediaInfo(active ? active->mediaInfo : std::nullopt);
    // Versions that left the timeline give up their file access. This runs after every
    // inspection, so on a long timeline it looks the identities up in a hash, never in an
    // ordered set built afresh each time.
    if (!m_videoStore.accessedURLs().empty()) {
        const std::vector<QUuid> ids = m_timeline.allVersionIDs();
        const QSet<QUuid> onTimeline(ids.begin(), ids.end());
        std::vector<QUuid> gone;
        for (const auto& [versionID, url] : m_videoStore.accessedURLs()) {
            if (!onTimeline.contains(versionID)) {
                gone.push_back(versionID);
            }
        }
        for (const QUuid& versionID : gone) {
            m_videoStore.endAccess(versionID);
        }
    }
    reportDetachedActiveVersions();
    syncStartTimecodeText();
    refreshOverlaySubstitutions();
    if (persist) {
        persistTimeline(marksProjectChanged);
    }
    configurePlaybackSync();
    refreshCompareLane();
    refreshWaveformTimeline();
    applyWindowSizingIfFirstItemChanged();
    refreshInspectionFlag();
    // A playhead not made yet takes the rate when it is.
    if (m_pictureNavigatorPlayhead) {
        m_pictureNavigatorPlayhead->setFrameRate(m_timeline.frameRate);
    }
}

PictureNavigatorPlayhead& AppModel::pictureNavigatorPlayhead() const {
    if (!m_pictureNavigatorPlayhead) {
        m_pictureNavigatorPlayhead = std::make_unique<PictureNavigatorPlayhead>(
            *m_visualTimelineProvider, m_timeline.frameRate);
    }
    return *m_pictureNavigatorPlayhead;
}

void AppModel::adoptTimelineFrameRateIfNeeded() {
    if (m_timeline.isFrameRateEstablished) {
        return;
    }
    const auto source =
        std::find_if(m_timeline.items.begin(), m_timeline.items.end(), [](const PictureSlot& slot) {
            const PictureVersion* active = slot.activeVersion();
            return active && active->mediaInfo;
        });
    if (source == m_timeline.items.end()) {
        return;
    }
    const FrameRate rate = source->activeVersion()->mediaInfo->frameRate;
    const QString label = slotLabel(*source);
    editTimeline([&](VideoTimeline& timeline) {
        timeline.frameRate = rate;
        timeline.isFrameRateEstablished = true;
    });
    log([&] {
        return LogLine("timeline frame rate adopted")
            .field("fps", rate.description())
            .field("from", label);
    });
}

void AppModel::reportDetachedActiveVersions() {
    for (const PictureSlot& slot : m_timeline.items) {
        if (slot.versions.empty()) {
            continue;
        }
        const bool attached = std::any_of(
            slot.versions.begin(), slot.versions.end(),
            [&](const PictureVersion& version) { return version.id == slot.activeVersionID; });
        if (!attached) {
            log([&] {
                return LogLine("slot active version detached")
                    .field("slot", uuidText(slot.id))
                    .field("active", uuidText(slot.activeVersionID))
                    .field("versions", slot.versions.size())
                    .words(QStringLiteral("— showing the first version"));
            });
        }
    }
}

void AppModel::syncStartTimecodeText() {
    if (const PictureSlot* focused = focusedSlot()) {
        setVideoStartTCText(focused->startTimecode);
    }
}

void AppModel::refreshOverlaySubstitutions() {
    std::optional<QString> filename;
    if (m_mediaInfo) {
        // Only the last extension goes; a name that is all extension (".mov") stays whole.
        const QString name = QFileInfo(m_mediaInfo->url).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        filename = dot > 0 ? name.left(dot) : name;
    }
    m_textWatermarkController->updateSubstitutionContext(
        OverlayTextSubstitution::Context::current(std::move(filename)));
}

void AppModel::persistTimeline(bool marksProjectChanged) {
    if (!m_document) {
        // Encoding a long timeline costs milliseconds; what inspection fills in is not stored,
        // so a timeline whose stored form did not change is not encoded again.
        VideoTimeline stored = m_timeline;
        for (PictureSlot& slot : stored.items) {
            slot.awaitsAutomaticPlacement = false;
            for (PictureVersion& version : slot.versions) {
                version.mediaInfo.reset();
            }
        }
        if (stored != m_lastStoredTimeline) {
            m_lastStoredTimeline = stored;
            storeTimeline(std::move(stored));
        }
    } else if (marksProjectChanged) {
        noteProjectChanged();
    }
    // The settings of the single-video versions keep following a one-slot timeline, so that
    // going back to such a version still finds the movie.
    if (m_timeline.items.size() != 1) {
        return;
    }
    const PictureVersion* active = m_timeline.items.front().activeVersion();
    if (!active) {
        return;
    }
    if (!m_document) {
        const QString& start = m_timeline.items.front().startTimecode;
        if (SMPTETimecode::parse(start, m_timeline.frameRate)) {
            (void)m_defaults.set(QStringLiteral("VideoStartTimecode"), start);
        }
    } else if (marksProjectChanged) {
        noteProjectChanged();
    }
    UserDefaults& videoDefaults = m_videoStore.defaults();
    (void)videoDefaults.set(SecurityScopedVideoStore::legacyBookmarkKey, active->bookmark);
    (void)videoDefaults.set(SecurityScopedVideoStore::legacyUsesSecurityScopeKey,
                            active->bookmarkUsesSecurityScope);
}

void AppModel::storeTimeline(VideoTimeline stored) {
    if (!m_storesTimelineInBackground) {
        // A store still running in the background must not land after this one.
        m_timelineStoreWriter.waitForDone();
        m_settingsStore.setVideoTimeline(stored);
        return;
    }
    // What inspection changes (refreshed bookmarks, names, a rate adopted) is stored off the
    // main thread: encoding and writing a long timeline takes longer than a frame. The writer
    // runs one store at a time, in order.
    UserDefaults* defaults = &m_defaults;
    m_timelineStoreWriter.start([defaults, stored = std::move(stored)] {
        AppSettingsStore(*defaults).setVideoTimeline(stored, UserDefaults::FileWrite::now);
    });
}

void AppModel::noteProjectChanged() {
    if (!m_document) {
        return;
    }
    ++m_changeCount;
    m_autosave.noteChange();
    if (m_document->hasUnsavedChanges) {
        return;
    }
    m_document->hasUnsavedChanges = true;
    emit documentChanged(m_document);
}

void AppModel::refreshCompareLane() {
    const PictureSlot* focused = focusedSlot();
    const PictureVersion* active = focused ? focused->activeVersion() : nullptr;
    const PictureVersion* compare = focused ? focused->compareVersion() : nullptr;
    if (!active || !compare || !compare->mediaInfo) {
        m_playerEngine->releaseCompare();
        return;
    }
    m_playerEngine->armCompare(compare->id, compare->mediaInfo->url, focused->id, active->id,
                               m_playerEngine->playerCurrentTime());
}

void AppModel::refreshWaveformCompareCandidate() {
    const PictureSlot* focused = focusedSlot();
    const PictureVersion* compare = focused ? focused->compareVersion() : nullptr;
    m_waveformController->setCompareVersion(compare ? std::optional<QUuid>(compare->id)
                                                    : std::nullopt,
                                            compare ? compare->mediaInfo : std::nullopt);
}

void AppModel::refreshWaveformTimeline() {
    refreshWaveformCompareCandidate();
    m_waveformController->updateTimeline(m_resolvedTimeline, m_timeline.items);
}

void AppModel::applyWindowSizingIfFirstItemChanged() {
    std::optional<WindowSizingKey> key;
    if (!m_timeline.items.empty()) {
        const PictureSlot& first = m_timeline.items.front();
        const PictureVersion* active = first.activeVersion();
        if (active && active->mediaInfo) {
            key = WindowSizingKey{first.id, active->mediaInfo->width, active->mediaInfo->height};
        }
    }
    if (key == m_windowSizingKey) {
        return;
    }
    m_windowSizingKey = key;
    // A first slot that lost its picture leaves the window as it is.
    if (key) {
        applyDefaultWindowSize();
    }
}

void AppModel::noteActiveSlotChanged(const QUuid& slotID) {
    setActiveSlotID(slotID);
    const PictureSlot* slot = slotWithID(slotID);
    const PictureVersion* active = slot ? slot->activeVersion() : nullptr;
    setMediaInfo(active ? active->mediaInfo : std::nullopt);
    refreshOverlaySubstitutions();
    m_waveformController->setActiveSlot(slotID);
    syncStartTimecodeText();
    updateVideoSurfaceState(std::nullopt);
    refreshCompareLane();
    refreshWaveformCompareCandidate();
    if (m_timeline.items.size() > 1 && slot) {
        const uint64_t generation = ++m_activeSlotMessageGeneration;
        publish(m_activeSlotMessage, std::optional<QString>(slotLabel(*slot)),
                &AppModel::activeSlotMessageChanged);
        const QPointer<AppModel> model(this);
        m_scheduler->schedule(activeSlotMessageDuration, [model, generation] {
            if (model && model->m_activeSlotMessageGeneration == generation) {
                model->publish(model->m_activeSlotMessage, std::optional<QString>(),
                               &AppModel::activeSlotMessageChanged);
            }
        });
    }
}

// ---------------------------------------------------------------- inspection and restore

void AppModel::refreshInspectionFlag() {
    const bool wasInspecting = m_isInspectingMedia;
    m_isInspectingMedia = !m_pendingInspections.isEmpty() && !m_mediaInfo;
    if (m_isInspectingMedia != wasInspecting) {
        emit isInspectingMediaChanged(m_isInspectingMedia);
    }
    if (m_isInspectingMedia) {
        ++m_transientStateGeneration;
        publish(m_videoSurfaceState, VideoSurfaceState::loading(),
                &AppModel::videoSurfaceStateChanged);
    } else if (wasInspecting) {
        updateVideoSurfaceState(std::nullopt);
    }
}

void AppModel::showUnsupportedVideo(const std::optional<QString>& reason) {
    const uint64_t generation = ++m_transientStateGeneration;
    publish(m_videoSurfaceState, VideoSurfaceState::unsupported(reason),
            &AppModel::videoSurfaceStateChanged);
    const QPointer<AppModel> model(this);
    m_scheduler->schedule(unsupportedVideoDuration, [model, generation] {
        if (model && model->m_transientStateGeneration == generation) {
            model->updateVideoSurfaceState(std::nullopt);
        }
    });
}

std::optional<ReplacementDurationNote>
AppModel::replacementDurationNote(const QUuid& forSlot) const {
    const auto found = m_replacementDurationNotes.constFind(forSlot);
    if (found == m_replacementDurationNotes.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void AppModel::inspect(const QUuid& versionID) {
    inspectAll({versionID});
}

void AppModel::inspectAll(const std::vector<QUuid>& versionIDs) {
    // Every version counts as pending at once, so that no automatic placement is settled
    // before the last of them has been read; finding the files and starting the readers is
    // spread over turns of the event loop when there are many.
    for (const QUuid& versionID : versionIDs) {
        if (!m_timeline.slot(versionID)) {
            continue;
        }
        const uint64_t generation = m_inspectionGenerations.value(versionID) + 1;
        m_inspectionGenerations.insert(versionID, generation);
        m_pendingInspections.insert(versionID);
        m_inspectionLaunches.push_back({versionID, generation});
    }
    refreshInspectionFlag();
    launchInspections();
}

void AppModel::launchInspections() {
    m_isInspectionLaunchScheduled = false;
    QElapsedTimer elapsed;
    elapsed.start();
    size_t taken = 0;
    for (; taken < m_inspectionLaunches.size(); ++taken) {
        if (taken > 0 &&
            std::chrono::nanoseconds(elapsed.nsecsElapsed()) >= inspectionDrainBudget) {
            break;
        }
        const auto [versionID, generation] = m_inspectionLaunches[taken];
        // Removed, or inspected again, since it was asked for.
        if (m_inspectionGenerations.value(versionID) == generation) {
            launchInspection(versionID, generation);
        }
    }
    m_inspectionLaunches.erase(m_inspectionLaunches.begin(),
                               m_inspectionLaunches.begin() + static_cast<std::ptrdiff_t>(taken));
    if (!m_inspectionLaunches.empty() && !m_isInspectionLaunchScheduled) {
        m_isInspectionLaunchScheduled = true;
        QMetaObject::invokeMethod(this, &AppModel::launchInspections, Qt::QueuedConnection);
    }
}

void AppModel::launchInspection(const QUuid& versionID, uint64_t generation) {
    const PictureSlot* slot = m_timeline.slot(versionID);
    if (!slot) {
        return;
    }
    const auto version = std::find_if(slot->versions.begin(), slot->versions.end(),
                                      [&](const PictureVersion& v) { return v.id == versionID; });
    if (version == slot->versions.end()) {
        return;
    }

    const std::optional<QString> projectFile = m_document ? m_document->url : std::nullopt;
    const MediaPathResolution::Outcome outcome =
        MediaPathResolution::locate(*version, projectFile, m_bookmarkCalls);
    if (outcome.kind == MediaPathResolution::Outcome::Kind::notFound) {
        log([&] {
            return LogLine("slot picture unavailable")
                .field("slot", uuidText(slot->id))
                .field("version", uuidText(versionID))
                .field("name", version->displayName)
                .field("last_path", version->lastKnownPath.value_or(QStringLiteral("unknown")));
        });
        // Finished like a read movie, through the queue, so that a project whose movies are all
        // missing does not run the hub once per version while it opens.
        m_finishedInspections.push_back({versionID, generation, QString(), std::nullopt, false});
        scheduleInspectionDrain();
        return;
    }

    const QString path = outcome.url;
    m_videoStore.beginAccess(versionID, path, version->bookmarkUsesSecurityScope);
    std::optional<SecurityScopedVideoStore::Bookmark> newBookmark = outcome.refreshed;
    if (outcome.kind == MediaPathResolution::Outcome::Kind::relativeToProject) {
        // The file was found beside the project: its bookmark follows it from now on.
        if (auto made = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls)) {
            newBookmark = *made;
        }
    }
    editTimeline([&](VideoTimeline& timeline) {
        timeline.updateVersion(versionID, [&](PictureVersion& v) {
            if (newBookmark) {
                v.bookmark = newBookmark->data;
                v.bookmarkUsesSecurityScope = newBookmark->usesSecurityScope;
            }
            v.displayName = QFileInfo(path).fileName();
            v.lastKnownPath = path;
        });
    });

    const QPointer<AppModel> model(this);
    MediaInspector::inspect(
        path, this, [model, versionID, generation, path](MediaInspector::Result result) {
            // Only queued here: the result is taken, logged and applied by the drain, within
            // its time budget.
            if (!model) {
                return;
            }
            model->m_finishedInspections.push_back(
                {versionID, generation, QFileInfo(path).fileName(),
                 result ? std::optional<MediaInfo>(*result) : std::nullopt, !result});
            model->scheduleInspectionDrain();
        });
}

void AppModel::logInspectionResult(const FinishedInspection& finished) {
    if (finished.failed) {
        log([&] { return LogLine("media inspection failed").field("file", finished.file); });
        return;
    }
    if (!finished.mediaInfo) {
        return;
    }
    const MediaInfo& info = *finished.mediaInfo;
    log([&] {
        return LogLine("media inspection")
            .field("file", finished.file)
            .field("fps", info.frameRate.description())
            .field("nominal", NumberText::shortestDecimal(info.nominalFrameRate))
            .field("duration", info.duration.text())
            .field("timescale", info.trackTimeScale)
            .field("resolution", QString::number(info.width) + QStringLiteral(" × ") +
                                     QString::number(info.height))
            .field("codec", info.codec.value_or(QStringLiteral("unknown")))
            .field("reliability", MediaInfo::text(info.timingReliability));
    });
}

void AppModel::scheduleInspectionDrain() {
    if (m_isInspectionDrainScheduled) {
        return;
    }
    m_isInspectionDrainScheduled = true;
    QMetaObject::invokeMethod(this, &AppModel::drainFinishedInspections, Qt::QueuedConnection);
}

void AppModel::drainFinishedInspections() {
    m_isInspectionDrainScheduled = false;
    // Hundreds of movies read at once finish faster than the main thread can take them one by
    // one: the results of a turn are taken together, within a time budget that keeps the
    // picture and the DAW's messages flowing, and the hub runs once for all of them.
    QElapsedTimer elapsed;
    elapsed.start();
    bool applied = false;
    bool failed = false;
    size_t taken = 0;
    for (; taken < m_finishedInspections.size(); ++taken) {
        if (applied && std::chrono::nanoseconds(elapsed.nsecsElapsed()) >= inspectionDrainBudget) {
            break;
        }
        const FinishedInspection& finished = m_finishedInspections[taken];
        if (m_inspectionGenerations.value(finished.versionID) != finished.generation) {
            continue;
        }
        logInspectionResult(finished);
        finishInspection(finished.versionID, finished.mediaInfo);
        applied = true;
        failed = failed || finished.failed;
    }
    m_finishedInspections.erase(m_finishedInspections.begin(),
                                m_finishedInspections.begin() + static_cast<std::ptrdiff_t>(taken));
    if (!m_finishedInspections.empty()) {
        scheduleInspectionDrain();
    }
    if (!applied) {
        return;
    }
    emit timelineChanged(m_timeline);
    refreshInspectionFlag();
    m_storesTimelineInBackground = true;
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/false);
    m_storesTimelineInBackground = false;
    // After the hub, whose fresh evaluation of the surface would otherwise replace the notice
    // before anyone saw it.
    if (failed) {
        showUnsupportedVideo(unsupportedMediaReason);
    }
}

void AppModel::finishInspection(const QUuid& versionID, const std::optional<MediaInfo>& info) {
    m_timeline.updateVersion(versionID, [&](PictureVersion& v) { v.mediaInfo = info; });
    m_pendingInspections.remove(versionID);
    noteReplacementDurationIfNeeded(versionID, info);
    if (m_pendingInspections.isEmpty()) {
        std::vector<QUuid> placed;
        editTimeline([&](VideoTimeline& timeline) { placed = timeline.settlePendingPlacements(); });
        for (const QUuid& slotID : placed) {
            const PictureSlot* slot = slotWithID(slotID);
            log([&] {
                return LogLine("timeline slot placed automatically")
                    .field("id", uuidText(slotID))
                    .field("start_TC", slot ? slot->startTimecode : QStringLiteral("?"));
            });
        }
    }
}

void AppModel::noteReplacementDurationIfNeeded(const QUuid& versionID,
                                               const std::optional<MediaInfo>& info) {
    const auto found = m_pendingReplacementDurations.find(versionID);
    if (found == m_pendingReplacementDurations.end()) {
        return;
    }
    const std::optional<MediaTime> previous = found.value();
    m_pendingReplacementDurations.erase(found);
    const PictureSlot* slot = m_timeline.slot(versionID);
    if (!previous || !info || !slot) {
        return;
    }
    const double delta = info->duration.seconds() - previous->seconds();
    if (!std::isfinite(delta) || std::fabs(delta) <= ReplacementDurationNote::thresholdSeconds) {
        return;
    }
    m_replacementDurationNotes.insert(slot->id, ReplacementDurationNote{delta});
    log([&] {
        return LogLine("slot picture duration changed")
            .field("slot", uuidText(slot->id))
            .field("version", uuidText(versionID))
            .field("delta_s", NumberText::fixed(delta, 3));
    });
}

void AppModel::forgetVersion(const QUuid& versionID) {
    m_videoStore.endAccess(versionID);
    m_inspectionGenerations.remove(versionID);
    m_pendingInspections.remove(versionID);
}

void AppModel::restoreTimeline() {
    std::optional<VideoTimeline> restored = restoredUnnamedTimeline();
    if (!restored) {
        return;
    }
    editTimeline([&](VideoTimeline& timeline) { timeline = *std::move(restored); });
    timelineDidChange(/*persist=*/false, /*marksProjectChanged=*/true);
    inspectAll(m_timeline.allVersionIDs());
}

std::optional<VideoTimeline> AppModel::restoredUnnamedTimeline() {
    if (std::optional<VideoTimeline> stored = m_settingsStore.videoTimeline()) {
        log([&] {
            return LogLine("timeline restored")
                .field("slots", stored->items.size())
                .field("fps", stored->frameRate.description());
        });
        return stored;
    }
    const std::optional<SecurityScopedVideoStore::Bookmark> legacy = m_videoStore.legacyBookmark();
    if (!legacy) {
        return std::nullopt;
    }
    const QString start = m_defaults.stringValue(QStringLiteral("VideoStartTimecode"))
                              .value_or(defaultVideoStartTimecode);
    std::optional<QString> name;
    if (const auto resolved = SecurityScopedVideoStore::resolve(*legacy, m_bookmarkCalls)) {
        name = QFileInfo(resolved->url).fileName();
    }
    std::optional<VideoTimeline> migrated = TimelineMigration::migrate(
        TimelineMigration::LegacySelection{legacy->data, legacy->usesSecurityScope, start, name},
        m_timeline.frameRate);
    if (migrated) {
        log([&] {
            return LogLine("timeline migrated from 0.5.x bookmark").field("start_TC", start);
        });
    }
    return migrated;
}

// ---------------------------------------------------------------- sync configuration

void AppModel::configurePlaybackSync() {
    std::optional<QString> error;
    if (const PictureSlot* focused = focusedSlot()) {
        const auto parsed = SMPTETimecode::parse(focused->startTimecode, m_timeline.frameRate);
        if (!parsed) {
            error = parsed.error().errorDescription();
        }
    }
    publish(m_videoStartTCError, error, &AppModel::videoStartTCErrorChanged);

    if (m_timeline.items.empty()) {
        playbackSyncController().disable(QStringLiteral("timeline empty"));
    } else {
        QHash<QUuid, QString> sources;
        for (const PictureSlot& slot : m_timeline.items) {
            const PictureVersion* active = slot.activeVersion();
            if (active && active->mediaInfo) {
                sources.insert(slot.id, active->mediaInfo->url);
            }
        }
        playbackSyncController().configure(m_resolvedTimeline, sources);
        // Configuring forgets the DAW's position; handing it back at once puts the picture
        // where the DAW stands under the new timeline without waiting for the next message.
        handleCurrentTimecode(m_now());
    }
    updateVideoSurfaceState(std::nullopt);
}

void AppModel::setVideoStartTC(const QString& text) {
    setVideoStartTCText(SMPTETimecode::maskedInput(text));
    if (const auto focused = focusedSlotID()) {
        setStartTimecode(m_videoStartTCText, *focused);
    } else {
        configurePlaybackSync();
    }
}

bool AppModel::canSetVideoStartToCurrentTC() const {
    return !m_timeline.items.empty() &&
           SMPTETimecode::parse(m_timecode, m_timeline.frameRate).has_value();
}

void AppModel::setVideoStartToCurrentTC() {
    if (m_timeline.items.empty()) {
        return;
    }
    const auto parsed = SMPTETimecode::parse(m_timecode, m_timeline.frameRate);
    if (!parsed) {
        return;
    }
    setVideoStartTC(parsed->description());
}

// ---------------------------------------------------------------- adding movies

VideoOpenPanel AppModel::videoOpenPanel(AppLanguage language, bool allowsMultipleSelection) {
    return VideoOpenPanel::make(language, allowsMultipleSelection);
}

void AppModel::chooseVideo(AppLanguage language) {
    const QPointer<AppModel> model(this);
    m_panels.beginVideoOpenPanel(videoOpenPanel(language, true), [model](const QStringList& paths) {
        if (!model) {
            return;
        }
        QMetaObject::invokeMethod(
            model.data(),
            [model, paths] {
                if (model) {
                    model->openVideos(paths, model->currentLanguage());
                }
            },
            Qt::QueuedConnection);
    });
}

void AppModel::openVideos(const QStringList& paths, AppLanguage language) {
    if (paths.size() >= 2 || (paths.size() == 1 && !m_timeline.items.empty())) {
        openImportPlanner(paths, std::nullopt, language);
        return;
    }
    appendVideos(paths);
}

void AppModel::openImportPlanner(const QStringList& paths, const std::optional<QUuid>& slotID,
                                 AppLanguage language) {
    if (m_importPlannerWindow == nullptr) {
        return;
    }
    auto access = std::make_shared<ImportFileAccess>(m_bookmarkCalls);
    const PlannerOpening opening = plannerOpening();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.push_back(QUrl::fromLocalFile(path));
    }
    auto plan = std::make_unique<ImportPlanModel>(
        urls, m_timeline, this, access, incomingTimecodeForPlanner(), opening.kind,
        opening.gridStart, opening.gridStep, slotID, [calls = m_bookmarkCalls](const QUrl& url) {
            return SecurityScopedVideoStore::makeBookmark(url.toLocalFile(), calls);
        });
    log([&] {
        return LogLine("import planner opened")
            .field("files", paths.size())
            .field("destination", slotID ? "version" : "new")
            .field("scheme", ImportSchemeKinds::rawValue(plan->schemeKind()));
    });
    const QPointer<ImportPlanModel> shown = plan.get();
    const QPointer<AppModel> model = this;
    m_importPlannerWindow->show(std::move(plan), static_cast<int>(paths.size()), language,
                                [model](ImportPlanModel& finished, bool applied) {
                                    if (model) {
                                        model->finishImportPlan(finished, applied);
                                    }
                                });
    if (shown) {
        inspectForPlanner(*shown);
    }
}

void AppModel::inspectForPlanner(ImportPlanModel& plan) {
    const QPointer<ImportPlanModel> weakPlan = &plan;
    for (const ImportPlanRow& row : plan.allRows()) {
        if (!row.isImportable()) {
            continue;
        }
        const QUuid rowID = row.id;
        const QString path = row.path();
        // Both readings run off the main thread; the model as context drops them once it is
        // gone, and a plan closed meanwhile is no longer told.
        MediaInspector::inspect(path, this, [this, weakPlan, rowID, path](auto result) {
            MediaInspector::hasAudioTrack(path).then(
                this, [weakPlan, rowID, result = std::move(result)](bool hasAudio) {
                    if (!weakPlan) {
                        return;
                    }
                    weakPlan->setInspection(
                        result ? ImportPlanRow::Inspection::ready(*result, hasAudio)
                               : ImportPlanRow::Inspection::unreadable(),
                        rowID);
                });
        });
    }
}

std::optional<SMPTETimecode> AppModel::incomingTimecodeForPlanner() const {
    if (!m_hasReceivedHUITimeDisplay) {
        return std::nullopt;
    }
    const auto timecode = SMPTETimecode::parse(m_timecode, m_timeline.frameRate);
    if (!timecode) {
        return std::nullopt;
    }
    return *timecode;
}

namespace {

const QString importSchemeStartKey = QStringLiteral("ImportSchemeStart");
const QString importSchemeStepKey = QStringLiteral("ImportSchemeStep");
const QString oneHourTimecode = QStringLiteral("01:00:00:00");

} // namespace

AppModel::PlannerOpening AppModel::plannerOpening() const {
    if (m_timeline.items.empty()) {
        return {ImportSchemeKind::hourGrid, oneHourTimecode, oneHourTimecode};
    }
    return {m_settingsStore.importSchemeKind(), plannerGridStart(),
            m_defaults.stringValue(importSchemeStepKey).value_or(oneHourTimecode)};
}

QString AppModel::plannerGridStart() const {
    const QString start = m_defaults.stringValue(importSchemeStartKey).value_or(oneHourTimecode);
    if (m_timeline.items.empty()) {
        return start;
    }
    const FrameRate& rate = m_timeline.frameRate;
    const auto startTimecode = SMPTETimecode::parse(start, rate);
    const auto step = SMPTETimecode::parse(
        m_defaults.stringValue(importSchemeStepKey).value_or(oneHourTimecode), rate);
    if (!startTimecode || !step) {
        return start;
    }
    const int64_t frame = VideoTimeline::gridFrame(
        startTimecode->absoluteFrames(), step->absoluteFrames(), m_timeline.occupiedThroughFrame());
    return ImportPlanner::timecodeText(frame, rate).value_or(startTimecode->description());
}

void AppModel::applyImportPlan(const ImportPlanApplication& application) {
    editTimeline([&](VideoTimeline& timeline) { timeline = application.timeline; });
    for (const QUuid& versionID : application.addedVersionIDs) {
        const PictureSlot* slot = m_timeline.slot(versionID);
        if (!slot) {
            continue;
        }
        const auto version = std::ranges::find_if(
            slot->versions, [&](const PictureVersion& v) { return v.id == versionID; });
        if (version == slot->versions.end()) {
            continue;
        }
        const bool usesSecurityScope = version->bookmarkUsesSecurityScope;
        const auto resolved = SecurityScopedVideoStore::resolve(
            {version->bookmark, usesSecurityScope}, m_bookmarkCalls);
        if (!resolved) {
            continue;
        }
        if (const auto& fresh = resolved->refreshedBookmark) {
            editTimeline([&](VideoTimeline& timeline) {
                timeline.updateVersion(versionID, [&](PictureVersion& v) {
                    v.bookmark = fresh->data;
                    v.bookmarkUsesSecurityScope = fresh->usesSecurityScope;
                });
            });
        }
        m_videoStore.beginAccess(versionID, resolved->url, usesSecurityScope);
    }
    log([&] {
        return LogLine("import planner applied")
            .field("slots", application.newSlotCount)
            .field("versions", application.newVersionCount)
            .field("total_slots", m_timeline.items.size());
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    // The installed timeline grew from the one the planner opened on, so what was read from
    // movies while the planner was open is gone too: every version without its picture
    // information is read again, not only the added ones.
    std::vector<QUuid> toInspect = application.addedVersionIDs;
    for (const PictureSlot& slot : m_timeline.items) {
        for (const PictureVersion& version : slot.versions) {
            if (!version.mediaInfo && std::ranges::find(toInspect, version.id) == toInspect.end()) {
                toInspect.push_back(version.id);
            }
        }
    }
    inspectAll(toInspect);
}

void AppModel::finishImportPlan(ImportPlanModel& plan, bool applied) {
    const FrameRate& rate = plan.snapshot().frameRate;
    const QString storedStart =
        m_defaults.stringValue(importSchemeStartKey).value_or(oneHourTimecode);
    const QString storedStep =
        m_defaults.stringValue(importSchemeStepKey).value_or(oneHourTimecode);
    // Half-typed grid texts ("01:0") would become the next planner's grid: only texts that
    // read as timecodes replace what is stored.
    QString start = plan.didSetGridStart() ? plan.gridStartText() : storedStart;
    if (!SMPTETimecode::parse(start, rate)) {
        start = storedStart;
    }
    QString step = plan.gridStepText();
    if (!SMPTETimecode::parse(step, rate)) {
        step = storedStep;
    }
    m_settingsStore.setImportScheme(plan.schemeKind(), start, step);
    if (!applied) {
        log([] { return LogLine("import planner cancelled"); });
    }
    plan.access().endAllAccess();
}

void AppModel::appendVideos(QStringList paths) {
    FileNameOrder::sort(paths);
    std::vector<QUuid> added;
    for (const QString& path : paths) {
        if (!VideoFileSupport::isMovieFilePath(path)) {
            log([&] {
                return LogLine("media rejected")
                    .field("path", path)
                    .field("reason", "unsupported file extension");
            });
            showUnsupportedVideo(unsupportedMediaReason);
            continue;
        }
        const auto bookmark = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls);
        if (!bookmark) {
            log([&] { return LogLine("bookmark creation failed").field("path", path); });
            continue;
        }
        const bool joinsOthers = !m_timeline.items.empty();
        const QString start = joinsOthers
                                  ? m_timeline.defaultStartTimecodeForNewSlot(m_videoStartTCText)
                                  : m_videoStartTCText;
        const PictureVersion version =
            PictureVersion::forMovieFile(path, bookmark->data, bookmark->usesSecurityScope);
        PictureSlot slot = PictureSlot::make(std::nullopt, std::nullopt, start, true,
                                             /*isStartTimecodeAutomatic=*/joinsOthers,
                                             /*awaitsAutomaticPlacement=*/joinsOthers, {version});
        const QUuid slotID = slot.id;
        for (const PictureVersion& v : slot.versions) {
            added.push_back(v.id);
        }
        editTimeline([&](VideoTimeline& timeline) { timeline.items.push_back(std::move(slot)); });
        log([&] {
            return LogLine("timeline slot added")
                .field("id", uuidText(slotID))
                .field("file", version.displayName)
                .field("start_TC", start)
                .field("slots", m_timeline.items.size());
        });
    }
    if (added.empty()) {
        return;
    }
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    inspectAll(added);
}

void AppModel::addPictureVersions(const QUuid& toSlot, const QStringList& from,
                                  AppLanguage language) {
    if (from.size() >= 2) {
        openImportPlanner(from, toSlot, language);
    } else if (from.size() == 1) {
        addPictureVersion(toSlot, from.front());
    }
}

void AppModel::addPictureVersion(const QUuid& toSlot, const QString& from) {
    const PictureSlot* slot = slotWithID(toSlot);
    if (!slot) {
        return;
    }
    std::optional<PictureVersion> version = makeVersion(from, std::nullopt);
    if (!version) {
        return;
    }
    const PictureVersion* previous = slot->activeVersion();
    std::optional<MediaTime> previousDuration;
    const bool previousKnown = previous && previous->mediaInfo;
    if (previousKnown) {
        previousDuration = previous->mediaInfo->duration;
    }
    const QUuid versionID = version->id;
    const QString file = version->displayName;
    std::optional<QUuid> addedTo;
    editTimeline([&](VideoTimeline& timeline) {
        addedTo = timeline.addVersion(*std::move(version), toSlot);
    });
    if (!addedTo) {
        return;
    }
    m_replacementDurationNotes.remove(toSlot);
    if (previousKnown) {
        m_pendingReplacementDurations.insert(versionID, previousDuration);
    }
    const PictureSlot* changed = slotWithID(toSlot);
    log([&] {
        const PictureVersion* compare = changed->compareVersion();
        return LogLine("slot version added")
            .field("slot", uuidText(toSlot))
            .field("version", uuidText(versionID))
            .field("file", file)
            .field("versions", changed->versions.size())
            .field("compare", compare ? uuidText(compare->id) : QStringLiteral("none"));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    inspect(versionID);
}

std::optional<PictureVersion> AppModel::makeVersion(const QString& path,
                                                    const std::optional<QString>& label) {
    if (!VideoFileSupport::isMovieFilePath(path)) {
        showUnsupportedVideo(unsupportedMediaReason);
        return std::nullopt;
    }
    const auto bookmark = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls);
    if (!bookmark) {
        log([&] { return LogLine("bookmark creation failed").field("path", path); });
        return std::nullopt;
    }
    PictureVersion version =
        PictureVersion::forMovieFile(path, bookmark->data, bookmark->usesSecurityScope);
    version.label = label;
    version.importedAt = QDateTime::currentDateTimeUtc();
    return version;
}

void AppModel::chooseVersionForPictureSlot(AppLanguage language) {
    if (!focusedSlotID()) {
        return;
    }
    const QPointer<AppModel> model(this);
    m_panels.beginVideoOpenPanel(
        videoOpenPanel(language, true), [model, language](const QStringList& paths) {
            if (!model) {
                return;
            }
            QMetaObject::invokeMethod(
                model.data(),
                [model, paths, language] {
                    // The focus may have moved while the panel was open.
                    const auto focused = model ? model->focusedSlotID() : std::nullopt;
                    if (focused && !paths.isEmpty()) {
                        model->addPictureVersions(*focused, paths, language);
                    }
                },
                Qt::QueuedConnection);
        });
}

void AppModel::chooseVideoFile(AppLanguage language,
                               std::function<void(const QString& path)> then) {
    const QPointer<AppModel> model(this);
    m_panels.beginVideoOpenPanel(videoOpenPanel(language, false),
                                 [model, then = std::move(then)](const QStringList& paths) {
                                     if (!model || paths.isEmpty()) {
                                         return;
                                     }
                                     QMetaObject::invokeMethod(
                                         model.data(),
                                         [model, then, path = paths.front()] {
                                             if (model) {
                                                 then(path);
                                             }
                                         },
                                         Qt::QueuedConnection);
                                 });
}

void AppModel::chooseFileForSlot(const QUuid& slotID, AppLanguage language) {
    chooseVideoFile(language,
                    [this, slotID](const QString& path) { addPictureVersion(slotID, path); });
}

void AppModel::chooseFileForVersion(const QUuid& versionID, AppLanguage language) {
    chooseVideoFile(language,
                    [this, versionID](const QString& path) { replaceVersion(versionID, path); });
}

// ---------------------------------------------------------------- slot edits

void AppModel::setStartTimecode(const QString& text, const QUuid& forSlot) {
    const QString masked = SMPTETimecode::maskedInput(text);
    if (const auto index = m_timeline.index(forSlot)) {
        editTimeline([&](VideoTimeline& timeline) {
            PictureSlot& slot = timeline.items[*index];
            slot.startTimecode = masked;
            slot.isStartTimecodeAutomatic = false;
        });
    }
    if (focusedSlotID() == forSlot) {
        setVideoStartTCText(masked);
    }
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::setPictureNavigatorSnap(PictureNavigatorSnap snap) {
    publish(m_pictureNavigatorSnap, snap, &AppModel::pictureNavigatorSnapChanged);
    if (!m_document) {
        (void)m_defaults.set(QStringLiteral("PictureNavigatorSnap"),
                             PictureNavigatorSnaps::texts.text(snap));
    } else {
        noteProjectChanged();
    }
}

void AppModel::selectSlot(const std::optional<QUuid>& slotID) {
    if (slotID && slotID == m_selectedSlotID) {
        setSelectedSlotID(std::nullopt);
    } else {
        setSelectedSlotID(slotID);
    }
}

void AppModel::moveSlot(const PictureNavigatorDragSession& session) {
    const std::optional<PictureNavigatorDragRequest> request = session.finishedRequest();
    if (!request) {
        return;
    }
    log([&] {
        return LogLine("navigator slot moved")
            .field("id", uuidText(request->slotID))
            .field("start_tc", request->startTimecode);
    });
    setStartTimecode(request->startTimecode, request->slotID);
}

void AppModel::setSlotEnabled(bool enabled, const QUuid& forSlot) {
    if (const auto index = m_timeline.index(forSlot)) {
        editTimeline([&](VideoTimeline& timeline) { timeline.items[*index].isEnabled = enabled; });
    }
    log([&] {
        return LogLine("timeline slot")
            .field("enabled", enabled ? "true" : "false")
            .field("id", uuidText(forSlot));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::removeSlot(const QUuid& slotID) {
    if (const PictureSlot* slot = slotWithID(slotID)) {
        for (const QUuid& versionID : slot->versionIDsInOrder()) {
            forgetVersion(versionID);
        }
    }
    editTimeline([&](VideoTimeline& timeline) { timeline.remove(slotID); });
    if (m_activeSlotID == slotID) {
        setActiveSlotID(std::nullopt);
    }
    m_replacementDurationNotes.remove(slotID);
    log([&] {
        return LogLine("timeline slot removed")
            .field("id", uuidText(slotID))
            .field("slots", m_timeline.items.size());
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::duplicateSlot(const QUuid& slotID) {
    if (!m_timeline.index(slotID)) {
        return;
    }
    std::optional<QUuid> copyID;
    editTimeline(
        [&](VideoTimeline& timeline) { copyID = timeline.duplicate(slotID, timeline.frameRate); });
    if (!copyID) {
        return;
    }
    log([&] {
        return LogLine("timeline slot duplicated")
            .field("id", uuidText(slotID))
            .field("copy", uuidText(*copyID));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    if (const PictureSlot* copy = slotWithID(*copyID)) {
        for (const QUuid& versionID : copy->versionIDsInOrder()) {
            inspect(versionID);
        }
    }
}

void AppModel::moveSlots(const std::vector<int>& fromOffsets, int toOffset) {
    const int count = static_cast<int>(m_timeline.items.size());
    const std::set<int> moving(fromOffsets.begin(), fromOffsets.end());
    editTimeline([&](VideoTimeline& timeline) {
        std::vector<PictureSlot> moved;
        std::vector<PictureSlot> before;
        std::vector<PictureSlot> after;
        for (int i = 0; i < count; ++i) {
            PictureSlot& slot = timeline.items[static_cast<size_t>(i)];
            if (moving.contains(i)) {
                moved.push_back(std::move(slot));
            } else if (i < toOffset) {
                before.push_back(std::move(slot));
            } else {
                after.push_back(std::move(slot));
            }
        }
        timeline.items.clear();
        for (auto* part : {&before, &moved, &after}) {
            std::move(part->begin(), part->end(), std::back_inserter(timeline.items));
        }
    });
    log([&] { return LogLine("timeline reordered").field("slots", m_timeline.items.size()); });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::clearTimeline() {
    for (const QUuid& versionID : m_timeline.allVersionIDs()) {
        m_videoStore.endAccess(versionID);
    }
    m_inspectionGenerations.clear();
    m_pendingInspections.clear();
    m_pendingReplacementDurations.clear();
    m_replacementDurationNotes.clear();
    editTimeline([](VideoTimeline& timeline) { timeline.items.clear(); });
    setActiveSlotID(std::nullopt);
    // The next first picture sizes the window again.
    m_windowSizingKey.reset();
    m_playerEngine->unload();
    log([] { return QStringLiteral("timeline cleared"); });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::setSlotName(const std::optional<QString>& name, const QUuid& forSlot) {
    std::optional<QString> trimmed;
    if (name && !name->trimmed().isEmpty()) {
        trimmed = name->trimmed();
    }
    const PictureSlot* slot = slotWithID(forSlot);
    if (slot ? slot->name == trimmed : !trimmed) {
        return;
    }
    if (const auto index = m_timeline.index(forSlot)) {
        editTimeline([&](VideoTimeline& timeline) { timeline.items[*index].name = trimmed; });
    }
    log([&] {
        return LogLine("slot renamed")
            .field("id", uuidText(forSlot))
            .field("name", trimmed.value_or(QStringLiteral("(file name)")));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

// ---------------------------------------------------------------- version edits

void AppModel::replaceVersion(const QUuid& versionID, const QString& from) {
    const PictureSlot* slot = m_timeline.slot(versionID);
    if (!slot) {
        return;
    }
    const auto old = std::find_if(slot->versions.begin(), slot->versions.end(),
                                  [&](const PictureVersion& v) { return v.id == versionID; });
    if (old == slot->versions.end()) {
        return;
    }
    const QUuid slotID = slot->id;
    std::optional<PictureVersion> replacement = makeVersion(from, old->label);
    if (!replacement) {
        return;
    }
    const QUuid newID = replacement->id;
    const QString file = replacement->displayName;
    std::optional<PictureVersion> replaced;
    editTimeline([&](VideoTimeline& timeline) {
        replaced = timeline.replaceVersion(versionID, *std::move(replacement));
    });
    if (!replaced) {
        return;
    }
    forgetVersion(versionID);
    m_replacementDurationNotes.remove(slotID);
    m_pendingReplacementDurations.insert(
        newID, replaced->mediaInfo ? std::optional<MediaTime>(replaced->mediaInfo->duration)
                                   : std::nullopt);
    log([&] {
        return LogLine("slot version replaced")
            .field("slot", uuidText(slotID))
            .field("version", uuidText(newID))
            .field("replaced", uuidText(versionID))
            .field("file", file);
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    inspect(newID);
}

bool AppModel::isCompareArmedInPictureSlot() const {
    const PictureSlot* focused = focusedSlot();
    return focused && focused->compareVersion();
}

void AppModel::setActiveVersion(const QUuid& versionID, const QUuid& inSlot) {
    const PictureSlot* slot = slotWithID(inSlot);
    if (!slot) {
        return;
    }
    const PictureVersion* active = slot->activeVersion();
    if (active && active->id == versionID) {
        return;
    }
    if (const PictureVersion* compare = slot->compareVersion();
        compare && compare->id == versionID) {
        toggleCompare(inSlot, CompareSwitchOrigin::versionList);
        return;
    }
    const auto known = std::find_if(slot->versions.begin(), slot->versions.end(),
                                    [&](const PictureVersion& v) { return v.id == versionID; });
    if (known == slot->versions.end()) {
        return;
    }
    const size_t index = *m_timeline.index(inSlot);
    editTimeline(
        [&](VideoTimeline& timeline) { timeline.items[index].setActiveVersion(versionID); });
    log([&] {
        return LogLine("slot active version set")
            .field("slot", uuidText(inSlot))
            .field("version", uuidText(versionID));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::toggleCompare(const QUuid& inSlot, CompareSwitchOrigin origin) {
    const PictureSlot* slot = slotWithID(inSlot);
    if (!slot || !slot->compareVersion()) {
        return;
    }
    // The lanes are exchanged before the timeline changes, so the picture switches at once
    // to the movie that is already loaded.
    const bool layerSwap = focusedSlotID() == inSlot && m_playerEngine->swapWithCompare();
    editTimeline([&](VideoTimeline& timeline) { timeline.toggleCompare(inSlot); });
    const PictureSlot* switched = slotWithID(inSlot);
    const QString originText = compareSwitchOriginText(origin);
    log([&] {
        const PictureVersion* active = switched->activeVersion();
        const PictureVersion* compare = switched->compareVersion();
        return LogLine("slot compare switched")
            .field("slot", uuidText(inSlot))
            .field("origin", originText)
            .field("active", active ? uuidText(active->id) : QStringLiteral("none"))
            .field("compare", compare ? uuidText(compare->id) : QStringLiteral("none"))
            .field("layer_swap", layerSwap ? "true" : "false");
    });
    if (const std::optional<QString> burst = m_compareSwitchWatch.record(originText, m_now())) {
        log([&] { return *burst; });
    }
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::setCompareVersion(const std::optional<QUuid>& versionID, const QUuid& inSlot) {
    const auto index = m_timeline.index(inSlot);
    if (!index) {
        return;
    }
    if (m_timeline.items[*index].compareVersionID == versionID) {
        return;
    }
    editTimeline(
        [&](VideoTimeline& timeline) { timeline.items[*index].setCompareVersion(versionID); });
    const std::optional<QUuid>& compare = m_timeline.items[*index].compareVersionID;
    log([&] {
        return LogLine("slot compare version set")
            .field("slot", uuidText(inSlot))
            .field("version", compare ? uuidText(*compare) : QStringLiteral("none"));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

bool AppModel::moveVersion(const QUuid& versionID, const QUuid& toSlot) {
    // A refused move changes nothing, so the timeline is edited in place and announced only
    // when the version moved.
    const VideoTimeline::MoveResult result = m_timeline.moveVersion(versionID, toSlot);
    if (!result.moved) {
        return false;
    }
    emit timelineChanged(m_timeline);
    if (result.removedSlotID) {
        if (m_activeSlotID == result.removedSlotID) {
            setActiveSlotID(std::nullopt);
        }
        if (m_selectedSlotID == result.removedSlotID) {
            setSelectedSlotID(std::nullopt);
        }
        m_replacementDurationNotes.remove(*result.removedSlotID);
    }
    log([&] {
        return LogLine("slot version moved")
            .field("version", uuidText(versionID))
            .field("to_slot", uuidText(toSlot))
            .field("emptied",
                   result.removedSlotID ? uuidText(*result.removedSlotID) : QStringLiteral("none"))
            .field("slots", m_timeline.items.size());
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    return true;
}

bool AppModel::mergeSlot(const QUuid& sourceSlotID, const QUuid& into) {
    if (sourceSlotID == into || !slotWithID(into)) {
        return false;
    }
    const PictureSlot* source = slotWithID(sourceSlotID);
    if (!source || source->versions.empty()) {
        return false;
    }
    const std::vector<QUuid> versions = source->versionIDsInOrder();
    bool anyMoved = false;
    for (const QUuid& versionID : versions) {
        VideoTimeline::MoveResult result;
        editTimeline(
            [&](VideoTimeline& timeline) { result = timeline.moveVersion(versionID, into); });
        anyMoved = anyMoved || result.moved;
    }
    if (!anyMoved) {
        return false;
    }
    if (m_activeSlotID == sourceSlotID) {
        setActiveSlotID(std::nullopt);
    }
    if (m_selectedSlotID == sourceSlotID) {
        setSelectedSlotID(std::nullopt);
    }
    m_replacementDurationNotes.remove(sourceSlotID);
    log([&] {
        return LogLine("slots merged")
            .field("source", uuidText(sourceSlotID))
            .field("into", uuidText(into))
            .field("slots", m_timeline.items.size());
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    return true;
}

bool AppModel::extractVersion(const QUuid& versionID) {
    // A refused extraction changes nothing.
    const std::optional<QUuid> newSlotID = m_timeline.extractVersion(versionID);
    if (!newSlotID) {
        return false;
    }
    emit timelineChanged(m_timeline);
    log([&] {
        const PictureSlot* slot = slotWithID(*newSlotID);
        return LogLine("slot version extracted")
            .field("version", uuidText(versionID))
            .field("new_slot", uuidText(*newSlotID))
            .field("start_tc", slot ? slot->startTimecode : QString())
            .field("slots", m_timeline.items.size());
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    return true;
}

void AppModel::removeVersion(const QUuid& versionID) {
    const PictureSlot* slot = m_timeline.slot(versionID);
    if (!slot) {
        return;
    }
    const QUuid slotID = slot->id;
    bool removed = false;
    if (slot->versions.size() >= 2) {
        editTimeline([&](VideoTimeline& timeline) { removed = timeline.removeVersion(versionID); });
    }
    if (!removed) {
        log([&] {
            return LogLine("slot version removal refused")
                .field("slot", uuidText(slotID))
                .field("version", uuidText(versionID))
                .words(QStringLiteral("— the last one"));
        });
        return;
    }
    forgetVersion(versionID);
    m_pendingReplacementDurations.remove(versionID);
    log([&] {
        return LogLine("slot version removed")
            .field("slot", uuidText(slotID))
            .field("version", uuidText(versionID));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::setVersionLabel(const std::optional<QString>& label, const QUuid& forVersion) {
    std::optional<QString> trimmed;
    if (label && !label->trimmed().isEmpty()) {
        trimmed = label->trimmed();
    }
    if (!m_timeline.slot(forVersion)) {
        return;
    }
    editTimeline([&](VideoTimeline& timeline) {
        timeline.updateVersion(forVersion, [&](PictureVersion& v) { v.label = trimmed; });
    });
    log([&] {
        return LogLine("slot version labelled")
            .field("version", uuidText(forVersion))
            .field("label", trimmed.value_or(QStringLiteral("(file name)")));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

// ---------------------------------------------------------------- projects

void AppModel::setDocument(std::optional<ProjectDocument> document) {
    m_document = std::move(document);
    emit documentChanged(m_document);
}

void AppModel::setPendingRecoveryURL(const std::optional<QString>& url) {
    publish(m_pendingRecoveryURL, url, &AppModel::pendingRecoveryURLChanged);
}

void AppModel::resetAutosave() {
    m_autosave = ProjectAutosave{};
    ++m_recoveryGeneration;
}

ProjectSession AppModel::currentSession() const {
    ProjectSession session;
    session.timeline = m_timeline;
    session.overlay = m_overlaySettings;
    session.overlay.timecode = m_timecodeOverlayController->settings();
    session.overlay.textWatermark = m_textWatermarkController->settings();
    session.overlay.imageWatermark = m_imageWatermarkController->settings();
    session.picture = m_pictureAdjustments;
    session.audio = m_videoAudioSettings;
    session.waveform = m_waveformController->settings();
    session.navigatorSnap = m_pictureNavigatorSnap;
    return session;
}

void AppModel::finishRecoveryWriteInFlight() {
    // Every caller is about to delete the copy or start the work over, so the copy's result is
    // dropped. The generation moves first: waiting can run a copy that has not started yet on
    // this thread and deliver its result at once, inside the wait.
    ++m_recoveryGeneration;
    if (m_recoveryWrite.isValid() && !m_recoveryWrite.isFinished()) {
        m_recoveryWrite.waitForFinished();
    }
}

bool AppModel::write(OrsanProject project, const QString& path) {
    project.session = currentSession();
    // A recovery copy still being written must land before the save deletes it, never after.
    finishRecoveryWriteInFlight();
    const auto written = OrsanProjectFile::write(project, path);
    if (!written) {
        const QString description = written.error().description;
        publish(m_errorMessage, std::optional<QString>(description),
                &AppModel::errorMessageChanged);
        log([&] { return QStringLiteral("project save failed error=") + description; });
        return false;
    }
    setDocument(ProjectDocument{*written, path, false});
    ProjectRecoveryStore::discard(written->projectID, m_recoveryDirectory, path);
    // A copy begun before the save belongs to the work as it was; its result is dropped.
    ++m_recoveryGeneration;
    m_autosave.noteSaved(QDateTime::currentDateTimeUtc());
    setPendingRecoveryURL(std::nullopt);
    log([&] {
        return LogLine("project saved")
            .field("name", written->projectName)
            .field("slots", m_timeline.items.size());
    });
    return true;
}

bool AppModel::saveDocument() {
    if (!m_document || !m_document->url) {
        return false;
    }
    (void)write(m_document->project, *m_document->url);
    return true;
}

void AppModel::saveDocumentAs(const QString& path) {
    OrsanProject project =
        m_document ? m_document->project
                   : OrsanProject::created(QFileInfo(path).completeBaseName(), currentSession(),
                                           QDateTime::currentDateTimeUtc());
    // A project saved for the first time under a name leaves its unnamed copies behind.
    const bool wasUnnamed = m_document && !m_document->url;
    const QUuid projectID = project.projectID;
    if (write(std::move(project), path) && wasUnnamed) {
        ProjectRecoveryStore::discard(projectID, m_recoveryDirectory, std::nullopt);
    }
}

QString AppModel::windowTitle(AppLanguage language) const {
    if (m_document) {
        return m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                               : m_document->project.projectName;
    }
    return language == AppLanguage::russian ? QStringLiteral("Без имени")
                                            : QStringLiteral("Untitled");
}

bool AppModel::confirmDiscardingChanges(AppLanguage language) {
    if (!m_document || !m_document->hasUnsavedChanges) {
        return true;
    }
    switch (unsavedChangesPrompt(language)) {
    case UnsavedChangesAnswer::save:
        // A write that failed keeps the work open: its error is shown, nothing is lost.
        if (saveDocument()) {
            return m_document && !m_document->hasUnsavedChanges;
        }
        return saveWithPanel(language);
    case UnsavedChangesAnswer::discard:
        discardRecoveryOfUnsavedUnnamedProject();
        return true;
    case UnsavedChangesAnswer::cancel:
        return false;
    }
    return false;
}

void AppModel::discardRecoveryOfUnsavedUnnamedProject() {
    if (m_document && !m_document->url) {
        finishRecoveryWriteInFlight();
        ++m_recoveryGeneration;
        ProjectRecoveryStore::discard(m_document->project.projectID, m_recoveryDirectory,
                                      std::nullopt);
    }
}

bool AppModel::saveWithPanel(AppLanguage language) {
    QString name;
    if (m_document) {
        name = m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                               : m_document->project.projectName;
    } else {
        name = windowTitle(language);
    }
    const std::optional<QString> path =
        m_panels.runProjectSavePanel(ProjectFilePanel::forSaving(language, name));
    if (!path) {
        return false;
    }
    saveDocumentAs(*path);
    // Only a file that was written is worth listing.
    if (m_document && m_document->url == *path && !m_document->hasUnsavedChanges) {
        noteRecentProject(*path);
        return true;
    }
    return false;
}

void AppModel::newProject(AppLanguage language) {
    if (!confirmDiscardingChanges(language)) {
        return;
    }
    ProjectSession session = currentSession();
    VideoTimeline empty;
    empty.frameRate = m_timeline.frameRate;
    empty.isFrameRateEstablished = false;
    session.timeline = empty;
    OrsanProject project = OrsanProject::created(
        language == AppLanguage::russian ? QStringLiteral("Без имени") : QStringLiteral("Untitled"),
        session, QDateTime::currentDateTimeUtc());
    finishRecoveryWriteInFlight();
    setDocument(ProjectDocument{std::move(project), std::nullopt, false});
    resetAutosave();
    setPendingRecoveryURL(std::nullopt);
    adopt(session);
    adoptedSessionDidChange();
    log([] { return QStringLiteral("project created, inheriting the current settings"); });
}

void AppModel::chooseProject(AppLanguage language) {
    if (!confirmDiscardingChanges(language)) {
        return;
    }
    const QPointer<AppModel> model(this);
    m_panels.beginProjectOpenPanel(ProjectFilePanel::forOpening(language),
                                   [model, language](const QString& path) {
                                       if (!model) {
                                           return;
                                       }
                                       QMetaObject::invokeMethod(
                                           model.data(),
                                           [model, path, language] {
                                               if (model) {
                                                   model->openProject(path, language);
                                               }
                                           },
                                           Qt::QueuedConnection);
                                   });
}

void AppModel::openProject(const QString& path, AppLanguage language) {
    QFile file(path);
    if (!MediaPathResolution::isRegularFile(path) || !file.open(QIODevice::ReadOnly)) {
        const QString description =
            QStringLiteral("The file “%1” couldn’t be opened.").arg(QFileInfo(path).fileName());
        publish(m_errorMessage, std::optional<QString>(description),
                &AppModel::errorMessageChanged);
        // A path that is missing or not a file never reaches open(), which alone says why.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                               : QFileInfo::exists(path)
                                   ? QStringLiteral("not a regular file")
                                   : QStringLiteral("No such file or directory");
        log([&] {
            return LogLine("project open failed").field("path", path).field("error", reason);
        });
        return;
    }
    auto decoded = OrsanProject::decode(file.readAll(), path);
    if (!decoded) {
        const OrsanProjectError& error = decoded.error();
        publish(m_errorMessage, std::optional<QString>(error.message(language)),
                &AppModel::errorMessageChanged);
        log([&] {
            return LogLine("project open refused")
                .field("path", path)
                .field("reason", error.caseText());
        });
        return;
    }
    openDocument(ProjectDocument{*std::move(decoded), path, false});
    noteRecentProject(path);
}

void AppModel::openDocument(ProjectDocument document) {
    finishRecoveryWriteInFlight();
    setDocument(std::move(document));
    resetAutosave();
    adopt(m_document->project.session);
    adoptedSessionDidChange();
    findPendingRecovery();
    log([&] {
        return LogLine("project opened")
            .field("name", m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                                           : m_document->project.projectName)
            .field("slots", m_timeline.items.size())
            .field("format", m_document->project.formatVersion);
    });
}

void AppModel::adopt(const ProjectSession& session) {
    editTimeline([&](VideoTimeline& timeline) { timeline = session.timeline; });
    m_overlaySettings = session.overlay;
    // In range, as at start; the controller tells its observers only when the settings differ.
    m_timecodeOverlayController->setSettings(session.overlay.timecode.normalized());
    // Normalised by the controller, which does nothing when they are its settings already.
    m_textWatermarkController->updateSettings(session.overlay.textWatermark);
    // Normalised there; the image is loaded again only when the source differs.
    m_imageWatermarkController->updateSettings(session.overlay.imageWatermark);
    // Values from a file are brought into range before they reach the player.
    publish(m_pictureAdjustments, session.picture.normalized(),
            &AppModel::pictureAdjustmentsChanged);
    m_playerEngine->setPictureAdjustments(m_pictureAdjustments);
    publish(m_videoAudioSettings, session.audio.normalized(), &AppModel::videoAudioSettingsChanged);
    m_playerEngine->setAudioSettings(m_videoAudioSettings);
    m_waveformController->updateSettings(session.waveform);
    publish(m_pictureNavigatorSnap, session.navigatorSnap, &AppModel::pictureNavigatorSnapChanged);
}

void AppModel::adoptedSessionDidChange() {
    if (!m_timeline.items.empty()) {
        setVideoStartTCText(m_timeline.items.front().startTimecode);
    }
    // Versions of the work that was replaced are no longer read.
    m_inspectionGenerations.clear();
    m_pendingInspections.clear();
    m_pendingReplacementDurations.clear();
    m_replacementDurationNotes.clear();
    timelineDidChange(/*persist=*/false, /*marksProjectChanged=*/true);
    inspectAll(m_timeline.allVersionIDs());
}

void AppModel::noteRecentProject(const QString& path) {
    RecentProjects recent = m_recentProjects;
    recent.note(path);
    publish(m_recentProjects, recent, &AppModel::recentProjectsChanged);
    (void)m_recentProjects.store(m_defaults);
}

void AppModel::clearRecentProjects() {
    publish(m_recentProjects, RecentProjects(), &AppModel::recentProjectsChanged);
    (void)m_recentProjects.store(m_defaults);
}

void AppModel::setDebugLoggingEnabled(bool enabled) {
    publish(m_debugLoggingEnabled, enabled, &AppModel::debugLoggingEnabledChanged);
    m_diagnostics->setEnabled(enabled);
    (void)m_standardDefaults.set(QStringLiteral("DebugLoggingEnabled"), enabled);
    // The logger is switched first, so this is the first line written after turning it on.
    if (enabled) {
        log([] { return QStringLiteral("Diagnostics enabled"); });
    }
}

bool AppModel::openRecentProject(const QString& path, AppLanguage language) {
    if (!MediaPathResolution::isRegularFile(path)) {
        chooseProject(language);
        return false;
    }
    if (confirmDiscardingChanges(language)) {
        openProject(path, language);
    }
    return true;
}

// ---------------------------------------------------------------- autosave and recovery

void AppModel::autosaveIfDue(const QDateTime& now) {
    if (!m_document || !m_document->hasUnsavedChanges) {
        return;
    }
    const bool isPlaying = std::holds_alternative<VisualTimelineSnapshot::Playing>(
        m_visualTimelineProvider->snapshot().state);
    if (!m_autosave.hasChangesToRecover) {
        return;
    }
    // One copy at a time; the next tick looks again.
    if (m_recoveryWrite.isValid() && !m_recoveryWrite.isFinished()) {
        return;
    }
    if (!m_autosave.shouldWrite(now, isPlaying)) {
        return;
    }
    // The session is taken here, on the main thread; encoding and writing the copy run on a
    // worker so that the tick never waits for the disk.
    OrsanProject project = m_document->project;
    project.session = currentSession();
    const std::optional<QString> projectFile = m_document->url;
    const QString folder = m_recoveryDirectory;
    const uint64_t generation = m_recoveryGeneration;
    const uint64_t changeCount = m_changeCount;
    const QUuid projectID = project.projectID;
    // The worker touches nothing of the model; its result comes back through a continuation
    // that dies with the model.
    m_recoveryWrite = QtConcurrent::run([project = std::move(project), projectFile, folder] {
        const auto written = ProjectRecoveryStore::write(project, folder, projectFile);
        return written ? std::optional<QString>() : written.error().description;
    });
    (void)m_recoveryWrite.then(
        this, [this, projectID, generation, changeCount, now](const std::optional<QString>& error) {
            if (m_recoveryGeneration != generation) {
                return;
            }
            if (error) {
                log([&] { return QStringLiteral("recovery write failed error=") + *error; });
                return;
            }
            m_autosave.noteRecoveryWritten(now);
            // A change made while the copy was written is not in it.
            if (m_changeCount != changeCount) {
                m_autosave.hasChangesToRecover = true;
            }
            log([&] {
                return LogLine("recovery written")
                    .field("project", uuidText(projectID))
                    .field("count", m_autosave.writeCount);
            });
        });
}

bool AppModel::writeRecoveryBeforeQuitting() {
    if (!m_document || !m_document->hasUnsavedChanges) {
        return false;
    }
    if (!m_autosave.hasChangesToRecover) {
        return false;
    }
    // A copy still being written holds the work as it was when it started; it lands first and
    // the last state is written over it.
    finishRecoveryWriteInFlight();
    OrsanProject project = m_document->project;
    project.session = currentSession();
    const auto written = ProjectRecoveryStore::write(project, m_recoveryDirectory, m_document->url);
    if (!written) {
        log([&] {
            return QStringLiteral("recovery write failed error=") + written.error().description;
        });
        return false;
    }
    m_autosave.noteRecoveryWritten(QDateTime::currentDateTimeUtc());
    log([&] {
        return LogLine("recovery written")
            .field("project", uuidText(project.projectID))
            .field("count", m_autosave.writeCount);
    });
    return true;
}

void AppModel::findPendingRecovery() {
    if (!m_document || !m_document->url) {
        return;
    }
    setPendingRecoveryURL(ProjectRecoveryStore::pendingRecovery(
        m_document->project.projectID, m_recoveryDirectory, *m_document->url));
}

void AppModel::recoverPendingChanges() {
    if (!m_pendingRecoveryURL || !m_document) {
        return;
    }
    const QString copyPath = *m_pendingRecoveryURL;
    QFile file(copyPath);
    std::optional<OrsanProject> recovered;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The recovery copy “%1” couldn’t be read: %2")
                    .arg(QFileInfo(copyPath).fileName(), file.errorString());
    } else if (auto decoded = OrsanProject::decode(file.readAll(), *m_document->url)) {
        recovered = *std::move(decoded);
    } else {
        error = decoded.error().description();
    }
    file.close();
    if (!recovered) {
        publish(m_errorMessage, std::optional<QString>(error), &AppModel::errorMessageChanged);
        // Kept aside rather than deleted: it may still hold work someone can rescue by hand.
        const QString aside = copyPath + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::rename(copyPath, aside);
        discardPendingRecovery();
        return;
    }
    adopt(recovered->session);
    adoptedSessionDidChange();
    const QUuid projectID = recovered->projectID;
    setDocument(ProjectDocument{*std::move(recovered), m_document->url, true});
    setPendingRecoveryURL(std::nullopt);
    log([&] { return LogLine("recovery applied").field("project", uuidText(projectID)); });
}

void AppModel::discardPendingRecovery() {
    if (!m_document) {
        return;
    }
    finishRecoveryWriteInFlight();
    ProjectRecoveryStore::discard(m_document->project.projectID, m_recoveryDirectory,
                                  m_document->url);
    setPendingRecoveryURL(std::nullopt);
    log([&] {
        return LogLine("recovery discarded")
            .field("project", uuidText(m_document->project.projectID));
    });
}

// ---------------------------------------------------------------- missing media

std::vector<PictureVersion> AppModel::versionsWithMissingMedia() const {
    std::vector<PictureVersion> missing;
    for (const PictureSlot& slot : m_timeline.items) {
        for (const PictureVersion& version : slot.versions) {
            if (!version.mediaInfo) {
                missing.push_back(version);
            }
        }
    }
    return missing;
}

void AppModel::setMediaSearchCandidates(const std::vector<MediaSearchCandidate>& candidates) {
    publish(m_mediaSearchCandidates, candidates, &AppModel::mediaSearchCandidatesChanged);
}

void AppModel::locateMediaFolder(AppLanguage language) {
    if (const std::optional<QString> folder =
            m_panels.runMediaFolderPanel(ProjectFilePanel::forMediaFolder(language))) {
        searchForMissingMedia(*folder);
    }
}

void AppModel::searchForMissingMedia(const QString& folder) {
    const std::vector<PictureVersion> missing = versionsWithMissingMedia();
    // Listing a large folder and reading the found movies' durations take time: both run on a
    // worker, one movie after another, and the result is published once, complete. The worker
    // touches nothing of the model.
    QtConcurrent::run([missing, folder] {
        std::vector<MediaSearchCandidate> candidates;
        for (const MediaFolderSearch::Match& match : MediaFolderSearch::matches(missing, folder)) {
            MediaSearchCandidate candidate;
            candidate.versionID = match.version.id;
            candidate.displayName = match.version.displayName;
            candidate.url = match.url;
            candidate.storedDurationSeconds = match.version.storedDurationSeconds;
            if (auto asset = MovieAsset::open(match.url)) {
                const double seconds = asset->duration().seconds();
                if (std::isfinite(seconds) && seconds > 0) {
                    candidate.foundDurationSeconds = seconds;
                }
            }
            candidates.push_back(std::move(candidate));
        }
        return candidates;
    })
        .then(this, [this, folder, missingCount = missing.size()](
                        const std::vector<MediaSearchCandidate>& candidates) {
            setMediaSearchCandidates(candidates);
            const auto mismatched = std::count_if(
                candidates.begin(), candidates.end(),
                [](const MediaSearchCandidate& c) { return c.hasDurationMismatch(); });
            log([&] {
                return LogLine("media search")
                    .field("folder", folder)
                    .field("missing", missingCount)
                    .field("found", candidates.size())
                    .field("mismatched", mismatched);
            });
        });
}

void AppModel::applyMediaSearchCandidates(const std::vector<MediaSearchCandidate>& candidates) {
    for (const MediaSearchCandidate& candidate : candidates) {
        const auto bookmark =
            SecurityScopedVideoStore::makeBookmark(candidate.url, m_bookmarkCalls);
        if (!bookmark) {
            log([&] {
                return LogLine("media search bookmark failed").field("path", candidate.url);
            });
            continue;
        }
        editTimeline([&](VideoTimeline& timeline) {
            timeline.updateVersion(candidate.versionID, [&](PictureVersion& version) {
                version.bookmark = bookmark->data;
                version.bookmarkUsesSecurityScope = bookmark->usesSecurityScope;
                version.displayName = QFileInfo(candidate.url).fileName();
                version.lastKnownPath = candidate.url;
            });
        });
        log([&] {
            return LogLine("media search applied")
                .field("version", uuidText(candidate.versionID))
                .field("path", candidate.url);
        });
    }
    // The list given may be the published one itself, which is emptied next.
    std::vector<QUuid> relinked;
    relinked.reserve(candidates.size());
    for (const MediaSearchCandidate& candidate : candidates) {
        relinked.push_back(candidate.versionID);
    }
    setMediaSearchCandidates({});
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    for (const QUuid& versionID : relinked) {
        inspect(versionID);
    }
}

// ---------------------------------------------------------------- debug commands

QStringList AppModel::debugImportPaths() {
    const QString value =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("ORSAN_DEBUG_IMPORT_FILES"));
    if (value.isEmpty()) {
        return {};
    }
    if (MediaPathResolution::isRegularFile(value)) {
        QFile file(value);
        if (file.open(QIODevice::ReadOnly)) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder(file.readAll());
            if (!decoder.hasError()) {
                QStringList paths;
                for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    // Blanks and tabs only: a carriage return stays part of the path.
                    qsizetype begin = 0;
                    qsizetype end = line.size();
                    const auto blank = [](QChar c) {
                        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
                    };
                    while (begin < end && blank(line[begin])) {
                        ++begin;
                    }
                    while (end > begin && blank(line[end - 1])) {
                        --end;
                    }
                    if (end > begin) {
                        paths << line.mid(begin, end - begin);
                    }
                }
                return paths;
            }
        }
    }
    return value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------- the main window

void AppModel::attachWindow(HostWindow& window) {
    OrsanWindowController& controller = windowController();
    if (!controller.attach(window)) {
        return;
    }
    controller.setAlwaysOnTop(m_alwaysOnTop);
    switch (m_defaultWindowSize) {
    case DefaultWindowSize::actual:
    case DefaultWindowSize::half:
    case DefaultWindowSize::quarter:
        applyDefaultWindowSize();
        break;
    case DefaultWindowSize::rememberLast: {
        const double width =
            m_settingsStore.defaults().plainReal(QStringLiteral("LastWindowContentWidth"));
        const double height =
            m_settingsStore.defaults().plainReal(QStringLiteral("LastWindowContentHeight"));
        if (width > 0 && height > 0) {
            controller.restoreContentSize(QSizeF(width, height));
        }
        break;
    }
    case DefaultWindowSize::fullScreen:
        enterFullScreen();
        break;
    }
}

void AppModel::applyDefaultWindowSize() {
    if (const std::optional<VideoWindowScale> scale =
            VideoWindowScales::forDefaultWindowSize(m_defaultWindowSize)) {
        setVideoSize(*scale);
    } else if (m_defaultWindowSize == DefaultWindowSize::fullScreen) {
        enterFullScreen();
    }
}

void AppModel::enterFullScreen() {
    HostWindow* window = windowController().window();
    if (window && !window->isFullScreen()) {
        window->toggleFullScreen();
    }
}

void AppModel::setVideoSize(VideoWindowScale scale) {
    // The first slot in list order, enabled or not: the picture the timeline opens with.
    const MediaInfo* picture = nullptr;
    if (!m_timeline.items.empty()) {
        const PictureVersion* active = m_timeline.items.front().activeVersion();
        if (active && active->mediaInfo) {
            picture = &*active->mediaInfo;
        }
    }
    if (!picture && m_mediaInfo) {
        picture = &*m_mediaInfo;
    }
    if (!picture) {
        return;
    }
    windowController().setVideoSize(scale, picture->width, picture->height);
}

void AppModel::setAlwaysOnTop(bool alwaysOnTop) {
    publish(m_alwaysOnTop, alwaysOnTop, &AppModel::alwaysOnTopChanged);
    (void)m_settingsStore.defaults().set(QStringLiteral("AlwaysOnTop"), alwaysOnTop);
    windowController().setAlwaysOnTop(alwaysOnTop);
}

PictureOffAnimationStyle AppModel::effectivePictureOffAnimationStyle() const {
    if (m_pictureOffAnimationStyle == PictureOffAnimationStyle::instant || m_prefersReducedMotion) {
        return PictureOffAnimationStyle::instant;
    }
    switch (m_videoSurfaceState.kind) {
    case VideoSurfaceState::Kind::ready:
    case VideoSurfaceState::Kind::variableFrameRate:
        return PictureOffAnimationStyle::crt;
    case VideoSurfaceState::Kind::beforeStart:
    case VideoSurfaceState::Kind::afterEnd:
    case VideoSurfaceState::Kind::unsupported:
    case VideoSurfaceState::Kind::noVideo:
    case VideoSurfaceState::Kind::loading:
    case VideoSurfaceState::Kind::gap:
        break;
    }
    // Nothing on screen to collapse.
    return PictureOffAnimationStyle::instant;
}

void AppModel::setPictureOffAnimationStyle(PictureOffAnimationStyle style) {
    if (style == m_pictureOffAnimationStyle) {
        return;
    }
    publish(m_pictureOffAnimationStyle, style, &AppModel::pictureOffAnimationStyleChanged);
    (void)m_settingsStore.defaults().set(QStringLiteral("PictureOffAnimation"),
                                         PictureOffAnimationStyles::rawValue(style));
}

void AppModel::setDefaultWindowSize(DefaultWindowSize size) {
    publish(m_defaultWindowSize, size, &AppModel::defaultWindowSizeChanged);
    m_settingsStore.setDefaultWindowSize(size);
    applyDefaultWindowSize();
}

void AppModel::revealDiagnosticsLog() {
    log([] { return QStringLiteral("Diagnostics log revealed"); });
    const QString path = m_diagnostics->logFilePath();
    // The line just logged may be what creates the file: it must be there before the file is
    // looked for, or the first reveal after enabling diagnostics would report it missing.
    if (m_diagnostics->isEnabled()) {
        m_diagnostics->waitForPendingWrites();
    }
    if (QFileInfo(path).isFile()) {
        m_revealInFileManager(path);
        return;
    }
    publish(m_errorMessage, std::optional<QString>(diagnosticsLogMissingMessage),
            &AppModel::errorMessageChanged);
}

void AppModel::clearErrorMessage() {
    publish(m_errorMessage, std::optional<QString>(), &AppModel::errorMessageChanged);
}

void AppModel::setWindowServices(WindowServices services) {
    m_windowServices = std::move(services);
}

void AppModel::setImportPlannerWindow(ImportPlannerWindowService* window) {
    m_importPlannerWindow = window;
}

// ---------------------------------------------------------------- settings operations

void AppModel::storeOrMark(const std::function<void()>& store) {
    if (m_document) {
        noteProjectChanged();
        return;
    }
    store();
}

void AppModel::applyPictureAdjustments(const PictureAdjustments& adjustments) {
    publish(m_pictureAdjustments, adjustments, &AppModel::pictureAdjustmentsChanged);
    storeOrMark([this] {
        UserDefaults& defaults = m_settingsStore.defaults();
        const auto write = UserDefaults::FileWrite::coalesced;
        (void)defaults.set(QStringLiteral("PictureBrightness"), m_pictureAdjustments.brightness,
                           write);
        (void)defaults.set(QStringLiteral("PictureContrast"), m_pictureAdjustments.contrast, write);
        (void)defaults.set(QStringLiteral("PictureSaturation"), m_pictureAdjustments.saturation,
                           write);
    });
    m_playerEngine->setPictureAdjustments(m_pictureAdjustments);
}

void AppModel::updatePictureAdjustments(std::optional<double> brightness,
                                        std::optional<double> contrast,
                                        std::optional<double> saturation) {
    PictureAdjustments adjusted = m_pictureAdjustments;
    adjusted.brightness = brightness.value_or(adjusted.brightness);
    adjusted.contrast = contrast.value_or(adjusted.contrast);
    adjusted.saturation = saturation.value_or(adjusted.saturation);
    applyPictureAdjustments(adjusted.normalized());
}

void AppModel::resetPictureAdjustments() {
    applyPictureAdjustments(PictureAdjustments::standard());
}

void AppModel::updateVideoAudioSettings(std::optional<bool> isEnabled, std::optional<bool> isMuted,
                                        std::optional<double> volume,
                                        std::optional<bool> playsDuringScrub) {
    VideoAudioSettings settings = m_videoAudioSettings;
    settings.isEnabled = isEnabled.value_or(settings.isEnabled);
    settings.isMuted = isMuted.value_or(settings.isMuted);
    settings.volume = volume.value_or(settings.volume);
    settings.playsDuringScrub = playsDuringScrub.value_or(settings.playsDuringScrub);
    publish(m_videoAudioSettings, settings.normalized(), &AppModel::videoAudioSettingsChanged);
    storeOrMark([this] { m_settingsStore.setVideoAudioSettings(m_videoAudioSettings); });
    m_playerEngine->setAudioSettings(m_videoAudioSettings);
}

void AppModel::updateTimecodeOverlaySettings(
    const std::function<void(TimecodeOverlaySettings&)>& edit) {
    TimecodeOverlaySettings settings = m_timecodeOverlayController->settings();
    edit(settings);
    settings = settings.normalized();
    if (settings == m_timecodeOverlayController->settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setTimecodeOverlaySettings(settings); });
    // Marking the project changed may have let an observer write the settings meanwhile.
    if (m_timecodeOverlayController->settings() != settings) {
        m_timecodeOverlayController->setSettings(settings);
    }
}

void AppModel::setTimecodeOverlayEnabled(bool isEnabled) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.isEnabled = isEnabled; });
}

void AppModel::setTimecodeOverlayStyle(TimecodeOverlayStyle style) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.style = style; });
}

void AppModel::setTimecodeOverlayPosition(OverlayPosition position) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.position = position; });
}

void AppModel::setTimecodeOverlayFontSize(double fontSize) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.fontSize = fontSize; });
}

void AppModel::setTimecodeOverlayOpacity(double opacity) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.opacity = opacity; });
}

void AppModel::updateImageWatermarkSettings(
    const std::function<void(ImageWatermarkSettings&)>& edit) {
    ImageWatermarkSettings settings = m_imageWatermarkController->settings();
    edit(settings);
    settings = settings.normalized();
    if (settings == m_imageWatermarkController->settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setImageWatermarkSettings(settings); });
    m_imageWatermarkController->updateSettings(settings);
}

void AppModel::setImageWatermarkFile(const QString& path) {
    const QFileInfo file(path);
    const QString extension = file.suffix();
    if (!WatermarkImageLoader::supportedExtensions().contains(extension.toLower())) {
        publish(m_errorMessage,
                std::optional<QString>(
                    WatermarkImageError::unsupportedFormat(extension).englishMessage()),
                &AppModel::errorMessageChanged);
        log([&] {
            return QStringLiteral("image watermark rejected path=") + path +
                   QStringLiteral(" reason=unsupported format");
        });
        return;
    }
    WatermarkImageSource source;
    source.displayName = file.fileName();
    source.path = path;
    if (auto scoped =
            m_bookmarkCalls.create(path, FileBookmark::CreationOption::withSecurityScope)) {
        source.bookmark = *scoped;
    } else if (auto plain = m_bookmarkCalls.create(path, FileBookmark::CreationOption::none)) {
        source.bookmark = *plain;
    }
    // Only a regular file is read, and never more than can be embedded: a larger one keeps
    // its reference but travels without its bytes.
    QFile image(path);
    if (file.isFile() && file.size() <= WatermarkImageSource::maximumEmbeddedBytes &&
        image.open(QIODevice::ReadOnly)) {
        QByteArray bytes = image.read(WatermarkImageSource::maximumEmbeddedBytes + 1);
        if (image.error() == QFileDevice::NoError &&
            bytes.size() <= WatermarkImageSource::maximumEmbeddedBytes) {
            source.embeddedData = std::move(bytes);
        }
    }
    updateImageWatermarkSettings([&](ImageWatermarkSettings& s) {
        s.source = source;
        s.isEnabled = true;
    });
}

void AppModel::clearImageWatermarkFile() {
    updateImageWatermarkSettings([](ImageWatermarkSettings& s) {
        s.source.reset();
        s.isEnabled = false;
    });
}

void AppModel::setImageWatermarkScaleMode(WatermarkScaleMode mode) {
    updateImageWatermarkSettings([mode](ImageWatermarkSettings& s) {
        if (s.scaleMode == WatermarkScaleMode::manual && mode != WatermarkScaleMode::manual &&
            !s.hasCustomOpacity) {
            s.opacity = 0.15;
        }
        s.scaleMode = mode;
    });
}

void AppModel::setImageWatermarkOpacity(double opacity) {
    updateImageWatermarkSettings([opacity](ImageWatermarkSettings& s) {
        s.opacity = opacity;
        s.hasCustomOpacity = true;
    });
}

void AppModel::updateTextWatermarkSettings(
    const std::function<void(TextWatermarkSettings&)>& edit) {
    TextWatermarkSettings settings = m_textWatermarkController->settings();
    edit(settings);
    settings = settings.normalized();
    if (settings == m_textWatermarkController->settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setTextWatermarkSettings(settings); });
    m_textWatermarkController->updateSettings(settings);
}

void AppModel::setWaveformSettings(const std::function<void(WaveformSettings&)>& edit) {
    WaveformSettings settings = m_waveformController->settings();
    edit(settings);
    settings = settings.normalized();
    // No test for an unchanged value: the same settings are kept (or mark the project) again.
    storeOrMark([&] { m_settingsStore.setWaveformSettings(settings); });
    m_waveformController->updateSettings(settings);
}

void AppModel::setWaveformEnabled(bool isEnabled) {
    setWaveformSettings([&](WaveformSettings& s) { s.isEnabled = isEnabled; });
}

void AppModel::setWaveformSpectralColorsEnabled(bool usesSpectralColors) {
    setWaveformSettings([&](WaveformSettings& s) { s.usesSpectralColors = usesSpectralColors; });
}

void AppModel::setWaveformOpacity(double opacity) {
    setWaveformSettings([&](WaveformSettings& s) { s.opacity = opacity; });
}

void AppModel::setWaveformHeight(double heightRatio) {
    setWaveformSettings([&](WaveformSettings& s) { s.heightRatio = heightRatio; });
}

void AppModel::setWaveformVisibleTimeRange(WaveformVisibleTimeRange range) {
    setWaveformSettings([&](WaveformSettings& s) { s.visibleTimeRange = range; });
}

void AppModel::setWaveformVerticalPosition(double position) {
    setWaveformSettings(
        [&](WaveformSettings& s) { s.verticalPosition = WaveformBaselineSnap::snapped(position); });
}

void AppModel::setWaveformBackdropOpacity(double opacity) {
    setWaveformSettings([&](WaveformSettings& s) { s.backdropOpacity = opacity; });
}

void AppModel::showError(const QString& message) {
    publish(m_errorMessage, std::optional<QString>(message), &AppModel::errorMessageChanged);
}

void AppModel::publishOverlayPresets() {
    publish(m_overlayPresets, m_overlayPresetStore->listing(), &AppModel::overlayPresetsChanged);
}

std::optional<OverlayPreset> AppModel::captureOverlayPreset(bool includesWaveform,
                                                            bool includesPicture) const {
    OverlayPresetPayload payload;
    payload.timecode = m_timecodeOverlayController->settings();
    payload.imageWatermark = m_imageWatermarkController->settings();
    payload.textWatermark = m_textWatermarkController->settings();
    try {
        if (includesWaveform) {
            payload.waveform = JSONValue::encode(m_waveformController->settings());
        }
    } catch (const std::exception&) {
        payload.waveform.reset();
    }
    try {
        if (includesPicture) {
            payload.picture = JSONValue::encode(m_pictureAdjustments);
        }
    } catch (const std::exception&) {
        payload.picture.reset();
    }
    auto preset = OverlayPreset::make(payload);
    if (!preset) {
        return std::nullopt;
    }
    return *std::move(preset);
}

void AppModel::saveOverlayPreset(const QString& name, bool includesWaveform, bool includesPicture) {
    const std::optional<OverlayPreset> preset =
        captureOverlayPreset(includesWaveform, includesPicture);
    if (!preset) {
        showError(QStringLiteral("The current settings could not be written to a preset."));
        return;
    }
    if (auto saved = m_overlayPresetStore->save(*preset, name); !saved) {
        showError(saved.error().description());
        return;
    }
    publish(m_currentOverlayPresetName, std::optional<QString>(OverlayPresetStore::sanitized(name)),
            &AppModel::currentOverlayPresetNameChanged);
    publishOverlayPresets();
}

void AppModel::applyOverlayPreset(const OverlayPresetEntry& entry) {
    auto preset = m_overlayPresetStore->load(entry);
    if (!preset) {
        showError(preset.error().description());
        return;
    }
    std::optional<QString> folder;
    if (entry.url) {
        folder = QFileInfo(*entry.url).absolutePath();
    }
    apply(*preset, folder);
    publish(m_currentOverlayPresetName, std::optional<QString>(entry.name),
            &AppModel::currentOverlayPresetNameChanged);
}

void AppModel::apply(const OverlayPreset& preset, const std::optional<QString>& baseDirectory) {
    OverlayPresetPayload current;
    current.timecode = m_timecodeOverlayController->settings();
    current.imageWatermark = m_imageWatermarkController->settings();
    current.textWatermark = m_textWatermarkController->settings();
    QStringList problems;
    const OverlayPresetPayload applied =
        preset.payload(current, [&problems](OverlayPresetSection section, const QString& error) {
            problems << OverlayPresetSections::name(section) + QStringLiteral(": ") + error;
        });

    if (applied.timecode) {
        updateTimecodeOverlaySettings(
            [&](TimecodeOverlaySettings& settings) { settings = *applied.timecode; });
    }
    if (applied.imageWatermark) {
        ImageWatermarkSettings image = *applied.imageWatermark;
        if (image.source) {
            const auto resolved =
                WatermarkImageResolver::resolve(*image.source, baseDirectory, m_bookmarkCalls);
            if (!resolved) {
                problems << resolved.error().englishMessage();
                image.isEnabled = false;
                image.source.reset();
            }
        }
        updateImageWatermarkSettings([&](ImageWatermarkSettings& settings) { settings = image; });
    }
    if (applied.textWatermark) {
        updateTextWatermarkSettings(
            [&](TextWatermarkSettings& settings) { settings = *applied.textWatermark; });
    }
    if (applied.waveform) {
        try {
            const JSONValue merged =
                applied.waveform->merged(JSONValue::encode(m_waveformController->settings()));
            const WaveformSettings waveform = merged.decode<WaveformSettings>();
            storeOrMark([&] { m_settingsStore.setWaveformSettings(waveform); });
            m_waveformController->updateSettings(waveform);
        } catch (const std::exception&) {
            // A waveform section that does not decode is left out silently.
        }
    }
    if (applied.picture) {
        std::optional<PictureAdjustments> picture;
        try {
            picture = applied.picture->decode<PictureAdjustments>();
        } catch (const std::exception&) {
            // Likewise a picture section.
        }
        if (picture) {
            // Brought into the ranges the sliders allow, as every other picture change is.
            applyPictureAdjustments(picture->normalized());
        }
    }

    if (!problems.isEmpty()) {
        const QString joined = problems.join(QStringLiteral("; "));
        log([&] { return QStringLiteral("overlay preset applied with problems: ") + joined; });
        showError(QStringLiteral("The preset was applied without: ") + joined);
    }
}

void AppModel::importOverlayPreset(const QString& path) {
    auto entry = m_overlayPresetStore->importPreset(path);
    if (!entry) {
        showError(entry.error().description());
        return;
    }
    publishOverlayPresets();
    applyOverlayPreset(*entry);
}

void AppModel::renameOverlayPreset(const OverlayPresetEntry& entry, const QString& name) {
    if (auto renamed = m_overlayPresetStore->rename(entry, name); !renamed) {
        showError(renamed.error().description());
        return;
    }
    if (m_currentOverlayPresetName == entry.name) {
        publish(m_currentOverlayPresetName,
                std::optional<QString>(OverlayPresetStore::sanitized(name)),
                &AppModel::currentOverlayPresetNameChanged);
    }
    publishOverlayPresets();
}

void AppModel::deleteOverlayPreset(const OverlayPresetEntry& entry) {
    if (auto removed = m_overlayPresetStore->remove(entry); !removed) {
        showError(removed.error().description());
        return;
    }
    if (m_currentOverlayPresetName == entry.name) {
        publish(m_currentOverlayPresetName, std::optional<QString>(),
                &AppModel::currentOverlayPresetNameChanged);
    }
    if (m_startupOverlayPresetName == entry.name) {
        setStartupOverlayPresetName(std::nullopt);
    }
    publishOverlayPresets();
}

void AppModel::setStartupOverlayPresetName(const std::optional<QString>& name) {
    const std::optional<QString> chosen =
        name && !name->isEmpty() ? name : std::optional<QString>();
    m_settingsStore.setStartupOverlayPresetName(chosen);
    publish(m_startupOverlayPresetName, chosen, &AppModel::startupOverlayPresetNameChanged);
}

void AppModel::reloadOverlayPresets() {
    publishOverlayPresets();
}

void AppModel::revealOverlayPresetFolder() {
    // A folder that cannot be made is still asked for: the file manager says what it finds.
    (void)m_overlayPresetStore->ensureDirectoryExists();
    m_revealInFileManager(m_overlayPresetStore->directory());
}

void AppModel::applyStartupOverlayPresetIfRequested() {
    if (!m_startupOverlayPresetName) {
        return;
    }
    for (const OverlayPresetEntry& entry : m_overlayPresets) {
        if (entry.name == *m_startupOverlayPresetName) {
            applyOverlayPreset(entry);
            return;
        }
    }
}
