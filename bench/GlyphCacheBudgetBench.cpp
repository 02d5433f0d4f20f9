// The glyph cache keeps one set within 32 MiB and narrows a style's bleed by bisection when the
// full set is larger. Each style is measured here at its heaviest settings at the largest font
// size (84) and at backing scales 2 and 3: a fresh cache's rebuild, the full set's byteCost, the
// cost of the set the cache keeps, and whether the bisection ran (which costs nine more renders).
#include "GlyphBenchSupport.h"
#include "Overlay/TimecodeGlyphCache.h"
#include "Overlay/TimecodeOverlayController.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

TimecodeOverlaySettings heaviest(TimecodeOverlayStyle style) {
    TimecodeOverlaySettings settings;
    settings.style = style;
    settings.fontSize = 84;
    settings.classic.showsPlate = true;
    settings.mono.hasOutline = true;
    settings.mono.outlineWidth = 5;
    settings.led.glow = 2;
    settings.led.ghostOpacity = 0.3;
    settings.led.isSlanted = true;
    settings.burnIn.intensity = 1.6;
    settings.burnIn.warmth = 1.5;
    settings.nixie.glow = 2;
    settings.nixie.filamentThickness = 1.8;
    // The widest face the machine is sure to have.
    settings.custom.fontSource = OverlayFontSource::system(QStringLiteral("DejaVuSans-Bold"));
    settings.custom.glow = 2;
    settings.custom.hasShadow = true;
    settings.custom.strokeWidth = 5;
    return settings.normalized();
}

void BM_GlyphCacheRebuildAtLimits(benchmark::State& state, TimecodeOverlayStyle style) {
    ensureGuiApplication();
    TimecodeOverlaySettings settings = heaviest(style);
    const double scale = static_cast<double>(state.range(0));
    // The burn-in's weights draw different strokes: the one with the largest set is measured.
    if (style == TimecodeOverlayStyle::burnIn) {
        int64_t largest = -1;
        BurnInWeight heaviestWeight = settings.burnIn.weight;
        for (const BurnInWeight weight : BurnInWeights::allCases) {
            settings.burnIn.weight = weight;
            const int64_t bytes = TimecodeOverlayController::makeRenderer(settings)
                                      ->makeGlyphSet(settings.fontSize, scale)
                                      .byteCost();
            if (bytes > largest) {
                largest = bytes;
                heaviestWeight = weight;
            }
        }
        settings.burnIn.weight = heaviestWeight;
        state.SetLabel(BurnInWeights::texts.text(heaviestWeight).toStdString());
    }
    const GlyphCacheKey key{style, static_cast<int64_t>(settings.styleParametersHash(style)),
                            settings.fontSize, scale};
    const auto makeRenderer = [&settings] {
        return TimecodeOverlayController::makeRenderer(settings);
    };
    const int64_t fullBytes = makeRenderer()->makeGlyphSet(settings.fontSize, scale).byteCost();
    int64_t keptBytes = 0;
    bool bisected = false;
    for (auto _ : state) {
        TimecodeGlyphCache cache;
        cache.setDiagnosticLog([&bisected](const QString& line) {
            bisected = bisected || line.startsWith(QStringLiteral("glyph cache bleed clamped"));
        });
        keptBytes = cache.glyphSet(key, makeRenderer).byteCost();
        benchmark::DoNotOptimize(keptBytes);
    }
    state.counters["fullBytes"] = static_cast<double>(fullBytes);
    state.counters["keptBytes"] = static_cast<double>(keptBytes);
    state.counters["budgetShare"] =
        static_cast<double>(fullBytes) / static_cast<double>(TimecodeGlyphCache::budgetBytes);
    state.counters["bisected"] = bisected ? 1 : 0;
}

} // namespace

BENCHMARK_CAPTURE(BM_GlyphCacheRebuildAtLimits, classic, TimecodeOverlayStyle::classic)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCacheRebuildAtLimits, mono, TimecodeOverlayStyle::mono)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCacheRebuildAtLimits, led, TimecodeOverlayStyle::led)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCacheRebuildAtLimits, burnIn, TimecodeOverlayStyle::burnIn)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCacheRebuildAtLimits, nixie, TimecodeOverlayStyle::nixie)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphCacheRebuildAtLimits, custom, TimecodeOverlayStyle::custom)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
