// The vivid mixer runs once for every colour frame (720,000 times for an hour of audio), so its
// share of the colour stage's budget of about 4 µs a frame is measured here piece by piece: the
// whole mix of 24 modes with and without the hue bend, the palette colour in OKLab that every
// contributing mode needs, the gamut mapping of a colour outside the gamut against one inside,
// and the curve validation and tangents that the mixer makes once instead of in every mix.
// Run from a quiet machine: build/bench/VividSpectralMixerBench
#include "Waveform/AdaptiveSpectralPalette.h"
#include "Waveform/ContinuousSalienceTransport.h"
#include "Waveform/PrismCurveEvaluator.h"
#include "Waveform/SpectralOKLab.h"
#include "Waveform/VividSpectralMixer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int bandCount = 24;

struct Frame {
    std::vector<ContinuousSpectralMode> modes;
    std::vector<double> hues;
};

// The modes the transport makes of a random distribution, or of one concentrated around one
// band; each mode's hue from the compressed table, as the mapper gives it at low confidence.
Frame frame(bool peaked, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> distribution(bandCount);
    for (int band = 0; band < bandCount; ++band) {
        distribution[band] = peaked ? std::exp(-0.5f * std::pow(band - 12.0f, 2)) : unit(random);
    }
    Frame result;
    result.modes = ContinuousSalienceTransport::modes(distribution);
    for (const ContinuousSpectralMode& mode : result.modes) {
        const double frequency = 40 * std::pow(500, std::clamp(mode.palettePosition, 0.0, 1.0));
        result.hues.push_back(AdaptiveSpectralPalette::interpolate(
            AdaptiveSpectralPalette::compressedAnchors(), frequency));
    }
    return result;
}

std::vector<Frame> frames(bool peaked) {
    std::vector<Frame> result;
    for (unsigned seed = 1; seed <= 64; ++seed) {
        result.push_back(frame(peaked, seed));
    }
    return result;
}

void mixFrames(benchmark::State& state, const VividSpectralMixer& mixer, bool peaked) {
    const std::vector<Frame> inputs = frames(peaked);
    size_t next = 0;
    for (auto _ : state) {
        const Frame& input = inputs[next++ % inputs.size()];
        benchmark::DoNotOptimize(mixer.sRGBColor(input.modes, input.hues));
    }
}

void BM_MixProduction(benchmark::State& state) {
    const VividSpectralMixer mixer(WaveformPalette::orsan(), PrismaticHueTransfer::production());
    mixFrames(state, mixer, state.range(0) != 0);
}
BENCHMARK(BM_MixProduction)->ArgName("peaked")->Arg(0)->Arg(1);

void BM_MixUnbent(benchmark::State& state) {
    const VividSpectralMixer mixer(WaveformPalette::orsan(),
                                   PrismaticHueTransfer(0, PrismCurveDefinition::neutral()));
    mixFrames(state, mixer, state.range(0) != 0);
}
BENCHMARK(BM_MixUnbent)->ArgName("peaked")->Arg(0)->Arg(1);

void BM_PaletteColourInOKLab(benchmark::State& state) {
    double position = 0;
    for (auto _ : state) {
        position = position < 1 ? position + 0.013 : 0;
        benchmark::DoNotOptimize(SpectralOKLab::fromSRGB(
            VividSpectralMixer::sample(WaveformPalette::orsan(), position)));
    }
}
BENCHMARK(BM_PaletteColourInOKLab);

void BM_GamutMapping(benchmark::State& state) {
    // Chroma 0.12 fits the gamut at this lightness; 0.3 does not, and costs the bisection.
    const double chroma = state.range(0) != 0 ? 0.3 : 0.12;
    double hue = 0;
    for (auto _ : state) {
        hue = hue < 6 ? hue + 0.37 : 0;
        benchmark::DoNotOptimize(
            SpectralOKLab{0.72, chroma * std::cos(hue), chroma * std::sin(hue)}.toSRGB());
    }
}
BENCHMARK(BM_GamutMapping)->ArgName("outside")->Arg(0)->Arg(1);

void BM_ProductionCurveValidatedWithTangents(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            PrismCurveEvaluator(PrismCurveDefinition::acceptedProduction().validated()));
    }
}
BENCHMARK(BM_ProductionCurveValidatedWithTangents);

} // namespace
