// Every analysis ends by colouring its audio: one mapper call per 1/200 s, 720,000 for an hour.
// Goal: an hour's colours within 3 s on one core (about 4 µs a frame), so that the whole analysis
// stays above 600 times realtime per core.
#include "Waveform/SpectralColorMapper.h"
#include "Waveform/SpectralColorTimeline.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <vector>

namespace {

enum class Shape { random, peaked, silent };

// 1024 distributions of 24 bands, summing to 1 unless silent.
std::vector<std::vector<float>> distributions(Shape shape) {
    std::mt19937 generator(26);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::uniform_int_distribution<int> band(0, 23);
    std::vector<std::vector<float>> all;
    for (int k = 0; k < 1024; ++k) {
        std::vector<float> d(24, 0.0f);
        if (shape == Shape::random) {
            for (float& v : d) {
                v = uniform(generator);
            }
        } else if (shape == Shape::peaked) {
            // A strong peak and a weaker partial, as a voice or an instrument gives.
            const int peak = band(generator);
            d[static_cast<size_t>(peak)] = 1.0f;
            d[static_cast<size_t>((peak + 5) % 24)] = 0.2f;
            if (peak > 0) {
                d[static_cast<size_t>(peak - 1)] = 0.3f;
            }
        }
        float sum = 0;
        for (float v : d) {
            sum += v;
        }
        if (sum > 0) {
            for (float& v : d) {
                v /= sum;
            }
        }
        all.push_back(std::move(d));
    }
    return all;
}

void BM_ColorMapperPerFrame(benchmark::State& state, Shape shape) {
    const std::vector<std::vector<float>> inputs = distributions(shape);
    const SpectralColorMapper mapper(WaveformPalette::orsan(), PrismaticHueTransfer::production());
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mapper.sRGBColor(inputs[next], true));
        next = (next + 1) % inputs.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_ColorMapperPerFrame, random, Shape::random);
BENCHMARK_CAPTURE(BM_ColorMapperPerFrame, peaked, Shape::peaked);
BENCHMARK_CAPTURE(BM_ColorMapperPerFrame, silent, Shape::silent);

// An hour at 48 kHz: 46.875 spectral frames a second whose peak wanders through the bands, with
// a silent second in every ten.
WaveformAnalysisData hourOfAudio() {
    WaveformAnalysisData data;
    data.assetDuration = 3600;
    data.amplitudeBucketsPerSecond = 200;
    data.spectralFramesPerSecond = 46.875;
    data.spectralBandCount = 24;
    const int64_t frames = WaveformAnalysisData::spectralFrameCount(3600, 46.875);
    data.spectralBands.assign(static_cast<size_t>(frames) * 24, 0);
    std::mt19937 generator(21);
    std::uniform_int_distribution<int> level(0, 60);
    for (int64_t f = 0; f < frames; ++f) {
        if ((f / 47) % 10 == 9) {
            continue;
        }
        uint8_t* row = data.spectralBands.data() + f * 24;
        for (int b = 0; b < 24; ++b) {
            row[b] = static_cast<uint8_t>(level(generator));
        }
        row[(f / 20) % 24] = 220;
    }
    return data;
}

void BM_ColorTimeline1h(benchmark::State& state) {
    const WaveformAnalysisData data = hourOfAudio();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        bytes = SpectralColorTimeline::make(data, 200).value_or(std::vector<uint8_t>{});
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * 720001);
    // A 32-bit FNV-1a of the bytes: an optimisation must leave it unchanged.
    uint32_t hash = 2166136261u;
    for (uint8_t byte : bytes) {
        hash = (hash ^ byte) * 16777619u;
    }
    char label[16];
    std::snprintf(label, sizeof label, "fnv1a %08x", hash);
    state.SetLabel(label);
}
BENCHMARK(BM_ColorTimeline1h)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
