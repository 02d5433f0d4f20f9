// A glyph set is rebuilt on the main thread after every change of style, size or backing scale.
// The nixie set at the largest size on a Retina-like scale, with tubes, cathodes, mesh and depth,
// the strongest glow (2) and the thickest filament (1.8), should take at most 50 ms. Every digit's
// wire casts two glows of its own; tube, cathodes and mesh are the same behind every digit.
// Run from a quiet machine: build/bench/NixieGlyphRebuildBench
#include "GlyphBenchSupport.h"
#include "Overlay/Styles/NixieGlyphRenderer.h"

#include <benchmark/benchmark.h>

namespace {

void BM_GlyphSetRebuild(benchmark::State& state, double glow, double filamentThickness) {
    NixieStyleSettings settings = NixieStyleSettings::standard();
    settings.glow = glow;
    settings.filamentThickness = filamentThickness;
    settings.showsCathodes = true;
    settings.showsMesh = true;
    settings.showsTubes = true;
    settings.showsDepth = true;
    const NixieGlyphRenderer renderer(settings);
    rebuildGlyphSet(state, renderer);
}

} // namespace

BENCHMARK_CAPTURE(BM_GlyphSetRebuild, nixie, 1.0, 1.0)
    ->ArgsProduct({{18, 36, 84}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphSetRebuild, nixie_heaviest, 2.0, 1.8)
    ->ArgsProduct({{84}, {2, 3}})
    ->Unit(benchmark::kMillisecond);
