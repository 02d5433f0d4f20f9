// The waveform band drawn on its render thread, on a private X server with Mesa's software
// OpenGL: the render thread's time per frame for a 1100 × 700 band at scale 2 with its eight
// tiles installed (goal: 2 ms or less with llvmpipe), and the frames it presents per second
// during a 10 s roll while the main thread sleeps half the time, in turns of 100 ms (goal: 55 or
// more at 60 Hz), and the time from the band being switched on again to the first frame it
// presents (goal: 200 ms or less, the next frames of a band the user ticks on).
#include "Platform/HostClock.h"
#include "Platform/UserDefaults.h"
#include "UI/WaveformBand/WaveformBandRenderThread.h"
#include "UI/WaveformBand/WaveformOverlayView.h"
#include "Waveform/WaveformTileCache.h"
#include "WidgetBenchSupport.h"
#include "support/WaveformTestMaps.h"
#include "support/XvfbServerGuard.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <future>

namespace {

// The X server and the application, made once: the whole program runs at scale 2 on it.
QApplication& displayApplication() {
    // Static, so that the servers stop when the program ends.
    static XvfbServerGuard display(QStringLiteral("2400x1600x24"));
    static const bool pointed = [] {
        if (!display.isRunning()) {
            std::fprintf(stderr, "%s\n", display.errorText().toLocal8Bit().constData());
            std::abort();
        }
        qputenv("DISPLAY", display.display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_SCALE_FACTOR", "2");
        return true;
    }();
    (void)pointed;
    return widgetApplication();
}

const WaveformTimelineMap& hourMap() {
    static const WaveformTimelineMap map = [] {
        auto data =
            std::const_pointer_cast<WaveformAnalysisData>(makeSteadyAnalysis(3600, -0.5f, 0.5f));
        uint32_t noise = 12345;
        for (size_t b = 0; b < data->amplitudeMin.size(); ++b) {
            noise = noise * 1664525u + 1013904223u;
            data->amplitudeMin[b] = static_cast<int16_t>(-static_cast<int>(noise >> 17));
            data->amplitudeMax[b] = static_cast<int16_t>(noise >> 18);
        }
        return WaveformTimelineMap({makeSegment(0, 3600, data)});
    }();
    return map;
}

void spin(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// A band rolling from 100 s in a window of its own, its tiles installed and drawn once.
struct RollingBand {
    QApplication& application = displayApplication();
    WaveformTileCache cache{WaveformTileCache::costLimit(2.0)};
    QWidget window;
    WaveformOverlayView* view = new WaveformOverlayView(&window, nullptr, &cache);
    WaveformBandRenderThread* renderThread = nullptr;

    RollingBand() {
        window.setStyleSheet(QStringLiteral("background: black;"));
        window.resize(1100, 700);
        view->setGeometry(window.rect());
        window.show();
        view->configure(hourMap(), WaveformSettings::standard(),
                        VisualTimelineSnapshot::playing(0, MediaTime(100, 1),
                                                        HostClock::nowNanoseconds(), 1.0));
        QElapsedTimer timer;
        timer.start();
        while ((view->installedTileKeys().size() < view->requiredTileKeys().size() ||
                view->installedTileKeys().empty()) &&
               timer.elapsed() < 20000) {
            spin(10);
        }
        spin(300);
        renderThread = view->renderThread();
        if (renderThread == nullptr) {
            std::fprintf(stderr, "the band is painted by the main thread here\n");
            std::abort();
        }
    }
};

void BM_RenderThreadFrame(benchmark::State& state) {
    RollingBand band;
    for (auto _ : state) {
        const auto before = band.renderThread->frameStatistics();
        spin(3000);
        const auto after = band.renderThread->frameStatistics();
        const double frames = static_cast<double>(after.frames - before.frames);
        state.counters["frames"] = frames;
        state.counters["frame_ms"] =
            static_cast<double>(after.totalFrameNanos - before.totalFrameNanos) / frames / 1e6;
        state.counters["median_frame_ms"] =
            static_cast<double>(after.medianRecentFrameNanos()) / 1e6;
        state.counters["longest_frame_ms"] = static_cast<double>(after.longestFrameNanos) / 1e6;
        state.counters["tiles"] = static_cast<double>(band.view->installedTileKeys().size());
        state.counters["scale"] = band.view->backingScale();
    }
}
BENCHMARK(BM_RenderThreadFrame)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PresentedFramesWhileMainSleepsHalfTheTime(benchmark::State& state) {
    RollingBand band;
    for (auto _ : state) {
        const auto before = band.renderThread->frameStatistics();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QThread::msleep(100);
            spin(100);
        }
        const auto after = band.renderThread->frameStatistics();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.counters["presented_fps"] =
            static_cast<double>(after.frames - before.frames) / seconds;
        state.counters["refresh_hz"] =
            1e9 / static_cast<double>(
                      std::max<uint64_t>(band.view->displayLink()->refreshPeriodNanos(), 1));
    }
}
BENCHMARK(BM_PresentedFramesWhileMainSleepsHalfTheTime)->Iterations(1)->Unit(benchmark::kSecond);

void BM_DrawnAgainOnceSwitchedOn(benchmark::State& state) {
    RollingBand band;
    WaveformSettings off = WaveformSettings::standard();
    off.isEnabled = false;
    double longest = 0;
    double total = 0;
    int turns = 0;
    for (auto _ : state) {
        const auto snapshot =
            VisualTimelineSnapshot::playing(0, MediaTime(100, 1), HostClock::nowNanoseconds(), 1.0);
        band.view->configure(hourMap(), off, snapshot);
        spin(300);
        QElapsedTimer timer;
        timer.start();
        band.view->configure(hourMap(), WaveformSettings::standard(), snapshot);
        std::future<WaveformBandRenderThread::Photograph> shot = band.renderThread->photograph();
        while (shot.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        longest = std::max(longest, milliseconds);
        total += milliseconds;
        ++turns;
    }
    state.counters["drawn_ms"] = turns > 0 ? total / turns : 0;
    state.counters["longest_drawn_ms"] = longest;
}
BENCHMARK(BM_DrawnAgainOnceSwitchedOn)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
