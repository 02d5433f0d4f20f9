#pragma once

#include "Waveform/ContinuousSpectralMode.h"
#include "Waveform/PrismCurveEvaluator.h"
#include "Waveform/PrismaticHueTransfer.h"
#include "Waveform/SpectralSRGBColor.h"
#include "Waveform/WaveformModels.h"

#include <array>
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
    // The lightness and squared chroma of the palette's colour at a position: what the mix
    // takes from the palette.
    struct Tone {
        double lightness = 0;
        double chromaSquared = 0;
    };
    // Each stretch between two neighbouring stops is cut into pieces of equal length; on each
    // the tone is a polynomial in the position (scaled to −1 … 1 across the piece), fitted at
    // construction to the conversion itself. A stretch whose fit strays from the conversion by
    // more than the conversion's own rounding noise (4e−15), or that has no length, is converted
    // for every position.
    static constexpr size_t piecesPerStretch = 32;
    static constexpr size_t fitDegree = 7;
    struct Piece {
        double middle = 0;
        // 1 / half the piece's length: the scale from position to −1 … 1.
        double scale = 0;
        std::array<double, fitDegree + 1> lightness{};
        std::array<double, fitDegree + 1> chromaSquared{};
    };
    struct Stretch {
        bool fitted = false;
        // The stretch's first position, and its pieces per unit of position.
        double start = 0;
        double density = 0;
        std::array<Piece, piecesPerStretch> pieces;
    };

    Tone exactTone(double position) const;
    Tone tone(double position) const;
    void fitTones();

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
    // One per pair of neighbouring stops, and the tones beyond the first and the last stop.
    std::vector<Stretch> m_stretches;
    Tone m_firstTone;
    Tone m_lastTone;
};
