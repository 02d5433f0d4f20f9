// A glyph set is rebuilt on the main thread after every change of style, size or backing scale;
// the custom style at the largest size on a Retina-like scale, in a font from a file with the
// strongest glow, the drop shadow and the widest outline, should take at most 50 ms. The glyph
// cache makes a new renderer, and so resolves its font, on every miss: once the file is
// registered that should take at most 1 ms.
// Run from a quiet machine: build/bench/CustomGlyphRebuildBench
#include "GlyphBenchSupport.h"
#include "Overlay/Styles/CustomGlyphRenderer.h"

#include "Platform/FileBookmark.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

const char* const fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::optional<OverlayFontSource> fileSource() {
    const auto bookmark = FileBookmark::create(QString::fromUtf8(fontFile),
                                               FileBookmark::CreationOption::withSecurityScope);
    if (!bookmark) {
        return std::nullopt;
    }
    return OverlayFontSource::file(*bookmark);
}

// Making the renderer for a file font that an earlier miss registered.
void BM_CustomRendererMake(benchmark::State& state) {
    ensureGuiApplication();
    CustomStyleSettings settings = CustomStyleSettings::standard();
    settings.fontSource = fileSource();
    if (!CustomGlyphRenderer(settings).resolvedFont) {
        state.SkipWithError("the font file does not resolve");
        return;
    }
    for (auto _ : state) {
        const CustomGlyphRenderer renderer(settings);
        benchmark::DoNotOptimize(renderer.resolvedFont);
    }
}

void BM_GlyphSetRebuild(benchmark::State& state, double glow, bool hasShadow, double strokeWidth) {
    ensureGuiApplication();
    CustomStyleSettings settings = CustomStyleSettings::standard();
    settings.glow = glow;
    settings.hasShadow = hasShadow;
    settings.strokeWidth = strokeWidth;
    settings.fontSource = fileSource();
    const CustomGlyphRenderer renderer(settings);
    if (!renderer.resolvedFont) {
        state.SkipWithError("the font file does not resolve");
        return;
    }
    rebuildGlyphSet(state, renderer);
}

} // namespace

BENCHMARK(BM_CustomRendererMake)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GlyphSetRebuild, custom, 0.0, true, 2.0)
    ->ArgsProduct({{18, 36, 84}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphSetRebuild, custom_heaviest, 2.0, true, 5.0)
    ->ArgsProduct({{84}, {2, 3}})
    ->Unit(benchmark::kMillisecond);
