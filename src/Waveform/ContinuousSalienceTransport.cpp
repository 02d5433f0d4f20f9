#include "Waveform/ContinuousSalienceTransport.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// The binomial rows 1-2-1 / 4, 1-4-6-4-1 / 16 and 1-6-15-20-15-6-1 / 64: the three scales at
// which a band is compared with its surroundings.
constexpr std::array<double, 3> narrowKernel = {0.25, 0.5, 0.25};
constexpr std::array<double, 5> mediumKernel = {0.0625, 0.25, 0.375, 0.25, 0.0625};
constexpr std::array<double, 7> wideKernel = {0.015625, 0.09375, 0.234375, 0.3125,
                                              0.234375, 0.09375, 0.015625};

constexpr double softMinimumTemperature = 0.012;

// Working arrays for one call: on the stack for the usual band counts (24), on the heap beyond.
class Scratch {
public:
    explicit Scratch(size_t size) {
        if (size > m_inline.size()) {
            m_heap.resize(size);
        }
    }
    std::span<double> row(size_t index, size_t length) {
        const std::span<double> all = m_heap.empty() ? std::span<double>(m_inline) : m_heap;
        return all.subspan(index * length, length);
    }

private:
    std::array<double, 1024> m_inline;
    std::vector<double> m_heap;
};
constexpr ptrdiff_t groundReach = 5;

// The kernel centred on each band; the first and last bands repeat beyond the ends.
template <size_t size>
void smooth(std::span<const double> values, const std::array<double, size>& kernel,
            std::span<double> into) {
    const ptrdiff_t count = static_cast<ptrdiff_t>(values.size());
    constexpr ptrdiff_t half = static_cast<ptrdiff_t>(size) / 2;
    for (ptrdiff_t i = 0; i < count; ++i) {
        double sum = 0;
        if (i >= half && i + static_cast<ptrdiff_t>(size) - 1 - half < count) {
            // Away from the ends no index needs limiting.
            const double* window = values.data() + (i - half);
            for (size_t j = 0; j < size; ++j) {
                sum += kernel[j] * window[j];
            }
        } else {
            for (ptrdiff_t j = 0; j < static_cast<ptrdiff_t>(size); ++j) {
                sum += kernel[j] * values[std::clamp<ptrdiff_t>(i + j - half, 0, count - 1)];
            }
        }
        into[i] = sum;
    }
}

// The logistic function, written so that neither branch overflows.
double logistic(double z) {
    if (z < 0) {
        const double e = std::exp(z);
        return e / (1 + e);
    }
    return 1 / (1 + std::exp(-z));
}

// The cube root of a positive normal number to within three units in the last place: a first
// guess from the exponent bits, good to a few per cent; two of Halley's steps, each tripling the
// correct digits; and a last Newton step written to lose little to rounding. Anything else goes
// to the library.
double cubeRoot(double x) {
    if (!(x >= std::numeric_limits<double>::min() && x <= std::numeric_limits<double>::max())) {
        return std::cbrt(x);
    }
    double y = std::bit_cast<double>(std::bit_cast<uint64_t>(x) / 3 + 0x2a9f7893782da1ceull);
    for (int step = 0; step < 2; ++step) {
        const double cube = y * y * y;
        y *= (cube + 2 * x) / (2 * cube + x);
    }
    return y + (x / (y * y) - y) / 3;
}

} // namespace

