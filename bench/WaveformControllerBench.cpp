// What the waveform costs the user at the two ends: placing a one-hour movie whose analysis is
// already cached should draw it almost at once (discovery, the file's attributes and one cache
// read), and several analyses started together (the active, the next and the compare version)
// run side by side with no cap, so their combined time and memory are reported.
#include "BenchFixtures.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/ResolvedTimeline.h"
#include "Waveform/AudioWaveformAnalyzer.h"
#include "Waveform/WaveformAnalysisRun.h"
#include "Waveform/WaveformFeatureController.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

// An hour of the analysis's layout for a 48 kHz track: 720,000 buckets, 168,751 spectral frames
// and 720,001 colours, about 9 MB on disk.
WaveformAnalysisData hourOfAnalysis() {
    WaveformAnalysisData data;
    data.renderIdentity = QUuid::createUuid();
    data.assetDuration = 3600;
    data.amplitudeBucketsPerSecond = 200;
    data.amplitudeMin.assign(720'000, -1000);
    data.amplitudeMax.assign(720'000, 1000);
    data.spectralFramesPerSecond = 46.875;
    data.spectralBandCount = 24;
    data.spectralBands.assign(168'751 * 24, 40);
    data.spectralColorsPerSecond = 200;
    data.spectralColors.assign(720'001 * 3, 90);
    data.sampleRate = 48000;
    data.channelCount = 2;
    data.audioTrackID = 1;
    return data;
}

struct Placed {
    std::vector<PictureSlot> pictureSlots;
    ResolvedTimeline resolved = ResolvedTimeline::empty();
    std::vector<QUuid> slotIDs;
};

// One slot per movie, one after the other at 25 fps.
Placed place(const QStringList& paths, MediaTime duration) {
    Placed placed;
    std::vector<TimelinePlacement> placements;
    int64_t start = 0;
    for (const QString& path : paths) {
        PictureVersion version;
        version.id = QUuid::createUuid();
        version.mediaInfo = MediaInfo{};
        version.mediaInfo->url = path;
        version.mediaInfo->duration = duration;
        const QUuid slotID = QUuid::createUuid();
        placed.pictureSlots.push_back(PictureSlot::make(slotID, std::nullopt, "00:00:00:00", true,
                                                        false, false, {version}, version.id));
        const int64_t span = duration.value() * 25 / duration.timescale();
        placements.push_back(
            {slotID, static_cast<int64_t>(placed.slotIDs.size()), start, span, FrameRate::fps25()});
        placed.slotIDs.push_back(slotID);
        start += span;
    }
    placed.resolved = ResolvedTimeline(FrameRate::fps25(), placements, {});
    return placed;
}

// The resident set now, in MiB.
double residentMegabytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Runs the event loop until the controller's runs have ended; the highest resident set seen on
// the way goes to `peakMegabytes`.
bool runUntilIdle(WaveformFeatureController& controller, double* peakMegabytes = nullptr) {
    QElapsedTimer timer;
    timer.start();
    while (!controller.findChildren<WaveformAnalysisRun*>().isEmpty()) {
        if (timer.elapsed() > 600'000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (peakMegabytes != nullptr) {
            *peakMegabytes = std::max(*peakMegabytes, residentMegabytes());
        }
    }
    return true;
}

void BM_CacheHitToReady(benchmark::State& state) {
    benchApplication();
    // An hour of 8-bit mono at 8 kHz: the track is an hour long without a large file.
    const QString movie = requiredBenchMovie(
        "waveform-hour.mov",
        {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:d=3600", "-c:a", "pcm_u8"});
    const QTemporaryDir folder;
    const auto source =
        AudioWaveformAnalyzer::discoverSource(movie, AudioSourcePolicy::automatic()).result();
    if (!source) {
        state.SkipWithError("no audio track");
        return;
    }
    const auto fingerprint =
        WaveformCacheFingerprint::make(movie, *source, WaveformAnalysisConfiguration::standard());
    const WaveformCache seed(folder.path(), int64_t{512} * 1024 * 1024);
    if (!fingerprint || !seed.storeAndWait(hourOfAnalysis(), *fingerprint)) {
        state.SkipWithError("cannot seed the cache");
        return;
    }
    const Placed placed = place({movie}, MediaTime(3600, 1));
    for (auto _ : state) {
        WaveformFeatureController controller(
            WaveformSettings::standard(), WaveformAnalysisConfiguration::standard(),
            std::make_unique<WaveformCache>(folder.path(), int64_t{512} * 1024 * 1024));
        bool hit = false;
        controller.setDiagnosticLog([&](const QString& line) {
            hit = hit || line.startsWith(QStringLiteral("waveform cache hit"));
        });
        controller.updateTimeline(placed.resolved, placed.pictureSlots);
        if (!runUntilIdle(controller) || !hit ||
            controller.state() != WaveformAnalysisState::ready()) {
            state.SkipWithError("no cache hit");
            return;
        }
    }
}
BENCHMARK(BM_CacheHitToReady)->Unit(benchmark::kMillisecond)->UseRealTime();

// Three ten-minute movies (hard links of one file: three names, three analyses) placed at once:
// the active, the next and, as compare candidate, the third.
void BM_ThreeAnalysesAtOnce(benchmark::State& state) {
    benchApplication();
    const QString movie = requiredBenchMovie(
        "waveform-ten-minutes.m4a",
        {"-f", "lavfi", "-i", "aevalsrc='0.4*sin(2*PI*440*t)|0.4*sin(2*PI*660*t)':s=48000:d=600",
         "-c:a", "aac"});
    const QTemporaryDir folder;
    QStringList paths;
    for (int i = 1; i <= 3; ++i) {
        const QString link = folder.filePath(QStringLiteral("reel%1.m4a").arg(i));
        if (::link(QFile::encodeName(movie).constData(), QFile::encodeName(link).constData()) !=
            0) {
            state.SkipWithError("cannot link the movie");
            return;
        }
        paths << link;
    }
    const Placed placed = place(paths.mid(0, 2), MediaTime(600, 1));
    PictureVersion compare;
    compare.id = QUuid::createUuid();
    MediaInfo compareInfo;
    compareInfo.url = paths[2];
    compareInfo.duration = MediaTime(600, 1);
    const double residentBefore = residentMegabytes();
    double peak = residentBefore;
    int round = 0;
    for (auto _ : state) {
        // A fresh cache folder each round, so that every round analyses.
        WaveformFeatureController controller(
            WaveformSettings::standard(), WaveformAnalysisConfiguration::standard(),
            std::make_unique<WaveformCache>(folder.filePath(QStringLiteral("cache%1").arg(round++)),
                                            int64_t{512} * 1024 * 1024));
        int ready = 0;
        controller.setDiagnosticLog([&](const QString& line) {
            ready += line == QStringLiteral("waveform ready") ? 1 : 0;
        });
        controller.setCompareVersion(compare.id, compareInfo);
        controller.updateTimeline(placed.resolved, placed.pictureSlots);
        if (!runUntilIdle(controller, &peak) || ready != 3) {
            state.SkipWithError("the three analyses did not all finish");
            return;
        }
    }
    state.counters["peak_rss_growth_mb"] = peak - residentBefore;
    state.counters["audio_seconds_per_round"] = 1800;
}
BENCHMARK(BM_ThreeAnalysesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
