#pragma once

#include "Overlay/GlyphSet.h"
#include "Overlay/TimecodeGlyphRenderer.h"

#include <QByteArray>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdint>

// Fonts and painting need a GUI application; offscreen unless a platform was chosen.
inline void ensureGuiApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    static int argc = 1;
    static char name[] = "orsan-bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

// Renders the whole glyph set once per iteration and reports what the set weighs.
inline void rebuildGlyphSet(benchmark::State& state, const TimecodeGlyphRenderer& renderer,
                            double fontSize, double scale) {
    ensureGuiApplication();
    int64_t bytes = 0;
    for (auto _ : state) {
        const GlyphSet set = renderer.makeGlyphSet(fontSize, scale);
        bytes = set.byteCost();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["setBytes"] = static_cast<double>(bytes);
}

// The same at the font size and scale of the benchmark's two arguments.
inline void rebuildGlyphSet(benchmark::State& state, const TimecodeGlyphRenderer& renderer) {
    rebuildGlyphSet(state, renderer, static_cast<double>(state.range(0)),
                    static_cast<double>(state.range(1)));
}
