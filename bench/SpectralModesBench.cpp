// Every colour frame (200 a second of audio) makes the modes of its 24-band distribution and
// rates them; an hour of audio asks for 720,000 of each at the end of the analysis.
#include "Waveform/ContinuousSalienceTransport.h"
#include "Waveform/EdgeAwareSpectralConfidence.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

enum Shape { randomShape, peakedShape, quietShape };

// Several distributions of one shape, so no single input is measured alone.
std::vector<std::vector<float>> distributions(Shape shape) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    std::vector<std::vector<float>> result;
    for (int n = 0; n < 64; ++n) {
        std::vector<float> bands(24, 0.0f);
        switch (shape) {
        case randomShape:
            for (float& value : bands) {
                value = uniform(generator);
            }
            break;
        case peakedShape:
            // One dominant band with a little spill into its neighbours.
            bands[n % 24] = 1;
            bands[(n + 1) % 24] = 0.1f * uniform(generator);
            break;
        case quietShape:
            // Near silence: a trace of low-frequency energy.
            bands[0] = 1e-6f * uniform(generator);
            break;
        }
        float sum = 0;
        for (const float value : bands) {
            sum += value;
        }
        for (float& value : bands) {
            value /= sum;
        }
        result.push_back(bands);
    }
    return result;
}

void BM_SpectralModes(benchmark::State& state, Shape shape) {
    const auto inputs = distributions(shape);
    size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ContinuousSalienceTransport::modes(inputs[index]));
        index = (index + 1) % inputs.size();
    }
}
BENCHMARK_CAPTURE(BM_SpectralModes, random, randomShape)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpectralModes, peaked, peakedShape)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpectralModes, quiet, quietShape)->Unit(benchmark::kMicrosecond);

void BM_SpectralConfidence(benchmark::State& state, Shape shape) {
    const auto inputs = distributions(shape);
    std::vector<std::vector<ContinuousSpectralMode>> modes;
    for (const auto& input : inputs) {
        modes.push_back(ContinuousSalienceTransport::modes(input));
    }
    size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            EdgeAwareSpectralConfidence::evaluate(inputs[index], modes[index]));
        index = (index + 1) % inputs.size();
    }
}
BENCHMARK_CAPTURE(BM_SpectralConfidence, random, randomShape)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpectralConfidence, peaked, peakedShape)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SpectralConfidence, quiet, quietShape)->Unit(benchmark::kMicrosecond);

} // namespace
