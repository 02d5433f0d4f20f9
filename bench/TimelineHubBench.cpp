// The model's timeline hub, which every timeline edit and every finished inspection ends in:
// what one pass costs for timelines of 1, 50 and 500 slots of three inspected versions, with
// the timeline not stored, stored but found unchanged, and stored and written; and the restore
// at start-up of 200 slots of three versions from real files, where each of the 600
// inspections that come back runs the hub once. The restore watches the main thread with a
// 1 ms timer: the longest gap between its ticks is how long the window would freeze (target:
// at most a 60 Hz frame, 16 ms), and the restore's wall time is set against the same 600
// inspections run bare on the thread pool (target: at most twice as long).
//
// BM_RestoreTimelineFromRealFiles prints its figures as labelled lines as well as counters, as
// does BM_LocateWhileRestoring, which counts the seeks of one locate made during that restore.
#include "BenchFixtures.h"
#include "BenchModelParts.h"

#include "Media/MediaInspector.h"
#include "Media/SecurityScopedVideoStore.h"
#include "Midi/HUIPacketReader.h"
#include "Model/AppModel.h"
#include "Model/AppModelTestSupport.h"
#include "Platform/HostClock.h"
#include "Platform/LoopbackMidiPort.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/TimelineDefaults.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int versionsPerSlot = 3;
// Slots are laid 10 s apart from one hour, so that none overlaps the next.
constexpr int64_t slotSpacingFrames = 10 * 25;
constexpr int64_t firstStartFrame = 3600 * 25;

QString startOfSlot(int index) {
    return SMPTETimecode::fromAbsoluteFrames(firstStartFrame + index * slotSpacingFrames,
                                             FrameRate::fps25())
        ->description();
}

QString versionFileName(int slot, int version) {
    return QStringLiteral("reel %1 %2.mov")
        .arg(slot + 1, 3, 10, QLatin1Char('0'))
        .arg(QChar(static_cast<char16_t>(u'A' + version)));
}

// A slot of three versions, the second one armed for compare.
PictureSlot slotOf(int index, std::vector<PictureVersion> versions) {
    const QUuid compare = versions[1].id;
    return PictureSlot::make(std::nullopt, std::nullopt, startOfSlot(index), true, false, false,
                             std::move(versions), std::nullopt, compare);
}

// ---------------------------------------------------------------- one pass of the hub

// Every version inspected, with a bookmark and a last known path as long as real ones, so that
// the stored timeline is as large as the user's would be.
VideoTimeline inspectedTimeline(int slotCount) {
    std::vector<PictureSlot> slotList;
    for (int s = 0; s < slotCount; ++s) {
        std::vector<PictureVersion> versions;
        for (int v = 0; v < versionsPerSlot; ++v) {
            const QString path =
                QStringLiteral("/home/editor/Projects/Feature/Picture/") + versionFileName(s, v);
            MediaInfo info = TimelineTestSupport::mediaInfo(FrameRate::fps25(),
                                                            MediaTime((5 + s % 4) * 600, 600));
            info.url = path;
            PictureVersion version = TimelineTestSupport::version(versionFileName(s, v), info);
            version.displayName = versionFileName(s, v);
            version.bookmark = QStringLiteral(R"({"device":2049,"inode":%1,"path":"%2"})")
                                   .arg(1'000'000 + s * versionsPerSlot + v)
                                   .arg(path)
                                   .toUtf8();
            version.lastKnownPath = path;
            versions.push_back(std::move(version));
        }
        slotList.push_back(slotOf(s, std::move(versions)));
    }
    return TimelineTestSupport::timeline(std::move(slotList));
}

// How a pass stores the timeline. Inspection results are not stored, so after an inspection the
// encoded timeline usually equals the stored one and the file is left alone; an edit such as a
// rename changes it, and the file is written.
enum class Storing { none, unchanged, changed };

