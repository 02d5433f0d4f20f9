#include "Waveform/SpectralColorMapper.h"

#include "Waveform/AdaptiveSpectralPalette.h"
#include "Waveform/ContinuousSalienceTransport.h"
#include "Waveform/EdgeAwareSpectralConfidence.h"

#include <cmath>
#include <vector>

namespace {

double clamp01(double value) {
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
    return {clamp01(static_cast<double>(p.neutralRed)),
            clamp01(static_cast<double>(p.neutralGreen)),
            clamp01(static_cast<double>(p.neutralBlue))};
}

double SpectralColorMapper::hueBlend(double confidence) {
    const double u = clamp01(confidence / 0.75);
    return clamp01(u * u * u * (u * (6 * u - 15) + 10));
}

double SpectralColorMapper::paletteHueDegrees(double palettePosition, double blend) {
    const double p = clamp01(palettePosition);
    const double frequency = 40.0 * std::pow(500.0, p);
    const double compressed = AdaptiveSpectralPalette::interpolate(
        AdaptiveSpectralPalette::compressedAnchors(), frequency);
    const double wide =
        AdaptiveSpectralPalette::interpolate(AdaptiveSpectralPalette::wideAnchors(), frequency);
    return compressed + blend * (wide - compressed);
}

SpectralSRGBColor SpectralColorMapper::sRGBColor(std::span<const float> distribution,
                                                 bool spectralColorsEnabled) const {
    if (!spectralColorsEnabled || distribution.empty()) {
        return neutralColor();
    }
    const std::vector<ContinuousSpectralMode> modes =
        ContinuousSalienceTransport::modes(distribution);
    if (modes.empty()) {
        return neutralColor();
    }
    const double blend =
        hueBlend(EdgeAwareSpectralConfidence::evaluate(distribution, modes).confidence);
    std::vector<double> hues(modes.size());
    for (size_t k = 0; k < modes.size(); ++k) {
        hues[k] = paletteHueDegrees(modes[k].palettePosition, blend);
    }
    return m_mixer.sRGBColor(modes, hues);
}
