// The waveform analysis of one movie's audio, stage by stage, as ratios to the audio's own time.
// Goal: at least 600 times realtime per core for 48 kHz stereo, colours included (an hour in
// about 6 s on one core, in a few seconds on several):
//  - BM_DecodeAndAccumulate (an hour of PCM and of AAC): reading the track and folding its
//    samples into buckets, within 1.3 times the ffmpeg tool's own decode of the track to float
//    (`-f null`), each the fastest of its rounds. The spectral stage is held to a single transform
//    here by a hop longer than the track, so that it costs only the copy into its window.
//  - BM_SpectralProcessor: the hour's 337,500 transforms of 4096 points (two channels × 46.875
//    × 3600) with everything around them, within 1.5 times FFTW's own time for the transforms.
//  - BM_Analyze1h: the whole analysis with the colour stage's share; about 9 MB of output per
//    hour plus the decoder's memory.
//  - BM_AnalyzeHoursSideBySide: several hours at once on the analysis pool.
// The movies are made once with the ffmpeg command-line tool into bench-fixtures/.
#include "BenchFixtures.h"
#include "Platform/Movie/AudioSampleReader.h"
#include "Platform/RealFFTPlan.h"
#include "Platform/UtilityTaskPool.h"
#include "Waveform/AnalysisAccumulator.h"
#include "Waveform/AudioWaveformAnalyzer.h"
#include "Waveform/StreamingSpectralProcessor.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double kHour = 3600;

// An hour of stereo 48 kHz: a beeping tone, so that the spectrum moves.
QString hourMovie(bool aac) {
    const QStringList source{
        "-f",  "lavfi", "-i", "sine=frequency=440:beep_factor=4:sample_rate=48000:duration=3600",
        "-ac", "2"};
    return aac ? requiredBenchMovie("waveform-hour-aac.m4a",
                                    source + QStringList{"-c:a", "aac", "-b:a", "192k"})
               : requiredBenchMovie("waveform-hour-pcm.mov",
                                    source + QStringList{"-c:a", "pcm_s16le"});
}

// Wall seconds of the ffmpeg tool decoding the track to float and throwing it away, on one
// thread.
double ffmpegDecodeSeconds(const QString& path) {
    QProcess ffmpeg;
    QElapsedTimer timer;
    timer.start();
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-threads", "1", "-i", path, "-vn", "-c:a",
                            "pcm_f32le", "-f", "null", "-"});
    ffmpeg.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

AudioTrackDescriptor sourceOf(const QString& path) {
    auto found =
        AudioWaveformAnalyzer::discoverSource(path, AudioSourcePolicy::automatic()).result();
    if (!found) {
        qFatal("%s", qPrintable(AudioWaveformAnalyzer::description(found.error())));
    }
    return *found;
}

void BM_DecodeAndAccumulate(benchmark::State& state, bool aac) {
    const QString path = hourMovie(aac);
    const AudioTrackDescriptor source = sourceOf(path);
    WaveformAnalysisConfiguration configuration = WaveformAnalysisConfiguration::standard();
    configuration.fftHopSize = 1 << 30;
    double ours = 1e9;
    double ffmpeg = 1e9;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto accumulator = AnalysisAccumulator::make(kHour, source, configuration);
        AudioSampleReader reader(path, source.trackID);
        if (!accumulator || !reader.startReading()) {
            state.SkipWithError("cannot start");
            return;
        }
        while (const auto buffer = reader.nextBuffer()) {
            benchmark::DoNotOptimize((*accumulator)->consume(*buffer));
        }
        ours = std::min(ours, timer.nsecsElapsed() / 1e9);
        ffmpeg = std::min(ffmpeg, ffmpegDecodeSeconds(path));
    }
    state.counters["realtime"] = kHour / ours;
    state.counters["ffmpeg_realtime"] = kHour / ffmpeg;
    state.counters["vs_ffmpeg"] = ours / ffmpeg;
}
BENCHMARK_CAPTURE(BM_DecodeAndAccumulate, pcm, false)
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeAndAccumulate, aac, true)
    ->Iterations(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Ten seconds of stereo: two wandering tones over quiet noise, repeated for the hour.
std::vector<float> tenSeconds() {
    std::mt19937 generator(5);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples;
    samples.reserve(2 * 480000);
    for (int i = 0; i < 480000; ++i) {
        const double t = i / 48000.0;
        const double f = 200 + 150 * t;
        samples.push_back(static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * f * t)) +
                          noise(generator));
        samples.push_back(static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 3 * f * t)) +
                          noise(generator));
    }
    return samples;
}

