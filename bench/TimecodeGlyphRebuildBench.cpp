// A glyph set is rebuilt on the main thread after every change of style, size or backing scale;
// classic and mono at the largest size on a Retina-like scale must fit in one 60 Hz frame.
// Run from a quiet machine: build/bench/TimecodeGlyphRebuildBench
#include "GlyphBenchSupport.h"
#include "Overlay/GlyphShadow.h"
#include "Overlay/Styles/ClassicGlyphRenderer.h"
#include "Overlay/Styles/MonoGlyphRenderer.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_GlyphSetRebuild(benchmark::State& state, const char* style) {
    if (std::string_view(style) == "classic") {
        rebuildGlyphSet(state, ClassicGlyphRenderer());
    } else {
        rebuildGlyphSet(state, MonoGlyphRenderer());
    }
}

// The shadows' blur runs in box passes whose cost does not grow with σ: a 512 × 512 mask at
// σ 2, 8 and 32 pixels should take about the same time.
void BM_GlyphShadowBlur(benchmark::State& state) {
    QImage mask(512, 512, QImage::Format_Alpha8);
    mask.fill(0);
    for (int y = 128; y < 384; ++y) {
        std::fill_n(mask.scanLine(y) + 128, 256, uchar(255));
    }
    const double sigma = static_cast<double>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(GlyphShadow::blurred(mask, sigma));
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_GlyphSetRebuild, classic, "classic")
    ->ArgsProduct({{18, 36, 84}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphSetRebuild, mono, "mono")
    ->ArgsProduct({{18, 36, 84}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphShadowBlur)->Arg(2)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
