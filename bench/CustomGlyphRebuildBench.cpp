// A glyph set is rebuilt on the main thread after every change of style, size or backing scale;
// the custom style at the largest size on a Retina-like scale, in a font from a file with the
// strongest glow, the drop shadow and the widest outline, should take at most 50 ms.
// Run from a quiet machine: build/bench/CustomGlyphRebuildBench
#include "Overlay/Styles/CustomGlyphRenderer.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

const char* const fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Fonts need a GUI application; the offscreen platform needs no display.
void ensureGuiApplication() {
    static int argc = 1;
    static char name[] = "orsan-bench";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        static QGuiApplication app(argc, argv);
    }
}

void BM_GlyphSetRebuild(benchmark::State& state, double glow, bool hasShadow, double strokeWidth) {
    ensureGuiApplication();
    CustomStyleSettings settings = CustomStyleSettings::standard();
    settings.glow = glow;
    settings.hasShadow = hasShadow;
    settings.strokeWidth = strokeWidth;
    const QRawFont font(QString::fromUtf8(fontFile), 12);
    if (!font.isValid()) {
        state.SkipWithError("the font file cannot be read");
        return;
    }
    const CustomGlyphRenderer renderer(settings, font);
    const double fontSize = static_cast<double>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    int64_t bytes = 0;
    for (auto _ : state) {
        const GlyphSet set = renderer.makeGlyphSet(fontSize, scale);
        bytes = set.byteCost();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["setBytes"] = static_cast<double>(bytes);
}

} // namespace

BENCHMARK_CAPTURE(BM_GlyphSetRebuild, custom, 0.0, true, 2.0)
    ->ArgsProduct({{18, 36, 84}, {1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GlyphSetRebuild, custom_heaviest, 2.0, true, 5.0)
    ->ArgsProduct({{84}, {2, 3}})
    ->Unit(benchmark::kMillisecond);
