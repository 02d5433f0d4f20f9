#pragma once

// One colour of the spectral pipeline: gamma-encoded sRGB components, each 0 ... 1 when it
// leaves the colour mapper.
struct SpectralSRGBColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool operator==(const SpectralSRGBColor&) const = default;
};
