// What the scrolling waveform band costs: drawing one tile (the 440 × 308 tile of a 1100-point
// window at scale 2; a window's eight must fit in one frame on one core), moving the eight slots
// on a display tick, finding and installing the window's tiles, and painting the band. The
// playing run rolls the band for a while with the stutter probe on and prints the probe's
// per-second lines (ORSAN_BAND_RUN_SECONDS, 60 by default).
#include "Diagnostics/WaveformStutterProbe.h"
#include "Platform/HostClock.h"
#include "Platform/UserDefaults.h"
#include "UI/WaveformBand/WaveformOverlayView.h"
#include "Waveform/WaveformTileCache.h"
#include "WidgetBenchSupport.h"
#include "support/WaveformTestMaps.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// An hour of audio whose extremes and colours change from bucket to bucket.
const WaveformTimelineMap& hourMap() {
    // Built on the first call and kept, so the benchmarks that follow share one map.
    static const WaveformTimelineMap map = [] {
        auto data =
            std::const_pointer_cast<WaveformAnalysisData>(makeSteadyAnalysis(3600, -0.5f, 0.5f));
        // A fixed seed gives the same audio in every run. The unsigned product wraps modulo 2^32;
        // the first step leaves 87,628,868, which gives bucket 0 a minimum of -668 and a maximum
        // of 334. The shifts keep the extremes within -32767 … 0 and 0 … 16383, so both fit
        // int16_t and the minimum never exceeds the maximum.
        uint32_t noise = 12345;
        for (size_t b = 0; b < data->amplitudeMin.size(); ++b) {
            noise = noise * 1664525u + 1013904223u;
            data->amplitudeMin[b] = static_cast<int16_t>(-static_cast<int>(noise >> 17));
            data->amplitudeMax[b] = static_cast<int16_t>(noise >> 18);
        }
        for (size_t i = 0; i < data->spectralColors.size(); ++i) {
            // The cast wraps at 256: byte 36 is 252 and byte 37 is 3. As 7 is odd, all 256 values
            // occur before the pattern repeats.
            data->spectralColors[i] = static_cast<uint8_t>(i * 7);
        }
        // Both segments are built from the same analysis, and the second starts at 1800 s.
        return WaveformTimelineMap({makeSegment(0, 1800, data), makeSegment(1800, 1800, data)});
    }();
    return map;
}

void BM_TileRender(benchmark::State& state) {
    const bool spectral = state.range(0) != 0;
    const WaveformTileRenderer renderer;
    int64_t index = 0;
    for (auto _ : state) {
        // Each iteration asks for the next tile, so the cost is averaged over differing content. A
        // tile is 440 pixels, or 220 points at scale 2, and covers 2 s at 110 points a second;
        // 1800 of them make up the hour, after which the index starts again at 0.
        const WaveformTileKey key{.timelineIdentity = 1,
                                  .tileIndex = index++ % 1800,
                                  .pixelWidth = 440,
                                  .pixelHeight = 308,
                                  .pixelsPerSecondMilli = 110000,
                                  .spectralColorsEnabled = spectral,
                                  .colorRenderingVersion = 1};
        benchmark::DoNotOptimize(renderer.render(hourMap(), key, 2.0, 2.0, nullptr));
    }
}
BENCHMARK(BM_TileRender)->Arg(0)->Arg(1)->ArgNames({"spectral"})->Unit(benchmark::kMicrosecond);

void BM_MotionApply(benchmark::State& state) {
    WaveformMotionState motion;
    std::vector<std::shared_ptr<WaveformTileSlot>> tiles;
    for (int i = 0; i < 8; ++i) {
        tiles.push_back(std::make_shared<WaveformTileSlot>());
        // The slots get 92, 94 … 106, on both sides of the 100 s at which the clock starts.
        tiles.back()->setAssignment(92.0 + 2 * i);
    }
    const uint64_t anchor = HostClock::nowNanoseconds();
    // The validity bounds are practically endless: however many iterations the library chooses,
    // the playhead stays inside this one plan.
    motion.publish(
        WaveformMotionState::Plan{.tileSlots = tiles,
                                  .clock = WaveformMotionState::Playing{100.0, anchor, 1.0},
                                  .geometry = {.pixelsPerSecond = 110,
                                               .tileWidth = 220,
                                               .tileHeight = 154,
                                               .centerX = 550,
                                               .centerY = 77},
                                  .validFromAssetSeconds = -1e300,
                                  .validUntilAssetSeconds = 1e300});
    uint64_t host = anchor;
    for (auto _ : state) {
        // Host time is simulated: each call moves it on by a sixtieth of a second without waiting
        // for a display.
        benchmark::DoNotOptimize(motion.apply(host += 16'666'667));
    }
}
BENCHMARK(BM_MotionApply)->Unit(benchmark::kNanosecond);

