#pragma once

#include "Midi/HUIPacketReader.h"
#include "Model/AppModel.h"
#include "Platform/LoopbackMidiPort.h"
#include "Playback/PlaybackSyncController.h"
#include "Timeline/TimelineDefaults.h"
#include "Timeline/TimelineResolver.h"
#include "support/FakeMoviePlayer.h"
#include "support/HostClockUnits.h"
#include "support/HuiTimeDisplayBytes.h"
#include "support/LogLines.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"
#include "support/TestMovies.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// Puts the model in states tests start from, through the services' public operations only: the
// inspection flag, several slots added at once without the import planner, the settings a
// session brings, an error shown, the DAW's timecode and the sync status.
struct AppModelTestAccess {
    // The intake's flag goes up as in the program: a movie is added and its reading is pending
    // while the focused picture is not known (over a known focused picture it stays down, as in
    // the program); the picture area takes it from the intake's signal. It goes down when what
    // is being read is forgotten, as a clearing of the timeline does. The movie's slot stays.
    static void setInspectingMedia(AppModel& model, bool inspecting) {
        MovieIntakeService& intake = model.movieIntake();
        if (inspecting) {
            intake.appendVideos({TestMovies::path(TestMovies::Kind::nineFrames)});
        } else {
            intake.forgetInspections();
            intake.refreshInspectionFlag();
        }
    }
    static void appendVideos(AppModel& model, const QStringList& paths) {
        model.movieIntake().appendVideos(paths);
    }
    // As a project's session brings them: everything else the session holds stays as it is.
    static void setPictureAdjustments(AppModel& model, const PictureAdjustments& adjustments) {
        ProjectSession session;
        model.settings().fillSession(session);
        session.picture = adjustments;
        model.settings().adopt(session);
    }
    static void setVideoAudioSettings(AppModel& model, const VideoAudioSettings& settings) {
        ProjectSession session;
        model.settings().fillSession(session);
        session.audio = settings;
        model.settings().adopt(session);
    }
    // As a whole time display "HH:MM:SS:FF" of the DAW (hexadecimal digits, as the DAW may
    // send) leaves it, handed over at host time 0 as the receive thread hands a packet over:
    // read by a reader of its own, so that no earlier packet completes it. Like any display it
    // is followed where a picture is placed at it.
    static void setTimecode(AppModel& model, const QString& timecode) {
        const std::vector<uint8_t> bytes = huiTimeDisplayBytes(timecode);
        HUIPacketReader reader;
        model.dawInput().accept(bytes, 0, reader.read(bytes).display);
    }
    static void setErrorMessage(AppModel& model, const std::optional<QString>& message) {
        if (message) {
            model.mainWindow().showError(*message);
        } else {
            model.mainWindow().clearErrorMessage();
        }
    }
    // As the sync controller's status report publishes them.
    static void setSyncStatus(AppModel& model, const QString& state, std::optional<double> drift) {
        model.dawInput().showSyncStatus(state, drift);
    }
};

namespace AppModelTestSupport {

using namespace HostClockUnits;

// A project without a file, as File > New Project leaves it: the timeline is emptied, every
// other setting of the work stays.
inline void openProject(AppModel& model) {
    model.projectDocument().newProject(AppLanguage::english);
}

// The timeline as an edit leaves it: taken through the hub without being stored.
inline void publishTimeline(AppModel& model, const VideoTimeline& timeline) {
    model.timelineEditor().edit([&](VideoTimeline& edited) { edited = timeline; },
                                TimelineEditorService::Persistence::notStored);
}

// The focused slot's active version holds this picture information, as its inspection leaves
// it, and the hub shows it; without a focused slot, a slot of one version for the movie is
// added first. Nothing is stored.
inline void showFocusedPicture(AppModel& model, const std::optional<MediaInfo>& info) {
    TimelineEditorService& editor = model.timelineEditor();
    editor.edit(
        [&](VideoTimeline& timeline) {
            const std::optional<QUuid> focusedID = editor.focusedSlotID();
            std::optional<size_t> index = focusedID ? timeline.index(*focusedID) : std::nullopt;
            if (!index) {
                if (!info) {
                    return;
                }
                PictureVersion version;
                version.id = QUuid::createUuid();
                version.displayName = QFileInfo(info->url).fileName();
                version.lastKnownPath = info->url;
                timeline.items.push_back(PictureSlot::make(std::nullopt, std::nullopt,
                                                           QStringLiteral("01:00:00:00"), true,
                                                           false, false, {std::move(version)}));
                index = timeline.items.size() - 1;
            }
            PictureSlot& slot = timeline.items[*index];
            for (PictureVersion& version : slot.versions) {
                if (&version == slot.activeVersion()) {
                    version.mediaInfo = info;
                }
            }
        },
        TimelineEditorService::Persistence::notStored);
}

// The diagnostics log as the model's services write to it.
inline ModelLog modelLog(const AppModel& model) {
    return ModelLog(model.diagnostics());
}

// The bytes of a HUI time display of all eight digits "HH:MM:SS:FF".
inline std::vector<uint8_t> timeDisplay(const char* text) {
    return huiTimeDisplayBytes(QString::fromLatin1(text));
}

inline const std::vector<uint8_t> ping{0x90, 0x00, 0x00};

// A model over defaults in a temporary folder, a loopback MIDI port, fake players, a
// scheduler the test moves and a host clock the test sets. Log lines are captured as the
// logger passes them to the system log.
class Harness {
public:
    Harness() { (void)standard.set(QStringLiteral("DebugLoggingEnabled"), true); }

