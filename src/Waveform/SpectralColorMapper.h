#pragma once

#include "Waveform/SpectralSRGBColor.h"
#include "Waveform/VividSpectralMixer.h"
#include "Waveform/WaveformModels.h"

#include <span>

// The top of the colour pipeline: a frame's band distribution becomes its spectral modes and
// their confidence, every mode gets a hue from the two frequency-to-hue tables blended by that
// confidence, and the vivid mixer mixes the modes into one colour. Clear, well separated modes
// spread over the wide table; ambiguous, smeared ones stay on the compressed one.
class SpectralColorMapper {
public:
    SpectralColorMapper(WaveformPalette palette, PrismaticHueTransfer prismaticHueTransfer);

    // Limited to 0 ... 1. The palette's neutral colour when colours are off, the distribution
    // is empty or it holds no energy.
    SpectralSRGBColor sRGBColor(std::span<const float> distribution,
                                bool spectralColorsEnabled) const;

    // How far the hues move from the compressed table towards the wide one: the smootherstep
    // of confidence / 0.75, so 0.75 and above take the wide table exactly.
    static double hueBlend(double confidence);
    // The hue (degrees, not wrapped) of a palette position, 0 giving 40 Hz and 1 giving 20 kHz
    // on a logarithmic axis, blended between the two tables.
    static double paletteHueDegrees(double palettePosition, double blend);

    const WaveformPalette& palette() const { return m_mixer.palette(); }
    const VividSpectralMixer& mixer() const { return m_mixer; }

private:
    SpectralSRGBColor neutralColor() const;

    VividSpectralMixer m_mixer;
};
