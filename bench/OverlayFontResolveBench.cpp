// The custom timecode style resolves its font on every glyph-cache miss, on the main thread, so a
// file font that is already registered must resolve in well under a millisecond: the bookmark is
// read and the file's registration and loaded face are reused. The first registration (Qt reads
// and indexes the file) and a face by PostScript name (a fontconfig listing) are measured beside.
// Run from a quiet machine: build/bench/OverlayFontResolveBench
#include "GlyphBenchSupport.h"
#include "Overlay/OverlayFontResolver.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString sourceFont = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");

QByteArray bookmarkOfCopy(const QTemporaryDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    QFile::copy(sourceFont, path);
    return FileBookmark::create(path, FileBookmark::CreationOption::withSecurityScope)
        .value_or(QByteArray{});
}

void BM_FontResolveRegisteredFile(benchmark::State& state) {
    ensureGuiApplication();
    QTemporaryDir folder;
    const auto source = OverlayFontSource::file(bookmarkOfCopy(folder, "Registered.ttf"));
    if (!OverlayFontResolver::resolve(source)) {
        state.SkipWithError("the font file did not resolve");
        return;
    }
    for (auto _ : state) {
        auto font = OverlayFontResolver::resolve(source);
        benchmark::DoNotOptimize(font);
    }
}

void BM_FontResolveFirstRegistration(benchmark::State& state) {
    ensureGuiApplication();
    QTemporaryDir folder;
    int copies = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto source = OverlayFontSource::file(
            bookmarkOfCopy(folder, QStringLiteral("Fresh%1.ttf").arg(copies++)));
        state.ResumeTiming();
        auto font = OverlayFontResolver::resolve(source);
        benchmark::DoNotOptimize(font);
    }
}

void BM_FontResolveSystemName(benchmark::State& state) {
    ensureGuiApplication();
    const auto source = OverlayFontSource::system(QStringLiteral("DejaVuSans-Bold"));
    for (auto _ : state) {
        auto font = OverlayFontResolver::resolve(source);
        benchmark::DoNotOptimize(font);
    }
}

} // namespace

BENCHMARK(BM_FontResolveRegisteredFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontResolveFirstRegistration)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_FontResolveSystemName)->Unit(benchmark::kMicrosecond);
