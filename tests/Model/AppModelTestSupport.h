#pragma once

#include "Midi/HUIPacketReader.h"
#include "Model/AppModel.h"
#include "Platform/LoopbackMidiPort.h"
#include "Playback/PlaybackSyncController.h"
#include "Timeline/TimelineDefaults.h"
#include "Timeline/TimelineResolver.h"
#include "support/FakeMoviePlayer.h"
#include "support/HostClockUnits.h"
#include "support/LogLines.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"
#include "support/TestMovies.h"

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// Reaches the model's state that only later parts of the model write today: the focused
// slot's picture information and the timeline with its resolution (the timeline hub), and the
// open project (opening projects). The inspection flag and appendVideos, which builds a
// timeline of several slots at once without the import planner, go through the intake's own
// public operations.
struct AppModelTestAccess {
    static void setMediaInfo(AppModel& model, const std::optional<MediaInfo>& info) {
        model.timelineEditor().setMediaInfo(info);
    }
    static void setTimeline(AppModel& model, const VideoTimeline& timeline) {
        model.timelineEditor().m_timeline = timeline;
        model.timelineEditor().m_resolvedTimeline = TimelineResolver::resolve(timeline);
    }
    static void perform(AppModel& model, OrsanDebugCommand command) { model.perform(command); }
    // The diagnostics log as the model's services write to it.
    static ModelLog log(AppModel& model) { return model.log(); }
    // The intake's flag goes up as in the program: a movie is added and its reading is pending
    // while the focused picture is not known; the picture shown before comes back as a finished
    // reading brings one, flag still up. Over a focused picture already known on the timeline
    // the intake's flag stays down, as in the program. It goes down when what is being read is
    // forgotten, as a clearing of the timeline does. The movie's slot stays.
    static void setInspectingMedia(AppModel& model, bool inspecting) {
        MovieIntakeService& intake = model.movieIntake();
        if (inspecting) {
            const std::optional<MediaInfo> shown = model.timelineEditor().mediaInfo();
            intake.appendVideos({TestMovies::path(TestMovies::Kind::nineFrames)});
            if (shown) {
                setMediaInfo(model, shown);
            }
        } else {
            intake.forgetInspections();
            intake.refreshInspectionFlag();
        }
        // The picture area reads the flag from its own copy, which the intake's signal keeps.
        model.dawInput().m_isInspectingMedia = inspecting;
    }
    static void appendVideos(AppModel& model, const QStringList& paths) {
        model.movieIntake().appendVideos(paths);
    }
    static void setDocument(AppModel& model, const std::optional<ProjectDocument>& document) {
        model.projectDocument().setDocument(document);
    }
    // As the surface-state evaluation or a refused movie would publish it.
    static void setVideoSurfaceState(AppModel& model, const VideoSurfaceState& state) {
        DawInputService& dawInput = model.dawInput();
        PublishedValue::set(dawInput, dawInput.m_videoSurfaceState, state,
                            &DawInputService::videoSurfaceStateChanged);
    }
    // The timeline as an edit leaves it: published, then taken through the hub without being
    // stored.
    static void publishTimeline(AppModel& model, const VideoTimeline& timeline) {
        model.timelineEditor().editTimeline([&](VideoTimeline& edited) { edited = timeline; });
        model.timelineEditor().timelineDidChange(/*persist=*/false, /*marksProjectChanged=*/false);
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
    // As a whole time display "HH:MM:SS:FF" of the DAW would leave it, without following it.
    static void setTimecode(AppModel& model, const QString& timecode) {
        HUITimeDisplayDecoder::Digits digits{};
        const QString plain = QString(timecode).remove(QLatin1Char(':'));
        for (std::size_t slot = 0; slot < digits.size(); ++slot) {
            digits[slot] = plain.at(static_cast<qsizetype>(digits.size() - 1 - slot)).toLatin1();
        }
        DawInputService& dawInput = model.dawInput();
        if (!dawInput.m_timeDisplay || dawInput.m_timeDisplay->digits != digits) {
            dawInput.m_timeDisplay = HUITimeDisplay{digits, 0};
            emit dawInput.timecodeChanged();
        }
    }
    static void setErrorMessage(AppModel& model, const std::optional<QString>& message) {
        if (message) {
            model.mainWindow().showError(*message);
        } else {
            model.mainWindow().clearErrorMessage();
        }
    }
    static void setPendingRecoveryURL(AppModel& model, const std::optional<QString>& url) {
        model.projectDocument().setPendingRecoveryURL(url);
    }
    // As the sync controller's status report publishes them.
    static void setSyncStatus(AppModel& model, const QString& state, std::optional<double> drift) {
        DawInputService& dawInput = model.dawInput();
        PublishedValue::set(dawInput, dawInput.m_syncStateText, state,
                            &DawInputService::syncStateTextChanged);
        PublishedValue::set(dawInput, dawInput.m_syncDriftFrames, drift,
                            &DawInputService::syncDriftFramesChanged);
    }
    // Stores of the timeline that finished inspections cause are written in the background.
    static void finishTimelineStores(AppModel& model) {
        model.timelineEditor().m_timelineStoreWriter.waitForDone();
    }
};

namespace AppModelTestSupport {

using namespace HostClockUnits;

// A project without a file, as after New.
inline void openProject(AppModel& model) {
    AppModelTestAccess::setDocument(model, ProjectDocument{});
}

// The bytes of a HUI time display of all eight digits "HH:MM:SS:FF".
inline std::vector<uint8_t> timeDisplay(const char* text) {
    std::vector<uint8_t> bytes{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    // Rightmost digit first.
    const std::string digits(text);
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != ':') {
            bytes.push_back(static_cast<uint8_t>(*it - '0'));
        }
    }
    bytes.push_back(0xF7);
    return bytes;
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
        options.makePlayer = [this] {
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
        AppModelTestAccess::finishTimelineStores(*h.model);
    }
    return TimelineDefaults::load(h.defaults);
}

} // namespace AppModelTestSupport
