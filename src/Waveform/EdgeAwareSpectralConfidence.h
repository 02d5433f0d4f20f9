#pragma once

#include "Waveform/ContinuousSpectralMode.h"

#include <span>
#include <vector>

// Rates how clearly a band distribution shows distinct modes. A mode near either end of the
// band range is missing half of its peak's flank, so there its prominence may be raised to
// the strength of the flank that exists. Pure; safe on any thread.
struct EdgeAwareSpectralConfidence {
    struct Result {
        // 0 ... 1 for modes made by ContinuousSalienceTransport.
        double confidence = 0;
        // One entry per mode, in mode order.
        std::vector<double> edgeProximity;
        std::vector<double> innerEdgeStrength;
        std::vector<double> adjustedProminence;

        bool operator==(const Result&) const = default;
    };

    // The empty result (confidence 0, no entries) when there are no bands, the number of
    // modes differs from the number of bands, or either the distribution or the modes'
    // contributions hold no positive weight.
    static Result evaluate(std::span<const float> distribution,
                           std::span<const ContinuousSpectralMode> modes);

    // `evaluate`'s confidence alone, for modes that `ContinuousSalienceTransport::modes` made
    // together with the medium-scale smoothing and ground levels of the same distribution.
    static double confidence(std::span<const ContinuousSpectralMode> modes,
                             std::span<const double> medium, std::span<const double> below,
                             std::span<const double> above);

    // The kernel centred on each value, the first and last values repeating beyond the ends;
    // as long as the input (zeros for an empty kernel).
    static std::vector<double> convolve(std::span<const double> values,
                                        std::span<const double> kernel);
};
