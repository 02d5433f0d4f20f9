// A feature of 1000 slots (2000 versions) through the model, as the main thread feels it: how
// long opening it holds the main thread, phase by phase; how long the event loop then stalls
// while the movies' inspections come back; how long a save holds it; what the tick pays when a
// recovery copy falls due; and how long the main thread stalls while a folder of 100,000 files
// is searched for missing movies.
//
// Phases are timed from outside, by the signals the model emits as it goes: the document is
// set once the file is read and decoded, the first inspection raises the inspecting flag once
// the session is adopted and the timeline hub has run, and the recent list changes once every
// inspection has been started. Stalls of the event loop are measured by a 1 ms timer: the
// longest time between two of its firings is the longest the main thread was busy.
//
// Goals: opening and saving block under 100 ms per phase, the tick under 5 ms, and the search
// never stalls the event loop longer than one 50 ms tick. ORSAN_BENCH_REPEATS (3 by default)
// sets how often each measurement is repeated; the worst run is reported.
#include "BenchFixtures.h"
#include "BenchModelParts.h"

#include "Model/AppModel.h"
#include "Platform/LoopbackMidiPort.h"
#include "Project/OrsanProjectFile.h"
#include "support/LargeProject.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int slotCount = 1000;
constexpr double blockGoalMs = 100.0;
constexpr double tickGoalMs = 5.0;
constexpr double tickIntervalMs = 50.0;
constexpr int searchedFileCount = 100'000;

int repeats() {
    return qEnvironmentVariableIsSet("ORSAN_BENCH_REPEATS")
               ? std::max(1, qEnvironmentVariableIntValue("ORSAN_BENCH_REPEATS"))
               : 3;
}

double msSince(const QElapsedTimer& clock, qint64 startNs) {
    return static_cast<double>(clock.nsecsElapsed() - startNs) / 1e6;
}

void report(const char* what, double ms, double goalMs) {
    std::printf("  %-52s %9.2f ms   goal < %6.1f ms   ratio %6.2f%s\n", what, ms, goalMs,
                ms / goalMs, ms < goalMs ? "" : "   MISSED");
}

void reportInfo(const char* what, double value, const char* unit) {
    std::printf("  %-52s %9.2f %s\n", what, value, unit);
}

// The project file of the feature, written once, with its movies in Media/ beside it or not.
struct FeatureFile {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("feature.orsan"));
    OrsanProject project;

    explicit FeatureFile(bool withMedia) {
        const QString media = dir.filePath(QStringLiteral("Media"));
        project = LargeProject::make(slotCount, media);
        if (!OrsanProjectFile::write(project, path)) {
            qFatal("cannot write the feature");
        }
        if (!withMedia) {
            return;
        }
        // One short movie under every version's name: the inspections read real files.
        const QString movie =
            requiredBenchMovie(QStringLiteral("lifecycle-64x64-25-1s.mov"),
                               {"-f", "lavfi", "-i", "color=c=gray:s=64x64:r=25:d=1", "-c:v",
                                "libx264", "-pix_fmt", "yuv420p"});
        QDir().mkpath(media);
        for (const PictureSlot& slot : project.session.timeline.items) {
            for (const PictureVersion& version : slot.versions) {
                const QString link = media + QLatin1Char('/') + version.displayName;
                if (::link(QFile::encodeName(movie).constData(),
                           QFile::encodeName(link).constData()) != 0 &&
                    !QFile::copy(movie, link)) {
                    qFatal("cannot place %s", qPrintable(link));
                }
            }
        }
    }
};

// A model over temporary defaults, a loopback MIDI port and the real players, with the
// diagnostics log off as a user has it.
struct LifecycleModel : BenchModelParts {
    LifecycleModel() {
        benchApplication();
        AppModel::Options options = modelOptions();
        model = makeModel(options);
    }

    std::unique_ptr<AppModel> model;
};

// Runs the event loop until `done` holds (or the time-out passes) with a 1 ms timer whose
// firings show how long the main thread was held between them.
struct Stalls {
    double longestMs = 0;
    double totalMs = 0;
    int firings = 0;
    bool finished = false;
};
Stalls runEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 120'000) {
    Stalls stalls;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        stalls.longestMs = std::max(stalls.longestMs, static_cast<double>(now - last) / 1e6);
        ++stalls.firings;
        last = now;
        if (done()) {
            stalls.finished = true;
            loop.quit();
        } else if (clock.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    probe.start();
    loop.exec();
    stalls.totalMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return stalls;
}

