/*
 * Brings the application model into operation and restores the timeline of the last run. The log
 * sink is handed out first, then playback starts, the MIDI device opens, the signal timer runs and
 * the timeline comes back. DAW packets flow from the device into the DAW input service, debug
 * commands into perform(). The timeline is taken from the settings store or else migrated from a
 * legacy bookmark, placed in the timeline editor, and its versions are then inspected.
 */
#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Midi/VirtualMIDIDevice.h"
#include "Playback/PictureTransitionController.h"
#include "Playback/PlaybackSyncController.h"
#include "Timeline/TimelineMigration.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>

// ---------------------------------------------------------------- start-up

void AppModel::start() {
    // The flag is set before any work, so a repeated call, even one made from within this
    // sequence, cannot create a second timer or MIDI device.
    if (m_hasStarted) {
        return;
    }
    m_hasStarted = true;

    m_playerEngine->setDiagnosticLog(log().sink());
    m_playback->start();
    // The controller hands the same sink to its glyph cache.
    m_timecodeOverlayController->setDiagnosticLog(log().sink());
    m_textWatermarkController->setDiagnosticLog(log().sink());
    // Writes out the lines of the load made at creation.
    m_imageWatermarkController->setDiagnosticLog(log().sink());
    m_overlayPresetStore->setDiagnosticLog(log().sink());
    m_pictureTransition->setDiagnosticLog(log().sink());
    m_waveformController->setDiagnosticLog(log().sink());

    m_mainWindow->followReducedMotion();

    m_settings->publishOverlayPresets();
    m_settings->applyStartupOverlayPresetIfRequested();

    // A device that cannot be created does not stop the start-up: the method reports the error and
    // returns, and the timer and timeline still follow.
    createMidiDevice();

    // Parented to the model, which therefore deletes it. The precise type asks Qt for millisecond
    // accuracy, where the default coarse timer may drift by about 5 percent of the interval.
    m_signalTimer = new QTimer(this);
    m_signalTimer->setTimerType(Qt::PreciseTimer);
    m_signalTimer->setInterval(signalTickInterval);
    connect(m_signalTimer, &QTimer::timeout, this, &AppModel::signalTimerTick);
    m_signalTimer->start();

    restoreTimeline();
    m_projectDocument->offerRecoveryOfNeverSavedProject();

    if (m_standardDefaults.plainBool(QStringLiteral("OrsanPictureOffOnLaunch"))) {
        m_pictureTransition->turnPictureOff(PictureOffAnimationStyle::instant);
    }
    if (m_standardDefaults.plainBool(QStringLiteral("OrsanFreeRunOnLaunch"))) {
        // The delayed call may come after the model is destroyed. The QPointer is null by then, so
        // the lambda does nothing instead of using a dead object.
        const QPointer<AppModel> model(this);
        m_scheduler->schedule(freeRunLaunchDelay, [model] {
            // Free run started by hand meanwhile is left running.
            if (model && !model->m_dawInput->isFreeRunning()) {
                model->m_dawInput->toggleFreeRun();
            }
        });
    }
}

void AppModel::createMidiDevice() {
    // The device hands packets and commands over on this thread, in arrival order, and
    // closes its port and drops whatever still waits before the model goes.
    VirtualMIDIDevice::Options options;
    options.openPort = m_openMidiPort;
    options.now = m_now;
    options.log = log().sink();
    options.scheduler = m_scheduler;
    // Input that follows a drop arrives through this separate callback, with the same three
    // arguments as ordinary packets, so the input service can tell the two cases apart.
    options.onPacketAfterDrop = [this](std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds,
                                       const HUITimeDisplayDecoder::Snapshot& display) {
        m_dawInput->acceptAfterDroppedInput(bytes, hostTimeNanoseconds, display);
    };
    // These callbacks capture the model without a guard, so they depend on the device being closed
    // before the model goes.
    auto device = VirtualMIDIDevice::create(
        midiDeviceName, [this](OrsanDebugCommand command) { perform(command); },
        [this](std::span<const uint8_t> bytes, uint64_t hostTimeNanoseconds,
               const HUITimeDisplayDecoder::Snapshot& display) {
            m_dawInput->accept(bytes, hostTimeNanoseconds, display);
        },
        std::move(options));
    if (!device) {
        // The program runs on without DAW input; the backend's own words go to the log.
        log()([&] {
            return LogLine("virtual MIDI device failed")
                .field("error", device.error().errorDescription());
        });
        m_dawInput->setHasMidiPorts(false);
        m_mainWindow->showError(device.error().userMessage(m_settings->currentLanguage()));
        return;
    }
    m_midiDevice = std::move(*device);
    if (m_midiDevice->isDebugChannelEnabled()) {
        log()([] { return QStringLiteral("debug command channel open"); });
    }
}

// ---------------------------------------------------------------- the timeline of the last run

void AppModel::restoreTimeline() {
    // With neither a stored nor a migrated timeline, the editor keeps the one it has and nothing
    // is inspected.
    std::optional<VideoTimeline> restored = restoredUnnamedTimeline();
    if (!restored) {
        return;
    }
    // The edit asks for no store, for a migrated timeline as well as a stored one. The content is
    // moved out here, so the inspection below reads its identities from the editor.
    m_timelineEditor->edit([&](VideoTimeline& timeline) { timeline = *std::move(restored); },
                           TimelineEditorService::Persistence::notStored);
    m_movieIntake->inspectAll(m_timelineEditor->timeline().allVersionIDs());
}

// A stored timeline wins outright; the legacy bookmark is looked at only when there is none.
std::optional<VideoTimeline> AppModel::restoredUnnamedTimeline() {
    if (std::optional<VideoTimeline> stored = m_settingsStore.videoTimeline()) {
        log()([&] {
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
                              .value_or(DawInputService::defaultVideoStartTimecode);
    // A bookmark that does not resolve does not end the migration: the name stays empty and the
    // bookmark data is passed on all the same.
    std::optional<QString> name;
    if (const auto resolved = SecurityScopedVideoStore::resolve(*legacy, m_bookmarkCalls)) {
        name = QFileInfo(resolved->url).fileName();
    }
    std::optional<VideoTimeline> migrated = TimelineMigration::migrate(
        TimelineMigration::LegacySelection{legacy->data, legacy->usesSecurityScope, start, name},
        m_timelineEditor->timeline().frameRate);
    if (migrated) {
        log()([&] {
            return LogLine("timeline migrated from 0.5.x bookmark").field("start_TC", start);
        });
    }
    return migrated;
}
