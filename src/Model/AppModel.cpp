#include "Model/AppModel.h"

#include "Midi/VirtualMIDIDevice.h"
#include "Model/MotionPreference.h"
#include "Model/PanelsAndAlerts.h"
#include "Playback/PictureTransitionController.h"
#include "Playback/PlaybackSyncConfiguration.h"
#include "Playback/PlaybackSyncController.h"
#include "Project/ProjectSession.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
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
    , m_settingsStore(defaults) {
    // The owned components.
    m_diagnostics = std::make_unique<DiagnosticsLogger>(
        m_standardDefaults,
        options.diagnosticsLogFilePath.isEmpty() ? DiagnosticsLogger::defaultLogFilePath()
                                                 : options.diagnosticsLogFilePath,
        std::move(options.systemLog));
    m_playerEngine = std::make_unique<VideoPlayerEngine>(std::move(options.makePlayer), m_now);
    m_visualTimelineProvider = std::make_unique<VisualTimelinePositionProvider>();
    m_pictureTransition = std::make_unique<PictureTransitionController>(m_scheduler);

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
    m_pictureTransition->setDiagnosticLog(logSink());

    connect(&m_motion, &MotionPreference::changed, this, [this] {
        publish(m_prefersReducedMotion, m_motion.prefersReducedMotion(),
                &AppModel::prefersReducedMotionChanged);
    });

    createMidiDevice();

    m_signalTimer = new QTimer(this);
    m_signalTimer->setTimerType(Qt::PreciseTimer);
    m_signalTimer->setInterval(signalTickInterval);
    connect(m_signalTimer, &QTimer::timeout, this, &AppModel::signalTimerTick);
    m_signalTimer->start();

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
}

// ---------------------------------------------------------------- the signal tick

void AppModel::signalTimerTick() {
    const uint64_t earlier = m_now();
    const uint64_t later = m_now();
    m_connectionMonitor.updateState(later);
    publishConnectionState();
    playbackSyncController().tick(earlier);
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
