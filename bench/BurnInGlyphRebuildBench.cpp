// A burn-in glyph set is rebuilt on the main thread after a style, size or scale change: five
// blurred glow rings per glyph. The blur runs as box passes, so its cost follows the image size
// and not the blur radius; the intensities show how much the larger margin costs.
#include "Overlay/Styles/BurnInGlyphRenderer.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <benchmark/benchmark.h>

namespace {

// Fonts need a GUI application; offscreen unless a platform was chosen.
void ensureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    static int argc = 1;
    static char name[] = "orsan-bench";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

void rebuild(benchmark::State& state, double fontSize, double scale, double intensity) {
    ensureGuiApplication();
    BurnInStyleSettings settings = BurnInStyleSettings::standard();
    settings.intensity = intensity;
    const BurnInGlyphRenderer renderer(settings);
    int64_t bytes = 0;
    for (auto _ : state) {
        const GlyphSet set = renderer.makeGlyphSet(fontSize, scale);
        bytes = set.byteCost();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["setBytes"] = static_cast<double>(bytes);
}

void add(const QString& name, double fontSize, double scale, double intensity) {
    benchmark::RegisterBenchmark(name.toStdString().c_str(), [=](benchmark::State& state) {
        rebuild(state, fontSize, scale, intensity);
    })->Unit(benchmark::kMillisecond);
}

const int registered = [] {
    for (const double fontSize : {18.0, 36.0, 84.0}) {
        for (const double scale : {1.0, 2.0}) {
            add(QStringLiteral("BM_GlyphSetRebuild/burnIn/%1/%2").arg(fontSize).arg(scale),
                fontSize, scale, 1.0);
        }
    }
    // Goal: within 50 ms at the strongest intensity.
    for (const double intensity : {0.3, 1.0, 1.6}) {
        add(QStringLiteral("BM_GlyphSetRebuild/burnIn/84/2/intensity:%1").arg(intensity), 84.0, 2.0,
            intensity);
    }
    return 0;
}();

} // namespace
