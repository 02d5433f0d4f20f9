// How long inspecting a movie takes: it decides how long "loading" shows after files are added.
// The movie is an hour long (90000 frames at 25 fps, H.264 long-GOP, stereo AAC), as reels are,
// but only 64×64 pixels so that it is quick to make: inspection reads the container's index and
// at most 5000 stored samples, so the picture size changes only the bytes those samples hold.
#include "BenchFixtures.h"
#include "Media/MediaInspector.h"
#include "Media/MovieAsset.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <benchmark/benchmark.h>

namespace {

QString oneHourMovie(QString& error) {
    return benchMovie(
        QStringLiteral("one-hour-64x64-25.mov"),
        {"-f",   "lavfi",   "-i",         "color=c=0x404040:s=64x64:r=25,trim=end_frame=90000",
         "-f",   "lavfi",   "-i",         "anullsrc=r=48000:cl=stereo,atrim=end_sample=172800000",
         "-c:v", "libx264", "-preset",    "ultrafast",
         "-g",   "50",      "-bf",        "2",
         "-c:a", "aac",     "-aac_coder", "fast",
         "-b:a", "64k"},
        error);
}

// Empty, with the benchmark marked skipped, when the movie cannot be made.
QString oneHourMovieOrSkip(benchmark::State& state) {
    QString error;
    const QString path = oneHourMovie(error);
    if (path.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
    }
    return path;
}

void BM_OpenOneHourMovie(benchmark::State& state) {
    const QString path = oneHourMovieOrSkip(state);
    if (path.isEmpty()) {
        return;
    }
    for (auto _ : state) {
        auto asset = MovieAsset::open(path);
        if (!asset) {
            state.SkipWithError(asset.error().description().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(asset->videoTracks().size());
    }
}
BENCHMARK(BM_OpenOneHourMovie)->Unit(benchmark::kMillisecond);

void BM_InspectOneHourMovie(benchmark::State& state) {
    const QString path = oneHourMovieOrSkip(state);
    if (path.isEmpty()) {
        return;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        const auto info = MediaInspector::inspectNow(path);
        if (!info) {
            state.SkipWithError(MediaInspector::description(info.error()).toStdString().c_str());
            return;
        }
        frames = info->frameRate.frameCount(info->duration);
    }
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_InspectOneHourMovie)->Unit(benchmark::kMillisecond);

// Ten reels added at once: all inspections run on the shared pool together.
void BM_InspectTenOneHourMoviesAtOnce(benchmark::State& state) {
    const QString path = oneHourMovieOrSkip(state);
    if (path.isEmpty()) {
        return;
    }
    for (auto _ : state) {
        std::vector<QFuture<MediaInspector::Result>> inspections;
        for (int i = 0; i < 10; ++i) {
            inspections.push_back(MediaInspector::inspect(path));
        }
        for (auto& inspection : inspections) {
            inspection.waitForFinished();
            if (!inspection.result()) {
                state.SkipWithError("inspection failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_InspectTenOneHourMoviesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
