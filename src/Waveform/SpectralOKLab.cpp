/*
 * Converts colours between encoded sRGB and OKLab, and fits those that sRGB cannot show. toSRGB()
 * first tries the plain conversion and keeps it if it lies in the gamut. Otherwise it searches for
 * the largest chroma that fits, testing candidates in linear light and encoding the full colour
 * only for the one it ends with.
 */
#include "Waveform/SpectralOKLab.h"

#include <cmath>

namespace {

double clampedChannel(double x) {
    if (x > 1) {
        return 1;
    }
    return x >= 0 ? x : 0; // also for not a number
}

double decoded(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Negative values take the straight branch, so pow never sees a negative base and an out-of-gamut
// component keeps its sign.
double encoded(double v) {
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

bool insideGamut(const SpectralSRGBColor& c) {
    return c.red >= 0 && c.red <= 1 && c.green >= 0 && c.green <= 1 && c.blue >= 0 && c.blue <= 1;
}

// Whether a linear component encodes to 0 ... 1, deciding from the linear value wherever the
// answer cannot depend on the encoding's rounding: the encoding keeps the sign, and away from 1
// it cannot cross 1. Only the values right at 1 are encoded, so the gamut bisection decides
// exactly as if every candidate were encoded, at a fraction of the cost.
bool encodesInsideUnit(double v) {
    constexpr double margin = 1e-9;
    if (!(v >= 0)) {
        return false;
    }
    if (v <= 1 - margin) {
        return true;
    }
    // Within 1e-9 of 1 the rounding of the encoding could decide either way, so here the encoded
    // value itself is compared.
    return v < 1 + margin && encoded(v) <= 1;
}

struct LinearSRGB {
    double red;
    double green;
    double blue;
};

// Cubing undoes the cube roots of fromSRGB() and keeps the sign, so a colour outside the gamut
// gives components below 0 or above 1.
LinearSRGB linearSRGB(double L, double a, double b) {
    const double l0 = L + 0.3963377774 * a + 0.2158037573 * b;
    const double m0 = L - 0.1055613458 * a - 0.0638541728 * b;
    const double s0 = L - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l0 * l0 * l0;
    const double m = m0 * m0 * m0;
    const double s = s0 * s0 * s0;
    return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
            -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
            -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

SpectralSRGBColor limited(const SpectralSRGBColor& c) {
    return {clampedChannel(c.red), clampedChannel(c.green), clampedChannel(c.blue)};
}

} // namespace

SpectralOKLab SpectralOKLab::fromSRGB(const SpectralSRGBColor& color) {
    const double r = decoded(color.red);
    const double g = decoded(color.green);
    const double b = decoded(color.blue);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

SpectralSRGBColor SpectralOKLab::rawSRGB() const {
    const LinearSRGB linear = linearSRGB(L, a, b);
    return {encoded(linear.red), encoded(linear.green), encoded(linear.blue)};
}

SpectralSRGBColor SpectralOKLab::toSRGB() const {
    const SpectralSRGBColor raw = rawSRGB();
    if (insideGamut(raw)) {
        return limited(raw);
    }
    const double chroma = std::hypot(a, b);
    // A grey has no chroma to lower; its lightness alone puts it outside, and limiting the
    // components is all that is left.
    if (!(chroma > 0)) {
        return limited(raw);
    }
    const double hue = std::atan2(b, a);
    const double cosHue = std::cos(hue);
    const double sinHue = std::sin(hue);
    double lo = 0;
    double hi = chroma;
    // The grey of the same lightness stands in if no candidate fits.
    SpectralOKLab best{L, 0, 0};
    // Each step halves the interval, so 18 steps leave chroma / 262144: about 0.000001 for a
    // chroma of 0.3.
    for (int step = 0; step < 18; ++step) {
        const double mid = (lo + hi) / 2;
        const SpectralOKLab candidate{L, mid * cosHue, mid * sinHue};
        const LinearSRGB linear = linearSRGB(candidate.L, candidate.a, candidate.b);
        if (encodesInsideUnit(linear.red) && encodesInsideUnit(linear.green) &&
            encodesInsideUnit(linear.blue)) {
            // lo moves only to a chroma that fits, so best ends just inside the gamut's edge, not
            // just outside.
            lo = mid;
            best = candidate;
        } else {
            hi = mid;
        }
    }
    return limited(best.rawSRGB());
}
