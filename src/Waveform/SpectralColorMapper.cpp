#include "Waveform/SpectralColorMapper.h"

#include "Waveform/AdaptiveSpectralPalette.h"
#include "Waveform/ContinuousSalienceTransport.h"
#include "Waveform/EdgeAwareSpectralConfidence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

double clampedToUnit(double value) {
    if (!(value >= 0)) {
        return 0;
    }
    return value > 1 ? 1.0 : value;
}

} // namespace

SpectralColorMapper::SpectralColorMapper(WaveformPalette palette,
                                         PrismaticHueTransfer prismaticHueTransfer)
    : m_mixer(std::move(palette), std::move(prismaticHueTransfer)) {}

SpectralSRGBColor SpectralColorMapper::neutralColor() const {
    const WaveformPalette& p = m_mixer.palette();
    return {clampedToUnit(static_cast<double>(p.neutralRed)),
            clampedToUnit(static_cast<double>(p.neutralGreen)),
            clampedToUnit(static_cast<double>(p.neutralBlue))};
}

double SpectralColorMapper::hueBlend(double confidence) {
    const double u = clampedToUnit(confidence / 0.75);
    return clampedToUnit(u * u * u * (u * (6 * u - 15) + 10));
}

namespace {

// The two hue tables share their frequencies, so one search and one logarithm serve both. The
// arithmetic is the tables' own interpolation term for term, so every hue comes out identical to
// interpolating each table on its own.
struct HueTables {
    std::array<double, 12> frequency{};
    std::array<double, 12> compressed{};
    std::array<double, 12> wide{};
    // log2 of each segment's frequency ratio, the interpolation's divisor.
    std::array<double, 11> segmentOctaves{};
    bool shared = true;
};

const HueTables& hueTables() {
    static const HueTables tables = [] {
        HueTables t;
        const auto& compressed = AdaptiveSpectralPalette::compressedAnchors();
        const auto& wide = AdaptiveSpectralPalette::wideAnchors();
        for (size_t k = 0; k < 12; ++k) {
            t.frequency[k] = compressed[k].frequency;
            t.compressed[k] = compressed[k].hueDegrees;
            t.wide[k] = wide[k].hueDegrees;
            t.shared = t.shared && compressed[k].frequency == wide[k].frequency;
        }
        for (size_t k = 0; k < 11; ++k) {
            t.segmentOctaves[k] = std::log2(t.frequency[k + 1] / t.frequency[k]);
        }
        return t;
    }();
    return tables;
}

} // namespace

namespace {

// 40 Hz at position 0 to 20 kHz at 1, on a logarithmic axis.
double frequencyAt(double palettePosition) {
    return 40.0 * std::pow(500.0, clampedToUnit(palettePosition));
}

double hueAt(double frequency, double blend) {
    const HueTables& tables = hueTables();
    if (!tables.shared) {
        const double compressed = AdaptiveSpectralPalette::interpolate(
            AdaptiveSpectralPalette::compressedAnchors(), frequency);
        const double wide =
            AdaptiveSpectralPalette::interpolate(AdaptiveSpectralPalette::wideAnchors(), frequency);
        return compressed + blend * (wide - compressed);
    }
    const double f = std::clamp(frequency, 40.0, 20000.0);
    double compressed = tables.compressed[11];
    double wide = tables.wide[11];
    if (tables.frequency[0] >= f) {
        compressed = tables.compressed[0];
        wide = tables.wide[0];
    } else if (tables.frequency[11] > f) {
        for (size_t k = 0; k < 11; ++k) {
            if (tables.frequency[k] <= f && f <= tables.frequency[k + 1]) {
                const double octaves = std::log2(f / tables.frequency[k]);
                compressed =
                    tables.compressed[k] + (tables.compressed[k + 1] - tables.compressed[k]) *
                                               octaves / tables.segmentOctaves[k];
                wide = tables.wide[k] +
                       (tables.wide[k + 1] - tables.wide[k]) * octaves / tables.segmentOctaves[k];
                break;
            }
        }
    }
    return compressed + blend * (wide - compressed);
}

} // namespace

double SpectralColorMapper::paletteHueDegrees(double palettePosition, double blend) {
    return hueAt(frequencyAt(palettePosition), blend);
}

SpectralSRGBColor SpectralColorMapper::sRGBColor(std::span<const float> distribution,
                                                 bool spectralColorsEnabled) const {
    if (!spectralColorsEnabled || distribution.empty()) {
        return neutralColor();
    }
    // This runs once per colour frame: for the usual band counts (24) every array stays on the
    // stack.
    constexpr size_t inlineCount = 64;
    const size_t count = distribution.size();
    std::array<ContinuousSpectralMode, inlineCount> inlineModes;
    std::array<double, 4 * inlineCount> inlineValues;
    std::vector<ContinuousSpectralMode> heapModes;
    std::vector<double> heapValues;
    if (count > inlineCount) {
        heapModes.resize(count);
        heapValues.resize(4 * count);
    }
    const std::span<ContinuousSpectralMode> modes =
        count > inlineCount ? std::span(heapModes) : std::span(inlineModes).first(count);
    const std::span<double> values =
        count > inlineCount ? std::span(heapValues) : std::span(inlineValues).first(4 * count);
    const std::span<double> medium = values.subspan(0, count);
    const std::span<double> below = values.subspan(count, count);
    const std::span<double> above = values.subspan(2 * count, count);
    const std::span<double> hues = values.subspan(3 * count, count);

    if (!ContinuousSalienceTransport::modes(distribution, modes, medium, below, above)) {
        return neutralColor();
    }
    // The confidence reads the smoothing and ground levels the modes were made from.
    const double blend =
        hueBlend(EdgeAwareSpectralConfidence::confidence(modes, medium, below, above));
    // `paletteHueDegrees` of every mode, its two halves each in a pass of its own, as no mode
    // waits for another's.
    for (size_t k = 0; k < count; ++k) {
        hues[k] = frequencyAt(modes[k].palettePosition);
    }
    for (double& hue : hues) {
        hue = hueAt(hue, blend);
    }
    return m_mixer.sRGBColor(modes, hues);
}
