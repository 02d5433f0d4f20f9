// A glyph set is rebuilt on the main thread after every change of style, size or backing scale;
// the LED set at the largest size on a Retina-like scale must fit in one 60 Hz frame (16.7 ms).
// Every lit bar casts its glow twice, so the glow's blur is the bulk of the work: the standard
// glow is measured at every size, the strongest (2, twice the blur radius) at the largest.
#include "GlyphBenchSupport.h"
#include "Overlay/Styles/LEDGlyphRenderer.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GlyphSetRebuild(benchmark::State& state, double glow) {
    LEDStyleSettings settings = LEDStyleSettings::standard();
    settings.glow = glow;
    const LEDGlyphRenderer renderer(settings);
    rebuildGlyphSet(state, renderer);
}

} // namespace

BENCHMARK_CAPTURE(BM_GlyphSetRebuild, led, 1.0)
    ->ArgsProduct({{18, 36, 84}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphSetRebuild, led_glow2, 2.0)->Args({84, 2})->Unit(benchmark::kMillisecond);
