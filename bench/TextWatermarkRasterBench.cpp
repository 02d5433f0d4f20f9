// The text watermark's bitmap is rebuilt on the main thread when a window resize settles; fitted to
// a 4K picture on a Retina-like scale, ten characters with the standard outline should take at
// most 50 ms, font size and all. The bitmap's bytes are reported beside the time.
// Run from a quiet machine: build/bench/TextWatermarkRasterBench
#include "GlyphBenchSupport.h"
#include "Overlay/TextWatermarkRasterizer.h"

#include <algorithm>
#include <benchmark/benchmark.h>

namespace {

// The whole rebuild of a fitted text: the size from the width at 100 points inside the standard
// margin, kept inside the frame, then the bitmap.
void BM_TextWatermarkRaster(benchmark::State& state, const char* text) {
    ensureGuiApplication();
    const QSizeF frame(3840, 2160);
    const double scale = 2;
    TextWatermarkRasterKey key;
    key.resolvedText = QString::fromUtf8(text);
    key.fontIdentity = QStringLiteral("system-default");
    key.hasOutline = true;
    key.outlineWidth = 1.5;
    key.alignment = OverlayPositions::Horizontal::middle;
    key.backingScale = scale;
    int64_t bytes = 0;
    double fontSize = 0;
    for (auto _ : state) {
        const double margin = std::min(frame.width(), frame.height()) * 2.6 / 100;
        const double available = std::max(frame.width() - 2 * margin, 1.0);
        const double width =
            TextWatermarkRasterizer::measure(key.resolvedText, TextWatermarkRasterizer::drawingFont(
                                                                   std::nullopt, key.weight, 100))
                .width;
        key.fontSize = width > 0 ? available * 100 / width : 100;
        key.fontSize = TextWatermarkRasterizer::fontSizeFitting(key, std::nullopt, frame);
        const auto raster = TextWatermarkRasterizer::makeRaster(key, std::nullopt);
        if (!raster) {
            state.SkipWithError("no raster");
            return;
        }
        bytes = raster->image.bytesPerLine() * raster->image.height();
        fontSize = key.fontSize;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["fontSize"] = fontSize;
}

} // namespace

BENCHMARK_CAPTURE(BM_TextWatermarkRaster, ten_characters, "Reel R1 v2")
    ->Unit(benchmark::kMillisecond);
// One character: the frame's height, not its width, bounds the font.
BENCHMARK_CAPTURE(BM_TextWatermarkRaster, one_character, ".")->Unit(benchmark::kMillisecond);
