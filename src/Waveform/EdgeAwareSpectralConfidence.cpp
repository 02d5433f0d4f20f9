#include "Waveform/EdgeAwareSpectralConfidence.h"
#include "Waveform/ContinuousSalienceTransport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

// x for 0 ≤ x ≤ 1; 0 below and for a value that is not a number; 1 above.
double clamp01(double x) {
    if (std::isnan(x) || x < 0) {
        return 0;
    }
    return x > 1 ? 1 : x;
}

double smootherstep(double u) {
    return u * u * u * (u * (6 * u - 15) + 10);
}

} // namespace

std::vector<double> EdgeAwareSpectralConfidence::convolve(std::span<const double> values,
                                                          std::span<const double> kernel) {
    const ptrdiff_t count = static_cast<ptrdiff_t>(values.size());
    const ptrdiff_t half = static_cast<ptrdiff_t>(kernel.size()) / 2;
    std::vector<double> result(values.size());
    for (ptrdiff_t i = 0; i < count; ++i) {
        double sum = 0;
        for (ptrdiff_t j = 0; j < static_cast<ptrdiff_t>(kernel.size()); ++j) {
            sum += kernel[j] * values[std::clamp<ptrdiff_t>(i + j - half, 0, count - 1)];
        }
        result[i] = sum;
    }
    return result;
}

namespace {

// The confidence from the medium-scale smoothing and its ground levels; `each` is shown every
// mode's edge proximity, inner edge strength and adjusted prominence, in mode order.
template <bool reportsEveryMode, typename Each>
double rate(std::span<const ContinuousSpectralMode> modes, double contributionTotal,
            std::span<const double> smoothed, std::span<const double> below,
            std::span<const double> above, Each each) {
    const ptrdiff_t last = static_cast<ptrdiff_t>(smoothed.size()) - 1;
    double confidence = 0;
    for (const ContinuousSpectralMode& mode : modes) {
        const ptrdiff_t b = std::clamp<ptrdiff_t>(mode.sourceBand, 0, last);
        const double weight = mode.contribution >= 0 ? mode.contribution : 0.0;

        // 1 at an end of the range, falling smoothly to 0 two bands away.
        const double y = clamp01(mode.palettePosition) * static_cast<double>(last);
        const double nearTop = 1 - smootherstep(clamp01((static_cast<double>(last) - y) / 2));
        const double nearBottom = 1 - smootherstep(clamp01(y / 2));
        const double edgeProximity = std::max(nearTop, nearBottom);

        // Only the flank facing the middle of the range exists in full: the right one when the
        // mode is nearer the bottom, else the left one. Away from the ends it changes nothing,
        // so there it is only measured when asked for.
        double inner = 0;
        if (reportsEveryMode || edgeProximity != 0 || !std::isfinite(mode.prominence)) {
            const bool right = nearTop <= nearBottom;
            const double c = smoothed[b];
            const double d = std::max(c, 1e-6);
            // The drop to the lowest ground within five bands, and the slope to the direct
            // neighbour, on that side.
            const double ground = right ? above[b] : below[b];
            const double neighbour =
                smoothed[right ? std::min(b + 1, last) : std::max<ptrdiff_t>(b - 1, 0)];
            const double drop = clamp01(std::max(c - ground, 0.0) / d);
            const double slope = clamp01(std::max(c - neighbour, 0.0) / d);
            const double strength = std::sqrt(slope * drop);
            inner = strength / (strength + 0.18);
        }
        const double adjusted =
            mode.prominence + edgeProximity * (std::max(mode.prominence, inner) - mode.prominence);

        confidence +=
            (weight / contributionTotal) * std::sqrt(std::max(mode.persistence * adjusted, 0.0));
        each(edgeProximity, inner, adjusted);
    }
    return confidence;
}

double contributionTotalOf(std::span<const ContinuousSpectralMode> modes) {
    double total = 0;
    for (const ContinuousSpectralMode& mode : modes) {
        if (mode.contribution >= 0) {
            total += mode.contribution;
        }
    }
    return total;
}

} // namespace

EdgeAwareSpectralConfidence::Result
EdgeAwareSpectralConfidence::evaluate(std::span<const float> distribution,
                                      std::span<const ContinuousSpectralMode> modes) {
    static constexpr std::array<double, 5> mediumKernel = {0.0625, 0.25, 0.375, 0.25, 0.0625};

    const size_t count = distribution.size();
    if (count == 0 || modes.size() != count) {
        return {};
    }
    std::vector<double> p(count);
    double total = 0;
    for (size_t i = 0; i < count; ++i) {
        const float value = distribution[i];
        p[i] = value >= 0 ? static_cast<double>(value) : 0.0;
        total += p[i];
    }
    const double contributionTotal = contributionTotalOf(modes);
    if (!(total > 0) || !(contributionTotal > 0)) {
        return {};
    }
    for (double& value : p) {
        value /= total;
    }
    const std::vector<double> s = convolve(p, mediumKernel);
    std::vector<double> below(count);
    std::vector<double> above(count);
    ContinuousSalienceTransport::groundLevels(s, below, above);

    Result result;
    result.edgeProximity.reserve(count);
    result.innerEdgeStrength.reserve(count);
    result.adjustedProminence.reserve(count);
    result.confidence = rate<true>(modes, contributionTotal, s, below, above,
                                   [&](double edgeProximity, double inner, double adjusted) {
                                       result.edgeProximity.push_back(edgeProximity);
                                       result.innerEdgeStrength.push_back(inner);
                                       result.adjustedProminence.push_back(adjusted);
                                   });
    return result;
}

double EdgeAwareSpectralConfidence::confidence(std::span<const ContinuousSpectralMode> modes,
                                               std::span<const double> medium,
                                               std::span<const double> below,
                                               std::span<const double> above) {
    const double contributionTotal = contributionTotalOf(modes);
    if (medium.empty() || modes.size() != medium.size() || !(contributionTotal > 0)) {
        return 0;
    }
    return rate<false>(modes, contributionTotal, medium, below, above,
                       [](double, double, double) {});
}