// The longest gap of the 1 ms timer over half a second of an idle event loop: what the
// machine itself adds to every stall below.
void BM_EventLoopNoiseFloor(benchmark::State& state) {
    benchApplication();
    Stalls idle;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        idle = runEventLoopUntil([&] { return clock.elapsed() >= 500; });
    }
    std::printf("\nAn idle event loop for comparison\n");
    reportInfo("longest gap of the 1 ms timer over 500 ms", idle.longestMs, "ms");
    state.counters["stall_ms"] = idle.longestMs;
}
BENCHMARK(BM_EventLoopNoiseFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

int inspectedVersions(const AppModel& model) {
    int count = 0;
    for (const PictureSlot& slot : model.timelineEditor().timeline().items) {
        for (const PictureVersion& version : slot.versions) {
            count += version.mediaInfo ? 1 : 0;
        }
    }
    return count;
}

struct OpenPhases {
    double readAndDecodeMs = 0;
    double adoptAndHubMs = 0;
    double startingInspectionsMs = 0;
    double recentListMs = 0;
    double totalMs = 0;
    Stalls inspections;

    void worst(const OpenPhases& other) {
        readAndDecodeMs = std::max(readAndDecodeMs, other.readAndDecodeMs);
        adoptAndHubMs = std::max(adoptAndHubMs, other.adoptAndHubMs);
        startingInspectionsMs = std::max(startingInspectionsMs, other.startingInspectionsMs);
        recentListMs = std::max(recentListMs, other.recentListMs);
        totalMs = std::max(totalMs, other.totalMs);
        inspections.longestMs = std::max(inspections.longestMs, other.inspections.longestMs);
        inspections.totalMs = std::max(inspections.totalMs, other.inspections.totalMs);
        inspections.firings = std::max(inspections.firings, other.inspections.firings);
    }
};

// Opens the feature in the model and times its phases by the signals they end with.
OpenPhases openFeature(LifecycleModel& bench, const FeatureFile& feature, bool waitForInspections) {
    AppModel& model = *bench.model;
    QElapsedTimer clock;
    std::optional<qint64> documentSet;
    std::optional<qint64> firstInspection;
    std::optional<qint64> recentNoted;
    const QMetaObject::Connection a =
        QObject::connect(&model.projectDocument(), &ProjectDocumentService::documentChanged, [&] {
            if (!documentSet) {
                documentSet = clock.nsecsElapsed();
            }
        });
    const QMetaObject::Connection b = QObject::connect(
        &model.movieIntake(), &MovieIntakeService::isInspectingMediaChanged, [&](bool inspecting) {
            if (inspecting && !firstInspection) {
                firstInspection = clock.nsecsElapsed();
            }
        });
    const QMetaObject::Connection c = QObject::connect(
        &model.projectDocument(), &ProjectDocumentService::recentProjectsChanged, [&] {
            if (!recentNoted) {
                recentNoted = clock.nsecsElapsed();
            }
        });
    clock.start();
    model.projectDocument().openProject(feature.path, AppLanguage::english);
    const qint64 end = clock.nsecsElapsed();
    QObject::disconnect(a);
    QObject::disconnect(b);
    QObject::disconnect(c);
    if (!documentSet || !firstInspection || !recentNoted) {
        qFatal("the feature did not open as expected");
    }
    OpenPhases phases;
    phases.readAndDecodeMs = static_cast<double>(*documentSet) / 1e6;
    phases.adoptAndHubMs = static_cast<double>(*firstInspection - *documentSet) / 1e6;
    phases.startingInspectionsMs = static_cast<double>(*recentNoted - *firstInspection) / 1e6;
    phases.recentListMs = static_cast<double>(end - *recentNoted) / 1e6;
    phases.totalMs = static_cast<double>(end) / 1e6;
    if (waitForInspections) {
        phases.inspections =
            runEventLoopUntil([&] { return inspectedVersions(model) == 2 * slotCount; });
        if (!phases.inspections.finished) {
            qFatal("the inspections did not finish");
        }
    }
    return phases;
}

void printOpen(const char* title, const OpenPhases& p, bool withInspections) {
    std::printf("\n%s (worst of %d)\n", title, repeats());
    report("read and decode", p.readAndDecodeMs, blockGoalMs);
    report("adopt and timeline hub", p.adoptAndHubMs, blockGoalMs);
    report("starting the 2000 inspections", p.startingInspectionsMs, blockGoalMs);
    report("recent list", p.recentListMs, blockGoalMs);
    report("openProject as a whole", p.totalMs, blockGoalMs);
    if (withInspections) {
        report("longest stall while inspections come back", p.inspections.longestMs, blockGoalMs);
        reportInfo("until all 2000 are read", p.inspections.totalMs, "ms");
        reportInfo("1 ms timer firings meanwhile", p.inspections.firings, "");
    }
}

void setCounters(benchmark::State& state, const OpenPhases& p) {
    state.counters["read_decode_ms"] = p.readAndDecodeMs;
    state.counters["adopt_hub_ms"] = p.adoptAndHubMs;
    state.counters["start_inspections_ms"] = p.startingInspectionsMs;
    state.counters["recent_ms"] = p.recentListMs;
    state.counters["open_ms"] = p.totalMs;
    state.counters["inspection_stall_ms"] = p.inspections.longestMs;
}

void BM_OpenFeatureWithItsMedia(benchmark::State& state) {
    const FeatureFile feature(/*withMedia=*/true);
    OpenPhases worst;
    for (auto _ : state) {
        for (int i = 0; i < repeats(); ++i) {
            LifecycleModel bench;
            worst.worst(openFeature(bench, feature, /*waitForInspections=*/true));
        }
    }
    printOpen("Opening a feature of 1000 slots whose movies are in place", worst, true);
    setCounters(state, worst);
}
BENCHMARK(BM_OpenFeatureWithItsMedia)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenFeatureWithoutItsMedia(benchmark::State& state) {
    const FeatureFile feature(/*withMedia=*/false);
    OpenPhases worst;
    for (auto _ : state) {
        for (int i = 0; i < repeats(); ++i) {
            LifecycleModel bench;
            worst.worst(openFeature(bench, feature, /*waitForInspections=*/false));
        }
    }
    printOpen("Opening a feature of 1000 slots whose movies were moved away", worst, false);
    setCounters(state, worst);
}
BENCHMARK(BM_OpenFeatureWithoutItsMedia)->Iterations(1)->Unit(benchmark::kMillisecond);

// A change the user makes: a slot renamed.
void renameFirstSlot(AppModel& model, int round) {
    model.timelineEditor().setSlotName(QStringLiteral("Reel 0 take %1").arg(round),
                                       model.timelineEditor().timeline().items[0].id);
}

void BM_SaveFeature(benchmark::State& state) {
    const FeatureFile feature(/*withMedia=*/true);
    LifecycleModel bench;
    AppModel& model = *bench.model;
    openFeature(bench, feature, /*waitForInspections=*/true);
    double saveMs = 0;
    double writeMs = 0;
    double afterWriteMs = 0;
    double sessionMs = 0;
    for (auto _ : state) {
        for (int i = 0; i < repeats(); ++i) {
            renameFirstSlot(model, i);
            QElapsedTimer clock;
            std::optional<qint64> written;
            const QMetaObject::Connection c = QObject::connect(
                &model.projectDocument(), &ProjectDocumentService::documentChanged, [&] {
                    if (!written) {
                        written = clock.nsecsElapsed();
                    }
                });
            clock.start();
            if (!model.projectDocument().saveDocument() ||
                model.projectDocument().document()->hasUnsavedChanges) {
                qFatal("the save failed");
            }
            const qint64 end = clock.nsecsElapsed();
            QObject::disconnect(c);
            saveMs = std::max(saveMs, static_cast<double>(end) / 1e6);
            writeMs = std::max(writeMs, static_cast<double>(*written) / 1e6);
            afterWriteMs = std::max(afterWriteMs, static_cast<double>(end - *written) / 1e6);
            // The session alone, as the save takes it first.
            clock.restart();
            benchmark::DoNotOptimize(model.projectDocument().currentSession());
            sessionMs = std::max(sessionMs, msSince(clock, 0));
        }
    }
    std::printf("\nSaving the feature (worst of %d)\n", repeats());
    report("taking the session (currentSession)", sessionMs, blockGoalMs);
    report("session, encoding and writing the file", writeMs, blockGoalMs);
    report("after the write (recovery discard, state, log)", afterWriteMs, blockGoalMs);
    report("saveDocument as a whole", saveMs, blockGoalMs);
    state.counters["save_ms"] = saveMs;
    state.counters["write_ms"] = writeMs;
    state.counters["session_ms"] = sessionMs;
}
BENCHMARK(BM_SaveFeature)->Iterations(1)->Unit(benchmark::kMillisecond);

// The tick's recovery step when a copy falls due: the main thread takes the session and hands
// the encoding and writing to a worker.
void BM_RecoveryCopyOnTheTick(benchmark::State& state) {
    const FeatureFile feature(/*withMedia=*/true);
    LifecycleModel bench;
    AppModel& model = *bench.model;
    openFeature(bench, feature, /*waitForInspections=*/true);
    const int rounds = std::max(5, repeats());
    std::vector<double> tickMs;
    double longestStall = 0;
    double writeMs = 0;
    QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            // The worker of the last copy has returned: this call starts the next one (a tick
            // that finds a copy in flight starts none and looks again at the next tick).
            QThreadPool::globalInstance()->waitForDone();
            renameFirstSlot(model, i);
            now = now.addSecs(60);
            const int64_t before = model.projectDocument().autosave().writeCount;
            QElapsedTimer clock;
            clock.start();
            model.projectDocument().autosaveIfDue(now);
            tickMs.push_back(msSince(clock, 0));
            const Stalls stalls = runEventLoopUntil(
                [&] { return model.projectDocument().autosave().writeCount > before; });
            if (!stalls.finished) {
                qFatal("no recovery copy was written");
            }
            longestStall = std::max(longestStall, stalls.longestMs);
            writeMs = std::max(writeMs, stalls.totalMs);
        }
    }
    std::sort(tickMs.begin(), tickMs.end());
    std::printf("\nThe recovery copy on the tick (%d copies)\n", rounds);
    report("autosaveIfDue on the main thread, median", tickMs[tickMs.size() / 2], tickGoalMs);
    report("autosaveIfDue on the main thread, worst", tickMs.back(), tickGoalMs);
    // The worker's write holds nothing here; what remains is the machine's own noise.
    reportInfo("longest stall until the copy is written (see idle loop)", longestStall, "ms");
    reportInfo("until the copy is written, worst", writeMs, "ms");
    state.counters["tick_median_ms"] = tickMs[tickMs.size() / 2];
    state.counters["tick_worst_ms"] = tickMs.back();
    state.counters["stall_ms"] = longestStall;
}
BENCHMARK(BM_RecoveryCopyOnTheTick)->Iterations(1)->Unit(benchmark::kMillisecond);