void BM_SpectralProcessor(benchmark::State& state) {
    const std::vector<float> samples = tenSeconds();
    const auto configuration = WaveformAnalysisConfiguration::standard();
    std::vector<uint8_t> bands(
        static_cast<size_t>(WaveformAnalysisData::spectralFrameCount(kHour, 46.875)) * 24, 0);
    // The plan is made once per process, before any analysis is timed.
    const RealFFTPlan* plan = RealFFTPlan::forSize(4096);
    RealFFTPlan::Buffer input = RealFFTPlan::allocate(4096);
    RealFFTPlan::Buffer output = RealFFTPlan::allocate(2 * 2049);
    std::copy(samples.begin(), samples.begin() + 4096, input.get());
    // Each round times the processor and then FFTW alone; the fastest of each counts, so that a
    // busy machine slowing one of them does not decide the ratio.
    double ours = 1e9;
    double fftw = 1e9;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto processor = StreamingSpectralProcessor::make(48000, 2, kHour, configuration,
                                                          static_cast<int64_t>(bands.size()));
        for (int repeat = 0; repeat < 360; ++repeat) {
            // Decoder-sized pieces of 1024 frames.
            for (int64_t start = 0; start < 480000; start += 1024) {
                (*processor)
                    ->appendFrames(samples.data(), 2, 2, start,
                                   std::min<int64_t>(start + 1024, 480000), repeat * 10.0, bands);
            }
        }
        ours = std::min(ours, timer.nsecsElapsed() / 1e9);
        benchmark::DoNotOptimize(bands.data());

        // The same number of transforms of the same plan.
        timer.restart();
        for (int i = 0; i < 337'500; ++i) {
            plan->execute(input.get(), output.get());
            benchmark::DoNotOptimize(output.get());
        }
        fftw = std::min(fftw, timer.nsecsElapsed() / 1e9);
    }
    state.counters["realtime"] = kHour / ours;
    state.counters["fftw_seconds"] = fftw;
    state.counters["vs_fftw"] = ours / fftw;
}
BENCHMARK(BM_SpectralProcessor)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Analyze1h(benchmark::State& state, bool aac) {
    const QString path = hourMovie(aac);
    const AudioTrackDescriptor source = sourceOf(path);
    double total = 0;
    double colours = 0;
    size_t output = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        qint64 colourStart = -1;
        const auto result = AudioWaveformAnalyzer::analyzeHere(
            path, MediaTime(3600, 1), source, WaveformAnalysisConfiguration::standard(),
            [&](double p) {
                if (p >= AudioWaveformAnalyzer::kDecodingShare && colourStart < 0) {
                    colourStart = timer.nsecsElapsed();
                }
            },
            {}, CancellationToken(), HostClock::system());
        total = timer.nsecsElapsed() / 1e9;
        colours = (timer.nsecsElapsed() - colourStart) / 1e9;
        if (!result) {
            state.SkipWithError("analysis failed");
            return;
        }
        output = result->amplitudeMin.size() * 2 + result->amplitudeMax.size() * 2 +
                 result->spectralBands.size() + result->spectralColors.size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["realtime"] = kHour / total;
    state.counters["colour_share"] = colours / total;
    state.counters["output_MB"] = output / 1e6;
    state.counters["peak_rss_MB"] = usage.ru_maxrss / 1e3;
}
BENCHMARK_CAPTURE(BM_Analyze1h, pcm, false)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Analyze1h, aac, true)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// As many hours as the pool has threads, analysed at once the way the controller starts them.
void BM_AnalyzeHoursSideBySide(benchmark::State& state) {
    const QString path = hourMovie(false);
    const AudioTrackDescriptor source = sourceOf(path);
    const int hours = UtilityTaskPool::pool()->maxThreadCount();
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::vector<QFuture<std::expected<WaveformAnalysisData, AudioWaveformAnalyzer::Failure>>>
            runs;
        for (int i = 0; i < hours; ++i) {
            runs.push_back(AudioWaveformAnalyzer::analyze(path, MediaTime(3600, 1), source,
                                                          WaveformAnalysisConfiguration::standard(),
                                                          {}, {}, CancellationToken()));
        }
        for (auto& run : runs) {
            if (!run.result()) {
                state.SkipWithError("analysis failed");
                return;
            }
        }
        seconds = timer.nsecsElapsed() / 1e9;
    }
    state.counters["hours"] = hours;
    state.counters["realtime_all"] = hours * kHour / seconds;
    state.counters["seconds_per_hour"] = seconds / hours;
}
BENCHMARK(BM_AnalyzeHoursSideBySide)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