    AppModel& make() {
        model = std::make_unique<AppModel>(defaults, standard, panels, motion, options());
        return *model;
    }

    // What make() gives the model; for an owner that makes the model itself.
    AppModel::Options options() {
        AppModel::Options options;
        options.openMidiPort = opener ? opener : LoopbackMidiPort::opener(link);
        options.makePlayer = makePlayer ? makePlayer : [this]() -> std::unique_ptr<MoviePlayer> {
            auto player = std::make_unique<FakeMoviePlayer>([this] { return now(); });
            players.push_back(player.get());
            return player;
        };
        options.now = [this] { return now(); };
        options.scheduler = scheduler;
        options.diagnosticsLogFilePath = dir.filePath(QStringLiteral("frame-sync.log"));
        options.recoveryDirectory = dir.filePath(QStringLiteral("Recovery"));
        options.waveformCacheDirectory = dir.filePath(QStringLiteral("Waveforms"));
        options.overlayPresetDirectory = dir.filePath(QStringLiteral("Overlay Presets"));
        // No test opens the desktop's file manager.
        options.revealInFileManager = [this](const QString& path) { revealedPaths << path; };
        options.helpRoot = helpRoot;
        options.systemLog = [this](int, const QString& text) {
            std::lock_guard lock(logMutex);
            log << text;
        };
        return options;
    }

    // The clock: the next scripted reading when there is one, else `clock`, or, once
    // followRealClock() was called, the real clock plus an offset the test adds to. Without
    // scripted readings it takes no lock: the MIDI receive thread reads it, and must not wait
    // for a main thread that a busy machine holds back.
    uint64_t now() {
        if (hasReadings.load()) {
            std::lock_guard lock(clockMutex);
            if (!readings.empty()) {
                const uint64_t reading = readings.front();
                readings.pop_front();
                hasReadings = !readings.empty();
                return reading;
            }
        }
        const uint64_t offset = clock.load();
        return followsRealClock.load() ? HostClock::nowNanoseconds() + offset : offset;
    }
    void followRealClock() {
        clock = 0;
        followsRealClock = true;
    }
    // Moves the clock on: as if that much time had passed in silence.
    void advanceClock(uint64_t nanoseconds) { clock += nanoseconds; }
    void setClock(uint64_t nanoseconds) { clock = nanoseconds; }
    void scriptReadings(std::initializer_list<uint64_t> values) {
        std::lock_guard lock(clockMutex);
        readings.insert(readings.end(), values);
        hasReadings = !readings.empty();
    }

    QStringList logLines() {
        std::lock_guard lock(logMutex);
        return log;
    }
    QStringList logLinesStartingWith(const QString& prefix) {
        return linesStartingWith(logLines(), {prefix});
    }
    void clearLog() {
        std::lock_guard lock(logMutex);
        log.clear();
    }

    // As the device hands a packet over: read once by the reader the receive thread runs.
    void accept(const std::vector<uint8_t>& bytes, uint64_t hostTime) {
        model->dawInput().accept(bytes, hostTime, reader.read(bytes).display);
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    UserDefaults standard{dir.filePath(QStringLiteral("standard.plist"))};
    ScriptedPanelsAndAlerts panels;
    ScriptedMotionPreference motion;
    std::shared_ptr<LoopbackMidiPort::Link> link = std::make_shared<LoopbackMidiPort::Link>();
    // Set before make(): the model's port opener in place of the loopback link.
    VirtualMidiPort::Opener opener;
    // Set before make(): the help files' folder in place of the source tree's.
    QString helpRoot;
    // Set before make(): the model's players in place of scripted ones (which `players` lists).
    VideoPlayerEngine::PlayerFactory makePlayer;
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // Reads the packets accept() hands over.
    HUIPacketReader reader;
    std::vector<FakeMoviePlayer*> players;
    // The files the model showed in the file manager, in order.
    QStringList revealedPaths;
    std::unique_ptr<AppModel> model;

private:
    std::mutex clockMutex;
    std::atomic<uint64_t> clock{1000 * s};
    std::atomic<bool> followsRealClock{false};
    std::atomic<bool> hasReadings{false};
    std::deque<uint64_t> readings;
    std::mutex logMutex;
    QStringList log;
};

// The timeline as the settings hold it once every store the model started has been written.
inline std::optional<VideoTimeline> storedTimeline(Harness& h) {
    if (h.model) {
        h.model->timelineEditor().finishTimelineStores();
    }
    return TimelineDefaults::load(h.defaults);
}

} // namespace AppModelTestSupport