namespace {

// The soft minimum of `values[first … last]`, term for term as `softMinimum` makes it. Windows
// that overlap share most of their values and often their minimum, and a value at the same
// distance above the same minimum weighs the same: `minimumUsed` and `weightMade` keep, per
// index, the minimum and weight last made there (NaN: none yet).
double windowSoftMinimum(std::span<const double> values, ptrdiff_t first, ptrdiff_t last,
                         std::span<double> minimumUsed, std::span<double> weightMade) {
    double minimum = values[first];
    for (ptrdiff_t j = first; j <= last; ++j) {
        minimum = std::min(minimum, values[j]);
    }
    double sum = 0;
    for (ptrdiff_t j = first; j <= last; ++j) {
        const double difference = values[j] - minimum;
        if (std::isnan(difference) || difference == 0) {
            sum += 1;
            continue;
        }
        if (!(minimumUsed[j] == minimum)) {
            minimumUsed[j] = minimum;
            weightMade[j] = std::exp(-difference / softMinimumTemperature);
        }
        sum += weightMade[j];
    }
    const double mean = sum / static_cast<double>(last - first + 1);
    const double logarithm = mean == 1 ? 0.0 : std::log(std::max(mean, 1e-12));
    return minimum - softMinimumTemperature * logarithm;
}

} // namespace

double ContinuousSalienceTransport::softMinimum(std::span<const double> values,
                                                double temperature) {
    if (values.empty()) {
        return 0;
    }
    double minimum = values.front();
    for (const double value : values) {
        minimum = std::min(minimum, value);
    }
    double sum = 0;
    for (const double value : values) {
        const double difference = value - minimum;
        if (std::isnan(difference)) {
            sum += 1;
        } else if (difference == 0) {
            // e⁰ is exactly 1; the most common case in sparse spectra.
            sum += 1;
        } else {
            sum += std::exp(-difference / temperature);
        }
    }
    const double mean = sum / static_cast<double>(values.size());
    // ln 1 is exactly 0: a flat window needs no logarithm.
    const double logarithm = mean == 1 ? 0.0 : std::log(std::max(mean, 1e-12));
    return minimum - temperature * logarithm;
}

void ContinuousSalienceTransport::groundLevels(std::span<const double> values,
                                               std::span<double> below, std::span<double> above) {
    const ptrdiff_t last = static_cast<ptrdiff_t>(values.size()) - 1;
    Scratch scratch(2 * values.size());
    const std::span<double> minimumUsed = scratch.row(0, values.size());
    const std::span<double> weightMade = scratch.row(1, values.size());
    std::fill(minimumUsed.begin(), minimumUsed.end(), std::numeric_limits<double>::quiet_NaN());
    for (ptrdiff_t i = 0; i <= last; ++i) {
        below[i] = windowSoftMinimum(values, std::max<ptrdiff_t>(i - groundReach, 0), i,
                                     minimumUsed, weightMade);
    }
    // The window that starts at a band is the one that ends `groundReach` bands higher; only
    // the windows cut short by the top end are new.
    for (ptrdiff_t i = 0; i <= last; ++i) {
        above[i] = i + groundReach <= last
                       ? below[i + groundReach]
                       : windowSoftMinimum(values, i, last, minimumUsed, weightMade);
    }
}

std::vector<ContinuousSpectralMode>
ContinuousSalienceTransport::modes(std::span<const float> distribution) {
    std::vector<ContinuousSpectralMode> result(distribution.size());
    Scratch scratch(3 * distribution.size());
    if (!modes(distribution, result, scratch.row(0, distribution.size()),
               scratch.row(1, distribution.size()), scratch.row(2, distribution.size()))) {
        result.clear();
    }
    return result;
}

