// Drawing one decoded frame into the picture area: the video surface's own paint (black, then
// the frame aspect-fit with smooth scaling) into a 2560 × 1440 window picture, for a 1080p and
// a 2160p frame. The goal for 1080p is a median under 8 ms, a fifth of a frame period at 25 fps.
//
// The surface is drawn through QWidget::render, which runs the same paint event the window's
// backing store runs, into an image of the backing store's format.

#include "Platform/Movie/VideoFrame.h"
#include "UI/PictureArea/VideoSurfaceView.h"
#include "WidgetBenchSupport.h"
#include "support/FakeMoviePlayer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// A frame as the decoder hands it over: RGB32 at the coded size, with detail everywhere so
// that no part of the scaling is trivial.
std::shared_ptr<const VideoFrame> frameOf(int width, int height) {
    auto frame = std::make_shared<VideoFrame>();
    frame->image = QImage(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame->image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qRgb((x * 7 + y) & 0xFF, (x ^ y) & 0xFF, (y * 3 + x / 5) & 0xFF);
        }
    }
    frame->time = MediaTime(0, 25);
    frame->duration = MediaTime(1, 25);
    frame->displayAspectRatio = static_cast<double>(width) / height;
    return frame;
}

void drawFrame(benchmark::State& state, int frameWidth, int frameHeight) {
    widgetApplication();
    FakeMoviePlayer player;
    player.setFrame(frameOf(frameWidth, frameHeight));
    VideoSurfaceView view;
    view.resize(2560, 1440);
    view.setPlayers(player, nullptr, nullptr, 1);
    QImage window(2560, 1440, QImage::Format_RGB32);

    std::vector<double> milliseconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view.render(&window);
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        state.SetIterationTime(elapsed / 1000.0);
        milliseconds.push_back(elapsed);
    }
    // The picture must really be there: the middle of the window is the frame's, not black.
    const QRgb middle = window.pixel(1280, 720);
    if (middle == qRgb(0, 0, 0)) {
        state.SkipWithError("the frame was not drawn");
        return;
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p95_ms"] = milliseconds[milliseconds.size() * 95 / 100];
    state.counters["under_8ms"] = milliseconds[milliseconds.size() / 2] < 8.0 ? 1 : 0;
}

void BM_Draw1080pInto1440p(benchmark::State& state) {
    drawFrame(state, 1920, 1080);
}
void BM_Draw2160pInto1440p(benchmark::State& state) {
    drawFrame(state, 3840, 2160);
}

} // namespace

BENCHMARK(BM_Draw1080pInto1440p)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw2160pInto1440p)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