// 100,000 empty files in 100 folders; 2000 of them carry the missing versions' names.
struct SearchedFolder {
    QTemporaryDir dir;

    explicit SearchedFolder(const OrsanProject& project) {
        std::vector<QString> names;
        for (const PictureSlot& slot : project.session.timeline.items) {
            for (const PictureVersion& version : slot.versions) {
                names.push_back(version.displayName);
            }
        }
        for (int i = static_cast<int>(names.size()); i < searchedFileCount; ++i) {
            names.push_back(QStringLiteral("take %1.wav").arg(i));
        }
        for (size_t i = 0; i < names.size(); ++i) {
            const QString folder = dir.filePath(QStringLiteral("day %1").arg(i % 100));
            if (i < 100) {
                QDir().mkpath(folder);
            }
            QFile file(folder + QLatin1Char('/') + names[i]);
            if (!file.open(QIODevice::WriteOnly)) {
                qFatal("cannot make %s", qPrintable(file.fileName()));
            }
        }
    }
};

void BM_SearchAHundredThousandFiles(benchmark::State& state) {
    // Most of the found files are no movies; FFmpeg need not say so 2000 times.
    av_log_set_level(AV_LOG_QUIET);
    const FeatureFile feature(/*withMedia=*/false);
    const SearchedFolder folder(feature.project);
    double callMs = 0;
    Stalls worst;
    size_t offered = 0;
    for (auto _ : state) {
        for (int i = 0; i < repeats(); ++i) {
            LifecycleModel bench;
            AppModel& model = *bench.model;
            openFeature(bench, feature, /*waitForInspections=*/false);
            bool published = false;
            QObject::connect(&model.movieIntake(),
                             &MovieIntakeService::mediaSearchCandidatesChanged,
                             [&] { published = true; });
            QElapsedTimer clock;
            clock.start();
            model.movieIntake().searchForMissingMedia(folder.dir.path());
            callMs = std::max(callMs, msSince(clock, 0));
            const Stalls stalls = runEventLoopUntil([&] { return published; });
            if (!stalls.finished) {
                qFatal("the search published nothing");
            }
            worst.longestMs = std::max(worst.longestMs, stalls.longestMs);
            worst.totalMs = std::max(worst.totalMs, stalls.totalMs);
            offered = model.movieIntake().mediaSearchCandidates().size();
        }
    }
    std::printf("\nSearching 100,000 files for 2000 missing versions (worst of %d)\n", repeats());
    report("searchForMissingMedia on the main thread", callMs, tickIntervalMs);
    report("longest stall until the result is published", worst.longestMs, tickIntervalMs);
    reportInfo("until the result is published", worst.totalMs, "ms");
    reportInfo("files offered", static_cast<double>(offered), "");
    state.counters["call_ms"] = callMs;
    state.counters["stall_ms"] = worst.longestMs;
    state.counters["search_ms"] = worst.totalMs;
}
BENCHMARK(BM_SearchAHundredThousandFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