// The order of the members matters. The probe is built from the defaults and the folder, and the
// view points to the probe and the cache; destruction runs in reverse, so the view goes before
// what it points to.
struct BandFixture {
    QApplication& application = widgetApplication();
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    WaveformStutterProbe probe{defaults, dir.filePath(QStringLiteral("stutter.log"))};
    WaveformTileCache cache{WaveformTileCache::costLimit(2.0)};
    WaveformOverlayView view{nullptr, &probe, &cache};

    BandFixture() {
        view.setBackingScale(2.0);
        view.resize(1100, 700);
    }

    // Every tile of [from, to] drawn and cached.
    void prime(double from, double to) {
        // Both ends are included: prime(100, 100) configures one position, prime(90, 210) 61 of
        // them.
        for (double t = from; t <= to; t += 2) {
            view.configure(hourMap(), WaveformSettings::standard(),
                           VisualTimelineSnapshot::positioned(
                               0, MediaTime(static_cast<int64_t>(t * 1000), 1000)));
            // Events must be processed while waiting, and the playhead moves on only once no
            // request is in flight.
            while (view.inFlightRequestCount() > 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
    }
};

void BM_EnsureTiles(benchmark::State& state) {
    BandFixture band;
    // Primed 10 s beyond both ends of the walk. The band shows 5 s on either side of the playhead
    // (550 points at 110 a second), so its edges stay within the primed range.
    band.prime(90, 210);
    int64_t step = 0;
    for (auto _ : state) {
        // The playhead walks through 100 … 200 s a frame at a time, installing from the cache.
        const double t = 100 + static_cast<double>(step++ % 6000) / 60;
        band.view.configure(hourMap(), WaveformSettings::standard(),
                            VisualTimelineSnapshot::positioned(
                                0, MediaTime(static_cast<int64_t>(t * 1e6), 1'000'000)));
    }
}
BENCHMARK(BM_EnsureTiles)->Unit(benchmark::kMicrosecond);

void BM_BandPaint(benchmark::State& state) {
    BandFixture band;
    band.prime(100, 100);
    // 1100 × 700 points at ratio 2, the size and scale of the fixture's view.
    QImage target(2200, 1400, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(2.0);
    for (auto _ : state) {
        // Each paint starts from the same black image, and the fill is left out of the measured
        // time.
        state.PauseTiming();
        target.fill(Qt::black);
        state.ResumeTiming();
        band.view.render(&target);
    }
}
BENCHMARK(BM_BandPaint)->Unit(benchmark::kMicrosecond);

void BM_BandPlayingRun(benchmark::State& state) {
    // A value that is set but isn't a number reads as 0, which ends the run at once.
    const int seconds = qEnvironmentVariableIsSet("ORSAN_BAND_RUN_SECONDS")
                            ? qEnvironmentVariableIntValue("ORSAN_BAND_RUN_SECONDS")
                            : 60;
    for (auto _ : state) {
        BandFixture band;
        band.defaults.set(QStringLiteral("DebugLoggingEnabled"), UserDefaults::Value(true));
        band.view.show();
        // Nothing is primed here, so the first tiles are requested as the band starts to roll.
        band.view.configure(hourMap(), WaveformSettings::standard(),
                            VisualTimelineSnapshot::playing(0, MediaTime(100, 1),
                                                            HostClock::nowNanoseconds(), 1.0));
        // The main thread idles in its event loop, as in the program between refreshes.
        QEventLoop idle;
        QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
        idle.exec();
        // Flushed before the log is read. The reading stays inside the loop because the fixture's
        // temporary folder, log included, is removed at the end of the iteration.
        band.probe.flush();
        QFile log(band.probe.logFilePath());
        if (log.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = log.readAll().split('\n');
            for (const QByteArray& line : lines) {
                if (line.contains("  second") || line.contains("late_tick") ||
                    line.contains("slow_work") || line.contains("session")) {
                    std::fprintf(stderr, "%s\n", line.constData());
                }
            }
        }
    }
}
// One iteration, as each lasts the whole run. The reported time is therefore roughly the chosen
// length; the result is in the lines printed to stderr.
BENCHMARK(BM_BandPlayingRun)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
