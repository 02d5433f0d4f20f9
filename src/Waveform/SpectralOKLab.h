#pragma once

#include "Waveform/SpectralSRGBColor.h"

// One colour in the OKLab perceptual space, in which the vivid mixer blends lightness and
// chroma: L is the lightness, a and b the opponent axes.
struct SpectralOKLab {
    double L = 0;
    double a = 0;
    double b = 0;

    // Decodes the sRGB transfer function, then the published OKLab forward transform.
    static SpectralOKLab fromSRGB(const SpectralSRGBColor& color);

    // The published inverse transform and the sRGB encoding, not limited: components may lie
    // outside 0 ... 1 for colours outside the sRGB gamut.
    SpectralSRGBColor rawSRGB() const;

    // Into the sRGB gamut by lowering the chroma at constant lightness and hue (bisection in
    // 18 steps), each component then limited to 0 ... 1.
    SpectralSRGBColor toSRGB() const;

    bool operator==(const SpectralOKLab&) const = default;
};
