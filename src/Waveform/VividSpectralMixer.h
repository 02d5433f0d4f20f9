#pragma once

#include "Waveform/ContinuousSpectralMode.h"
#include "Waveform/PrismCurveEvaluator.h"
#include "Waveform/PrismaticHueTransfer.h"
#include "Waveform/SpectralSRGBColor.h"
#include "Waveform/WaveformModels.h"

#include <optional>
#include <span>
#include <vector>

// Mixes the spectral modes of one colour frame into one sRGB colour. The modes are blended in
// OKLab: lightness and chroma come from the palette colours at the modes' positions, the hue
// from the modes' own (unwrapped) hues, so that hues never cancel across the 0°/360° seam. The
// mixed hue is then bent by the prismatic hue transfer and the colour brought into the gamut.
class VividSpectralMixer {
public:
    VividSpectralMixer(WaveformPalette palette, PrismaticHueTransfer prismaticHueTransfer);

    // One hue in degrees per mode, in mode order. Arrays of different lengths give the
    // palette's neutral colour.
    SpectralSRGBColor sRGBColor(std::span<const ContinuousSpectralMode> modes,
                                std::span<const double> unwrappedPaletteHueDegrees) const;

    // The palette's stops interpolated linearly at a position of its axis, each component
    // limited to 0 ... 1; white for a palette without stops.
    static SpectralSRGBColor sample(const WaveformPalette& palette, double position);

    const WaveformPalette& palette() const { return m_palette; }
    const PrismaticHueTransfer& prismaticHueTransfer() const { return m_prismaticHueTransfer; }
    // The palette's OKLab hue (radians) at 0, 1/512, …, 1, unwrapped so that neighbours never
    // differ by more than π.
    const std::vector<double>& unwrappedHueSamples() const { return m_unwrappedHueSamples; }

private:
    struct M3bColor {
        double lightness = 0;
        double hue = 0; // radians, unwrapped
        double chroma = 0;
    };

    std::optional<M3bColor> m3b(std::span<const ContinuousSpectralMode> modes,
                                std::span<const double> unwrappedHueRadians) const;
    SpectralSRGBColor mix(std::span<const ContinuousSpectralMode> modes,
                          std::span<const double> unwrappedHueRadians) const;
    SpectralSRGBColor neutralColor() const;

    WaveformPalette m_palette;
    PrismaticHueTransfer m_prismaticHueTransfer;
    std::vector<double> m_unwrappedHueSamples;
    // The transfer's curve never changes, so it is validated and its tangents are made once
    // here rather than for every colour.
    PrismCurveEvaluator m_evaluator;
};
