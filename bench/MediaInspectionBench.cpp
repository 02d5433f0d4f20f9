// How long inspecting a movie takes: it decides how long "loading" shows after files are added.
// The movie is an hour long (90000 frames at 25 fps, H.264 long-GOP, stereo AAC), as reels are,
// but only 64×64 pixels so that it is quick to make: inspection reads the container's index and
// at most 5000 stored samples, so the picture size changes only the bytes those samples hold.
// Beside it, an hour at 23.976 fps on a 90 kHz clock, which cannot hold the frames' starts: what
// opening it for inspection and for decoding costs, the judgement of its frames' timing included.
// And what the player's opening of the hour costs, picture and sound.
#include "BenchFixtures.h"
#include "Media/FrameTiming.h"
#include "Media/MediaInspector.h"
#include "Media/MovieAsset.h"
#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/Movie/MovieDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

// 86 314 frames: an hour at 24000/1001 fps, video alone.
QString oneHour23_976Movie(QString& error) {
    return benchMovie(QStringLiteral("one-hour-64x64-23.976-90k.mov"),
                      {"-f", "lavfi", "-i",
                       "color=c=0x404040:s=64x64:r=24000/1001,trim=end_frame=86314", "-c:v",
                       "libx264", "-preset", "ultrafast", "-g", "48", "-bf", "2",
                       "-video_track_timescale", "90000"},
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

// The hour as the player opens it: the picture (its edit list read from the file's boxes, the
// keyframe index and the first frame decoded) and the sound (the same edit lists, and a start in
// the middle, as a roll there asks for its first sound).
void BM_DecoderOpensOneHourMovie(benchmark::State& state) {
    const QString path = oneHourMovieOrSkip(state);
    if (path.isEmpty()) {
        return;
    }
    for (auto _ : state) {
        auto decoder = MovieDecoder::open(path);
        if (!decoder) {
            state.SkipWithError(decoder.error().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(decoder->get());
    }
}
BENCHMARK(BM_DecoderOpensOneHourMovie)->Unit(benchmark::kMillisecond);

void BM_SoundOfOneHourMovieStartsInTheMiddle(benchmark::State& state) {
    const QString path = oneHourMovieOrSkip(state);
    if (path.isEmpty()) {
        return;
    }
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    std::vector<char> pcm;
    for (auto _ : state) {
        auto decoder = MovieAudioDecoder::open(path, 1, format);
        if (!decoder || !(*decoder)->seek(MediaTime(1800, 1)) || !(*decoder)->decodeNext(pcm, {})) {
            state.SkipWithError("the sound did not start");
            return;
        }
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(BM_SoundOfOneHourMovieStartsInTheMiddle)->Unit(benchmark::kMillisecond);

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

void BM_OpenOneHour23_976Movie(benchmark::State& state) {
    QString error;
    const QString path = oneHour23_976Movie(error);
    if (path.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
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
BENCHMARK(BM_OpenOneHour23_976Movie)->Unit(benchmark::kMillisecond);

// As the player opens it: the keyframe index, the frame grid and the first frame decoded.
void BM_DecoderOpensOneHour23_976Movie(benchmark::State& state) {
    QString error;
    const QString path = oneHour23_976Movie(error);
    if (path.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        auto decoder = MovieDecoder::open(path);
        if (!decoder) {
            state.SkipWithError(decoder.error().toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(decoder->get());
    }
}
BENCHMARK(BM_DecoderOpensOneHour23_976Movie)->Unit(benchmark::kMillisecond);

// The known rate the frames keep on the whole, as inspection holds it.
template <class WholeRate>
FrameRate rateOf(const WholeRate& whole) {
    if constexpr (requires { whole.rate; }) {
        return whole.rate;
    } else {
        return whole.value_or(FrameRate{});
    }
}

// The judgement of the frames' timing alone, at 23.976 fps on a 90 kHz clock as a muxer rounds
// them: every known rate tried for the one they keep on the whole, then whether they could have
// kept it. Over as many frames as inspection reads (5000), and over hours of them (648 000: three
// hours at 60 fps, seven and a half at 24).
void frameTimingOf(benchmark::State& state, int64_t frames) {
    std::vector<int64_t> starts;
    for (int64_t k = 0; k < frames; ++k) {
        starts.push_back((k * 3753'75 + 50) / 100);
    }
    for (auto _ : state) {
        const auto whole = FrameTiming::rateOnTheWhole(starts, 1, 90000);
        benchmark::DoNotOptimize(whole);
        benchmark::DoNotOptimize(FrameTiming::judge(starts, 1, 90000, rateOf(whole)));
    }
}

void BM_FrameTimingOfTheFramesInspectionReads(benchmark::State& state) {
    frameTimingOf(state, 5000);
}
BENCHMARK(BM_FrameTimingOfTheFramesInspectionReads)->Unit(benchmark::kMillisecond);

void BM_FrameTimingOfHoursOfFrames(benchmark::State& state) {
    frameTimingOf(state, 648000);
}
BENCHMARK(BM_FrameTimingOfHoursOfFrames)->Unit(benchmark::kMillisecond);

// The same over frames jittering half a millisecond either way on a 600 Hz clock at 29.97 fps, a
// phone's: no known rate kept, every rate's line weighed.
void jitteredFrameTimingOf(benchmark::State& state, int64_t frames) {
    std::vector<int64_t> starts;
    uint64_t spread = 12345;
    for (int64_t k = 0; k < frames; ++k) {
        spread = spread * 6364136223846793005ULL + 1442695040888963407ULL;
        const double jitter = (static_cast<double>(spread >> 11) / 9007199254740992.0 - 0.5) * 0.6;
        starts.push_back(static_cast<int64_t>(std::floor(k * 20.02 + 0.5 + jitter)));
    }
    for (auto _ : state) {
        const auto whole = FrameTiming::rateOnTheWhole(starts, 1, 600);
        benchmark::DoNotOptimize(whole);
        benchmark::DoNotOptimize(FrameTiming::judge(starts, 1, 600, rateOf(whole)));
    }
}

void BM_FrameTimingOfJitteredFramesInspectionReads(benchmark::State& state) {
    jitteredFrameTimingOf(state, 5000);
}
BENCHMARK(BM_FrameTimingOfJitteredFramesInspectionReads)->Unit(benchmark::kMillisecond);

void BM_FrameTimingOfHoursOfJitteredFrames(benchmark::State& state) {
    jitteredFrameTimingOf(state, 648000);
}
BENCHMARK(BM_FrameTimingOfHoursOfJitteredFrames)->Unit(benchmark::kMillisecond);

// The same at 23.976 fps, a frame moved half a period (every way of keeping the rate tried and
// none found), on clocks no muxer writes but a crafted file may state: 17/997 s and 1/58 s ticks,
// the slowest of some 660 clocks tried, and 90 kHz beside them. Over 100 and 5000 frames: the
// time a frame ("perFrame", in ns) is about the same on every clock and for any count, a small
// multiple of 90 kHz's.
void frameTimingOnAClockOf(benchmark::State& state, int64_t tickNumerator,
                           int64_t tickDenominator) {
    const int64_t frames = state.range(0);
    const long double period = static_cast<long double>(tickDenominator) * 1001 /
                               (static_cast<long double>(tickNumerator) * 24000);
    std::vector<int64_t> starts;
    for (int64_t k = 0; k < frames; ++k) {
        const long double moved = k == frames / 2 ? period / 2 : 0;
        starts.push_back(std::llround(static_cast<long double>(k) * period + moved));
    }
    for (auto _ : state) {
        const auto whole = FrameTiming::rateOnTheWhole(starts, tickNumerator, tickDenominator);
        benchmark::DoNotOptimize(whole);
        benchmark::DoNotOptimize(
            FrameTiming::judge(starts, tickNumerator, tickDenominator, rateOf(whole)));
    }
    state.counters["perFrame"] = benchmark::Counter(static_cast<double>(frames),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_FrameTimingOnA17Over997SecondClock(benchmark::State& state) {
    frameTimingOnAClockOf(state, 17, 997);
}
BENCHMARK(BM_FrameTimingOnA17Over997SecondClock)
    ->Arg(100)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);

void BM_FrameTimingOnA58HzClock(benchmark::State& state) {
    frameTimingOnAClockOf(state, 1, 58);
}
BENCHMARK(BM_FrameTimingOnA58HzClock)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_FrameTimingOnA90kHzClock(benchmark::State& state) {
    frameTimingOnAClockOf(state, 1, 90000);
}
BENCHMARK(BM_FrameTimingOnA90kHzClock)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