void BM_TimelineHub(benchmark::State& state) {
    const int slotCount = static_cast<int>(state.range(0));
    const auto storing = static_cast<Storing>(state.range(1));
    benchApplication();
    AppModelTestSupport::Harness h;
    // The log is off, as it is for most users.
    (void)h.standard.set(QStringLiteral("DebugLoggingEnabled"), false);
    AppModel& model = h.make();
    const VideoTimeline timeline = inspectedTimeline(slotCount);
    AppModelTestSupport::publishTimeline(model, timeline);
    // The first pass settles what later passes find unchanged (the focused slot's picture,
    // the start-timecode field, the stored timeline), as it is between two edits.
    const auto hubPass = [&](TimelineEditorService::Persistence persistence) {
        model.timelineEditor().edit([](VideoTimeline&) {}, persistence);
    };
    hubPass(TimelineEditorService::Persistence::stored);
    const QUuid firstSlot = timeline.items.front().id;
    int64_t writes = 0;
    QObject::connect(&h.defaults, &UserDefaults::changed, [&writes] { ++writes; });
    bool named = false;
    for (auto _ : state) {
        switch (storing) {
        case Storing::none:
            hubPass(TimelineEditorService::Persistence::notStored);
            break;
        case Storing::unchanged:
            hubPass(TimelineEditorService::Persistence::stored);
            break;
        case Storing::changed:
            // The rename is one small edit, then one pass of the hub.
            named = !named;
            model.timelineEditor().setSlotName(
                named ? std::optional<QString>(QStringLiteral("Reel one")) : std::nullopt,
                firstSlot);
            break;
        }
    }
    switch (storing) {
    case Storing::none:
        state.SetLabel("timeline not stored");
        break;
    case Storing::unchanged:
        state.SetLabel("timeline encoded, equal to the stored one");
        break;
    case Storing::changed:
        state.SetLabel("a slot renamed: timeline encoded and written");
        break;
    }
    state.counters["versions"] = static_cast<double>(slotCount * versionsPerSlot);
    state.counters["stored_kB"] =
        static_cast<double>(TimelineDefaults::data(timeline).size()) / 1024.0;
    state.counters["file_writes"] =
        benchmark::Counter(static_cast<double>(writes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TimelineHub)
    ->ArgNames({"slots", "storing"})
    ->ArgsProduct({{1, 50, 500},
                   {static_cast<int64_t>(Storing::none), static_cast<int64_t>(Storing::unchanged),
                    static_cast<int64_t>(Storing::changed)}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---------------------------------------------------------------- restore from real files

constexpr int restoredSlots = 200;
constexpr int restoredVersions = restoredSlots * versionsPerSlot;

QString fourSecondMovie(QString& error) {
    return benchMovie(QStringLiteral("four-seconds-64x64-25.mov"),
                      {"-f", "lavfi", "-i", "color=c=0x404040:s=64x64:r=25,trim=end_frame=100",
                       "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", "-pix_fmt",
                       "yuv420p"},
                      error);
}

double milliseconds(uint64_t nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

bool everyVersionInspected(const VideoTimeline& timeline) {
    return std::all_of(timeline.items.begin(), timeline.items.end(), [](const PictureSlot& slot) {
        return std::all_of(slot.versions.begin(), slot.versions.end(),
                           [](const PictureVersion& version) { return version.mediaInfo; });
    });
}

// The 600 files as the restored timeline names them, with the frame rate not established yet,
// as a timeline stored before the movies' rate was known comes back.
VideoTimeline storedTimeline(const QStringList& paths, QString& error) {
    VideoTimeline timeline;
    for (int s = 0; s < restoredSlots; ++s) {
        std::vector<PictureVersion> versions;
        for (int v = 0; v < versionsPerSlot; ++v) {
            const QString& path = paths[s * versionsPerSlot + v];
            const auto bookmark = SecurityScopedVideoStore::makeBookmark(path);
            if (!bookmark) {
                error = QStringLiteral("cannot make a bookmark of ") + path;
                return {};
            }
            versions.push_back(
                PictureVersion::forMovieFile(path, bookmark->data, bookmark->usesSecurityScope));
        }
        timeline.items.push_back(slotOf(s, std::move(versions)));
    }
    timeline.isFrameRateEstablished = false;
    return timeline;
}

// The stored timeline of `restoredSlots` slots of `versionsPerSlot` versions, each version its
// own file in `folder` with the four-second movie's content, the files in `paths`; empty, with the
// reason in `error`, when they cannot be made.
VideoTimeline restoredTimeline(const QTemporaryDir& folder, QStringList& paths, QString& error) {
    const QString movie = fourSecondMovie(error);
    if (movie.isEmpty()) {
        error = QStringLiteral("cannot make the test movie: ") + error;
        return {};
    }
    for (int s = 0; s < restoredSlots; ++s) {
        for (int v = 0; v < versionsPerSlot; ++v) {
            const QString path = folder.filePath(versionFileName(s, v));
            // Hard links are quick to make; a copy where the folder cannot hold one.
            if (::link(QFile::encodeName(movie).constData(), QFile::encodeName(path).constData()) !=
                    0 &&
                !QFile::copy(movie, path)) {
                error = QStringLiteral("cannot link or copy the test movie");
                return {};
            }
            paths << path;
        }
    }
    return storedTimeline(paths, error);
}

// The wall time of inspecting every file at once on the shared thread pool; 0 when one fails.
uint64_t bareInspections(const QStringList& paths) {
    const uint64_t began = HostClock::nowNanoseconds();
    std::vector<QFuture<MediaInspector::Result>> inspections;
    inspections.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) {
        inspections.push_back(MediaInspector::inspect(path));
    }
    bool allRead = true;
    for (auto& inspection : inspections) {
        inspection.waitForFinished();
        allRead = allRead && inspection.result().has_value();
    }
    return allRead ? HostClock::nowNanoseconds() - began : 0;
}

// A started model over real FFmpeg players and the real clock, restoring the stored timeline,
// with the diagnostics log on or off, counting failed inspections (as the log names them, so
// only while it is on) and writes of the settings file.
struct RestoringModel : BenchModelParts {
    RestoringModel(const VideoTimeline& stored, bool logging) {
        (void)standard.set(QStringLiteral("DebugLoggingEnabled"), logging);
        (void)TimelineDefaults::store(defaults, stored);
        AppModel::Options options = modelOptions();
        options.systemLog = [this](int, const QString& text) {
            if (text.contains(QStringLiteral("media inspection failed"))) {
                failedInspections.fetch_add(1, std::memory_order_relaxed);
            }
        };
        model = makeModel(options);
        QObject::connect(&defaults, &UserDefaults::changed, [this] { ++settingsWrites; });
    }

    std::atomic<int> failedInspections{0};
    // The defaults announce a change after each write of their file.
    int settingsWrites = 0;
    std::unique_ptr<AppModel> model;
};

struct RestoreTimes {
    bool finished = false;
    uint64_t wall = 0;
    uint64_t startCall = 0;
    uint64_t longestGap = 0;
};

// Calls start() from a tick of a 1 ms timer and runs the event loop until every version carries
// its inspection, noting the longest gap between two ticks.
RestoreTimes restore(AppModel& model) {
    constexpr int giveUpAfterMilliseconds = 120'000;
    RestoreTimes times;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    uint64_t startedAt = 0;
    uint64_t lastTick = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const uint64_t now = HostClock::nowNanoseconds();
        if (lastTick != 0) {
            times.longestGap = std::max(times.longestGap, now - lastTick);
        }
        lastTick = now;
        if (startedAt == 0) {
            startedAt = now;
            model.start();
            times.startCall = HostClock::nowNanoseconds() - now;
        } else if (everyVersionInspected(model.timelineEditor().timeline())) {
            times.finished = true;
            times.wall = now - startedAt;
            loop.quit();
        }
    });
    QTimer::singleShot(giveUpAfterMilliseconds, &loop, &QEventLoop::quit);
    ticker.start();
    loop.exec();
    return times;
}

void BM_RestoreTimelineFromRealFiles(benchmark::State& state) {
    const bool logging = state.range(0) != 0;
    benchApplication();
    QTemporaryDir folder;
    QStringList paths;
    QString error;
    const VideoTimeline stored = restoredTimeline(folder, paths, error);
    if (stored.items.empty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        state.SkipWithError(error.toStdString().c_str());
        return;
    }

    for (auto _ : state) {
        // First, so that the files are read from the page cache in both runs.
        const uint64_t bare = bareInspections(paths);
        if (bare == 0) {
            state.SkipWithError("a bare inspection failed");
            return;
        }
        RestoringModel restoring(stored, logging);
        const RestoreTimes times = restore(*restoring.model);
        if (!times.finished) {
            state.SkipWithError(
                (std::to_string(restoring.failedInspections.load()) +
                 " inspections failed, or the restore did not finish within two minutes")
                    .c_str());
            return;
        }
        const double ratio = static_cast<double>(times.wall) / static_cast<double>(bare);
        const char* log = logging ? "log on" : "log off";
        std::printf("restore of %d slots x %d versions (%s): %.1f ms wall, start() %.1f ms\n",
                    restoredSlots, versionsPerSlot, log, milliseconds(times.wall),
                    milliseconds(times.startCall));
        std::printf("bare inspections of the same %d files on the thread pool: %.1f ms\n",
                    restoredVersions, milliseconds(bare));
        std::printf("restore / bare (%s): %.2f (target at most 2)\n", log, ratio);
        std::printf("longest main-thread gap during the restore (%s): %.1f ms (target at most "
                    "16 ms)\n",
                    log, milliseconds(times.longestGap));
        std::printf("settings-file writes during the restore (%s): %d\n", log,
                    restoring.settingsWrites);
        std::fflush(stdout);
        state.counters["restore_ms"] = milliseconds(times.wall);
        state.counters["start_call_ms"] = milliseconds(times.startCall);
        state.counters["bare_ms"] = milliseconds(bare);
        state.counters["ratio"] = ratio;
        state.counters["gap_ms_max"] = milliseconds(times.longestGap);
        state.counters["settings_writes"] = restoring.settingsWrites;
    }
    state.SetLabel(logging ? "log on" : "log off");
}
BENCHMARK(BM_RestoreTimelineFromRealFiles)
    ->ArgName("logging")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------- a locate during the restore

// The same restore of 200 slots of three versions with the log on, and the DAW locating into the
// first slot, 2 s into its movie, as soon as that slot is placed while the other movies are still
// being read. Every inspection that comes back afterwards changes the timeline. Counted from the
// log after the locate: the sync controller's configurations, the exact seeks the lanes began,
// and their completions (finished or cancelled). A locate that stays where it is needs one seek.
struct LocatingModel : BenchModelParts {
    explicit LocatingModel(const VideoTimeline& stored) {
        (void)standard.set(QStringLiteral("DebugLoggingEnabled"), true);
        (void)TimelineDefaults::store(defaults, stored);
        AppModel::Options options = modelOptions();
        options.systemLog = [this](int, const QString& text) {
            std::lock_guard lock(mutex);
            if (counting) {
                lines << text;
            }
        };
        model = makeModel(options);
    }

    void startCounting() {
        std::lock_guard lock(mutex);
        counting = true;
    }
    int count(const QString& prefix) {
        std::lock_guard lock(mutex);
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(prefix);
        }));
    }

    std::mutex mutex;
    bool counting = false;
    QStringList lines;
    std::unique_ptr<AppModel> model;
};