bool ContinuousSalienceTransport::modes(std::span<const float> distribution,
                                        std::span<ContinuousSpectralMode> into,
                                        std::span<double> medium, std::span<double> below,
                                        std::span<double> above) {
    const size_t count = distribution.size();
    if (count == 0) {
        return false;
    }
    // One block for every other per-band array of this call, and the transport's weights.
    Scratch scratch(count * 18);
    const auto row = [&](size_t index) { return scratch.row(index, count); };
    const std::span<double> p = row(0);
    const std::span<double> s1 = row(1);
    const std::span<double> s2 = medium;
    const std::span<double> s3 = row(2);
    const std::span<double> salience = row(3);
    const std::span<double> width = row(4);
    const std::span<double> q = row(5);
    const std::span<double> position = row(6);
    const std::span<double> prominence = row(7);
    // The masses and their moments about band 0, each amid zeros (see the transport below).
    const std::span<double> padded = scratch.row(0, count * 18).subspan(count * 9, count * 6);
    // Each band's three contrasts, then their logistics.
    const std::span<double> logistics = scratch.row(0, count * 18).subspan(count * 15);

    double total = 0;
    for (size_t i = 0; i < count; ++i) {
        const float value = distribution[i];
        p[i] = value >= 0 ? static_cast<double>(value) : 0.0;
        total += p[i];
    }
    if (!(total > 0)) {
        return false;
    }
    for (double& value : p) {
        value /= total;
    }
    smooth(p, narrowKernel, s1);
    smooth(p, mediumKernel, s2);
    smooth(p, wideKernel, s3);

    groundLevels(s2, below, above);

    const ptrdiff_t last = static_cast<ptrdiff_t>(count) - 1;
    const std::array<std::span<const double>, 3> scales = {s1, s2, s3};
    // The salience is the geometric mean of the three logistics, taken as the cube root of their
    // product: one root instead of three logarithms and an exponential, equal to within a few
    // units in the last place. Runs of equal contrasts (silent stretches above all) repeat the
    // same logistic; the last one is kept and reused for an equal contrast.
    // Contrasts, logistics and products are each made in a pass of their own, as no band waits
    // for another's.
    for (ptrdiff_t i = 0; i <= last; ++i) {
        // Contrast against the bands one, two and three away, at the matching scale.
        for (ptrdiff_t k = 1; k <= 3; ++k) {
            const std::span<const double> s = scales[k - 1];
            const double c = s[i];
            const double m = (s[std::max<ptrdiff_t>(i - k, 0)] + s[std::min(i + k, last)]) / 2;
            logistics[static_cast<size_t>(3 * i + k - 1)] =
                ((c - m) / std::max(c + m, 1e-6) - 0.08) / 0.17;
        }
    }
    double lastZ = std::numeric_limits<double>::quiet_NaN();
    double lastSigma = 0;
    for (double& value : logistics) {
        if (value != lastZ) {
            lastZ = value;
            lastSigma = std::max(logistic(value), 1e-9);
        }
        value = lastSigma;
    }
    for (size_t i = 0; i < count; ++i) {
        double product = 1;
        for (size_t k = 0; k < 3; ++k) {
            product *= logistics[3 * i + k];
        }
        salience[i] = product;
    }
    // The roots, and then the widths, of all bands in passes of their own, as no band waits for
    // another's.
    for (double& value : salience) {
        value = cubeRoot(value);
    }
    for (size_t i = 0; i < count; ++i) {
        // How far the band stands above the lowest ground within five bands on either side.
        const double c = s2[i];
        const double left = below[i];
        const double right = above[i];
        const double pl = std::min(std::max(c - left, 0.0) / std::max(c, 1e-6), 1.0);
        const double pr = std::min(std::max(c - right, 0.0) / std::max(c, 1e-6), 1.0);
        const double both = std::sqrt(pl * pr);
        prominence[i] = both / (both + 0.18);
        width[i] = 0.06 + 0.94 * std::sqrt(salience[i] * (0.18 + 0.82 * prominence[i]));
    }

    double massTotal = 0;
    for (size_t i = 0; i < count; ++i) {
        q[i] = 0.25 * s2[i] + 0.75 * s3[i];
        massTotal += q[i];
    }
    if (!(massTotal > 0)) {
        return false;
    }
    for (double& value : q) {
        value /= massTotal;
    }

    const std::span<ContinuousSpectralMode> result = into;
    for (size_t i = 0; i < count; ++i) {
        result[i].sourceBand = static_cast<int>(i);
        result[i].prominence = prominence[i];
        result[i].persistence = salience[i];
        result[i].salience = 0.85 + 0.15 * salience[i];
        result[i].contribution = q[i] * result[i].salience;
    }

    // Each band's energy spread by a Gaussian window: narrow for a distinct peak, wide
    // where the band is flat, so a flat band drifts to the local centre of mass.
    // The first and last bands with mass: beyond them the windows add nothing.
    ptrdiff_t firstMass = 0;
    while (firstMass < last && q[firstMass] == 0) {
        ++firstMass;
    }
    ptrdiff_t lastMass = last;
    while (lastMass > firstMass && q[lastMass] == 0) {
        --lastMass;
    }
    // The weight at distance d is e^(a·d²): each is the one before times e^(a·(2d − 1)), and
    // each such factor is the one before times e^(2a) = (e^a)². One exponential serves every
    // distance, at a relative error of a few units in the last place where the weights matter (the
    // far weights that gather more are themselves negligible).
    const std::span<double> factor = row(8);
    double windowVariance = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 0; i < count; ++i) {
        const double sigma = 4.5 - 1.5 * width[i];
        const double variance = std::max(sigma * sigma, 1e-6);
        if (variance == windowVariance) {
            factor[i] = factor[i - 1];
        } else {
            windowVariance = variance;
            factor[i] = std::exp(-0.5 / variance);
        }
    }
    // Each band walks outwards from itself, weighing the two bands at each distance together. The
    // masses and moments lie amid zeros as wide as the range on either side, so that no walk needs
    // to stop at an end; a walk ends at the farthest band with mass. Two bands walk side by side,
    // as neither waits for the other.
    const std::span<double> massAround = padded.subspan(0, 3 * count);
    const std::span<double> momentAround = padded.subspan(3 * count, 3 * count);
    std::fill(padded.begin(), padded.end(), 0.0);
    for (size_t j = 0; j < count; ++j) {
        massAround[count + j] = q[j];
        momentAround[count + j] = q[j] * static_cast<double>(j);
    }
    const auto reach = [&](size_t i) {
        const ptrdiff_t band = static_cast<ptrdiff_t>(i);
        return static_cast<size_t>(std::max(band - firstMass, lastMass - band));
    };
    const auto settle = [&](size_t i, double weight, double moment) {
        position[i] = weight > 1e-12 ? moment / weight : static_cast<double>(i);
    };
    for (size_t i = 0; i < count; i += 2) {
        const size_t other = std::min(i + 1, count - 1);
        const double* mass0 = massAround.data() + count + i;
        const double* moment0 = momentAround.data() + count + i;
        const double* mass1 = massAround.data() + count + other;
        const double* moment1 = momentAround.data() + count + other;
        double weightSum0 = mass0[0];
        double momentSum0 = moment0[0];
        double weightSum1 = mass1[0];
        double momentSum1 = moment1[0];
        double window0 = 1;
        double window1 = 1;
        double factor0 = factor[i];
        double factor1 = factor[other];
        const double step0 = factor0 * factor0;
        const double step1 = factor1 * factor1;
        const ptrdiff_t farthest = static_cast<ptrdiff_t>(std::max(reach(i), reach(other)));
        for (ptrdiff_t d = 1; d <= farthest; ++d) {
            window0 *= factor0;
            window1 *= factor1;
            factor0 *= step0;
            factor1 *= step1;
            weightSum0 += window0 * (mass0[-d] + mass0[d]);
            momentSum0 += window0 * (moment0[-d] + moment0[d]);
            weightSum1 += window1 * (mass1[-d] + mass1[d]);
            momentSum1 += window1 * (moment1[-d] + moment1[d]);
        }
        settle(i, weightSum0, momentSum0);
        settle(other, weightSum1, momentSum1);
    }

    // Shift so the mass-weighted mean position is the centroid of the unsmoothed input.
    double centroid = 0;
    double mass = 0;
    double weightedPosition = 0;
    for (size_t i = 0; i < count; ++i) {
        centroid += p[i] * static_cast<double>(i);
        mass += result[i].contribution;
    }
    if (!(mass > 0)) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        weightedPosition += position[i] * result[i].contribution;
    }
    const double shift = centroid - weightedPosition / mass;
    const double span = count >= 2 ? static_cast<double>(count - 1) : 1.0;
    for (size_t i = 0; i < count; ++i) {
        result[i].palettePosition = (position[i] + shift) / span;
    }
    return true;
}
