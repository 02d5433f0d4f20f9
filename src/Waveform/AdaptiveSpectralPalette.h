#pragma once

#include <array>
#include <span>

// Two tables that map a frequency to a hue angle on a logarithmic frequency axis. The colour
// mapper blends the hues of the two tables by the colour confidence: clear modes spread over
// the wide table, ambiguous ones stay on the compressed one.
struct AdaptiveSpectralPalette {
    struct Anchor {
        double frequency = 0; // Hz
        double hueDegrees = 0;
        bool operator==(const Anchor&) const = default;
    };

    // Both in ascending frequency, 40 Hz ... 20 kHz.
    static const std::array<Anchor, 12>& compressedAnchors();
    static const std::array<Anchor, 12>& wideAnchors();

    // The hue at a frequency, linear in log2 of the frequency between neighbouring anchors.
    // The frequency is limited to 40 ... 20000 Hz (not a number counts as 40).
    static double interpolate(std::span<const Anchor> anchors, double frequency);

    bool operator==(const AdaptiveSpectralPalette&) const = default;
};