int uninspectedVersions(const VideoTimeline& timeline) {
    int count = 0;
    for (const PictureSlot& slot : timeline.items) {
        count += static_cast<int>(
            std::count_if(slot.versions.begin(), slot.versions.end(),
                          [](const PictureVersion& version) { return !version.mediaInfo; }));
    }
    return count;
}

void BM_LocateWhileRestoring(benchmark::State& state) {
    benchApplication();
    QTemporaryDir folder;
    QStringList paths;
    QString error;
    const VideoTimeline stored = restoredTimeline(folder, paths, error);
    if (stored.items.empty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    // Two seconds into the first slot.
    const QString locate = startOfSlot(0).left(6) + QStringLiteral("02:00");
    const QUuid firstSlot = stored.items.front().id;

    for (auto _ : state) {
        LocatingModel locating(stored);
        AppModel& model = *locating.model;
        QEventLoop loop;
        QTimer ticker;
        ticker.setInterval(1);
        bool started = false;
        int pendingAtLocate = -1;
        uint64_t inspectedAt = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!started) {
                started = true;
                model.start();
                return;
            }
            if (pendingAtLocate < 0) {
                const auto& placements = model.timelineEditor().resolvedTimeline().placements();
                if (std::any_of(placements.begin(), placements.end(),
                                [&](const TimelinePlacement& p) { return p.id == firstSlot; })) {
                    pendingAtLocate = uninspectedVersions(model.timelineEditor().timeline());
                    locating.startCounting();
                    std::string digits = locate.toStdString();
                    const std::vector<uint8_t> display =
                        AppModelTestSupport::timeDisplay(digits.c_str());
                    model.dawInput().accept(display, HostClock::nowNanoseconds(),
                                            HUIPacketReader().read(display).display);
                }
                return;
            }
            // Once every movie is read, a second for the seeks still on their way.
            if (inspectedAt == 0 && everyVersionInspected(model.timelineEditor().timeline())) {
                inspectedAt = HostClock::nowNanoseconds();
            }
            if (inspectedAt != 0 && HostClock::nowNanoseconds() - inspectedAt > 1'000'000'000) {
                loop.quit();
            }
        });
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
        ticker.start();
        loop.exec();
        if (inspectedAt == 0) {
            state.SkipWithError("the restore did not finish within two minutes");
            return;
        }
        const int configurations = locating.count(QStringLiteral("sync configured"));
        const int kept = locating.count(QStringLiteral("sync position kept"));
        const int seeks = locating.count(QStringLiteral("seek begin"));
        const int completions = locating.count(QStringLiteral("seek completion"));
        const int landed = locating.count(QStringLiteral("seek completion frame=50 finished=true"));
        std::printf("locate at %s with %d of %d versions still being read: %d configurations "
                    "after it (%d kept the position), %d exact seeks begun, %d seek completions "
                    "(%d landed on frame 50)\n",
                    qPrintable(locate), pendingAtLocate, restoredVersions, configurations, kept,
                    seeks, completions, landed);
        std::fflush(stdout);
        state.counters["pending_at_locate"] = pendingAtLocate;
        state.counters["configurations"] = configurations;
        state.counters["kept"] = kept;
        state.counters["seeks"] = seeks;
        state.counters["completions"] = completions;
        state.counters["landed"] = landed;
    }
}
BENCHMARK(BM_LocateWhileRestoring)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
