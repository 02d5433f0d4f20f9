// A burn-in glyph set is rebuilt on the main thread after a style, size or scale change: five
// blurred glow rings per glyph. The blur runs as box passes, so its cost follows the image size
// and not the blur radius; the intensities show how much the larger margin costs.
#include "GlyphBenchSupport.h"
#include "Overlay/Styles/BurnInGlyphRenderer.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <benchmark/benchmark.h>

namespace {

void rebuild(benchmark::State& state, double fontSize, double scale, double intensity) {
    ensureGuiApplication();
    BurnInStyleSettings settings = BurnInStyleSettings::standard();
    settings.intensity = intensity;
    const BurnInGlyphRenderer renderer(settings);
    rebuildGlyphSet(state, renderer, fontSize, scale);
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
