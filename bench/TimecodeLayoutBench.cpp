// Every frame of playback lays the current timecode out from the cached glyph set and draws it:
// at most eleven images and one plate, no rasterising. Goal: layout and draw within 0.2 ms.
// The frame is a 1920 × 1080 pixel image at the set's backing scale, the timecode at the bottom
// right with the stack layout's 22 pt margin; the text changes every iteration as in playback.
#include "GlyphBenchSupport.h"
#include "Overlay/Styles/ClassicGlyphRenderer.h"
#include "Overlay/Styles/LEDGlyphRenderer.h"
#include "Overlay/TimecodeOverlayCanvas.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Two seconds of 25 fps timecode from 01:00:00:00.
std::vector<QString> timecodeTexts() {
    std::vector<QString> texts;
    for (int frame = 0; frame < 50; ++frame)
        texts.push_back(QStringLiteral("01:00:%1:%2")
                            .arg(frame / 25, 2, 10, QLatin1Char('0'))
                            .arg(frame % 25, 2, 10, QLatin1Char('0')));
    return texts;
}

void BM_TimecodeLayoutAndDraw(benchmark::State& state, const TimecodeGlyphRenderer* renderer) {
    ensureGuiApplication();
    const double fontSize = static_cast<double>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    const GlyphSet glyphSet = renderer->makeGlyphSet(fontSize, scale);
    const std::vector<QString> texts = timecodeTexts();

    QImage frame(1920, 1080, QImage::Format_RGBA8888_Premultiplied);
    frame.setDevicePixelRatio(scale);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    const QSizeF points = frame.deviceIndependentSize();
    const auto widest = TimecodeGlyphLayout::make(glyphSet, texts.front());
    if (!widest) {
        state.SkipWithError("the set renders no timecode character");
        return;
    }
    const QSizeF content = widest->contentSize;
    const QRectF target(points.width() - 22 - content.width(),
                        points.height() - 22 - content.height(), content.width(), content.height());

    size_t next = 0;
    for (auto _ : state) {
        // The stack view makes a new canvas each frame from the controller's copy of the set.
        const TimecodeOverlayCanvas canvas{glyphSet, texts[next], scale};
        canvas.draw(painter, target);
        next = (next + 1) % texts.size();
    }
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
}

// The layout alone, without drawing: what the controller's placement request costs per frame.
void BM_TimecodeLayout(benchmark::State& state, const TimecodeGlyphRenderer* renderer) {
    ensureGuiApplication();
    const GlyphSet glyphSet = renderer->makeGlyphSet(36, 2);
    const std::vector<QString> texts = timecodeTexts();
    size_t next = 0;
    for (auto _ : state) {
        auto layout = TimecodeGlyphLayout::make(glyphSet, texts[next]);
        benchmark::DoNotOptimize(layout);
        next = (next + 1) % texts.size();
    }
}

const ClassicGlyphRenderer classic;
const LEDGlyphRenderer led;

} // namespace

BENCHMARK_CAPTURE(BM_TimecodeLayoutAndDraw, classic, &classic)
    ->ArgsProduct({{36, 84}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimecodeLayoutAndDraw, led, &led)
    ->ArgsProduct({{36, 84}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TimecodeLayout, classic, &classic)->Unit(benchmark::kMicrosecond);
