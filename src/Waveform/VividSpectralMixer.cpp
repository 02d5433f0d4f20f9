/*
 * Prepares lookup data for one palette at construction and then blends weighted modes into single
 * sRGB colours. The constructor unwraps the palette's hue into 513 samples and fits polynomials to
 * its lightness and squared chroma between stops; the const methods only read that data. A colour
 * request turns the hues into radians, averages tone and hue by contribution, bends the hue
 * through the curve evaluator and converts OKLab back to sRGB. Where a fit is not close enough the
 * tone comes from the direct conversion, so both routes have to choose stops alike.
 */
#include "Waveform/VividSpectralMixer.h"

#include "Waveform/PrismCurveValidationError.h"
#include "Waveform/SpectralOKLab.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// NaN fails both comparisons and ends as 0, whereas std::clamp would hand it on.
double clampedWeight(double x) {
    if (x > 1) {
        return 1;
    }
    return x >= 0 ? x : 0; // also for not a number
}

// A curve that fails validation is replaced by the neutral one, so it cannot make the mixer's
// construction throw. Only the evaluator sees the replacement; the stored transfer keeps the curve
// it was given.
PrismCurveEvaluator evaluatorFor(const PrismCurveDefinition& curve) {
    try {
        return PrismCurveEvaluator(curve.validated());
    } catch (const PrismCurveValidationError&) {
        return PrismCurveEvaluator(PrismCurveDefinition::neutral());
    }
}

// The angle lies in −π … π, so neighbouring positions can differ by almost a full turn; the
// constructor takes those jumps out.
double paletteHue(const WaveformPalette& palette, double position) {
    const SpectralOKLab lab =
        SpectralOKLab::fromSRGB(VividSpectralMixer::sample(palette, position));
    return std::atan2(lab.b, lab.a);
}

} // namespace

// The evaluator reads the curve from the member, as the parameter has been moved from by then.
// This relies on m_prismaticHueTransfer being declared before m_evaluator.
VividSpectralMixer::VividSpectralMixer(WaveformPalette palette,
                                       PrismaticHueTransfer prismaticHueTransfer)
    : m_palette(std::move(palette))
    , m_prismaticHueTransfer(std::move(prismaticHueTransfer))
    , m_evaluator(evaluatorFor(m_prismaticHueTransfer.curve())) {
    constexpr int lastSample = 512;
    m_unwrappedHueSamples.reserve(lastSample + 1);
    double previousRaw = paletteHue(m_palette, 0);
    m_unwrappedHueSamples.push_back(previousRaw);
    for (int i = 1; i <= lastSample; ++i) {
        const double raw = paletteHue(m_palette, double(i) / lastSample);
        // The step is brought to the short way round the circle: from 3.0 to −3.0 it is −6.0,
        // which becomes about 0.283, so the unwrapped hue runs on to 3.283 instead of falling
        // back.
        double step = raw - previousRaw;
        while (step > std::numbers::pi) {
            step -= 2 * std::numbers::pi;
        }
        while (step < -std::numbers::pi) {
            step += 2 * std::numbers::pi;
        }
        m_unwrappedHueSamples.push_back(m_unwrappedHueSamples.back() + step);
        previousRaw = raw;
    }
    fitTones();
}

// Chroma stays squared because m3b averages the squares. The square is also smooth where a colour
// passes through grey, while its root has a kink there that a polynomial would follow badly.
VividSpectralMixer::Tone VividSpectralMixer::exactTone(double position) const {
    const SpectralOKLab lab = SpectralOKLab::fromSRGB(sample(m_palette, position));
    const double chroma = std::hypot(lab.a, lab.b);
    return {lab.L, chroma * chroma};
}

void VividSpectralMixer::fitTones() {
    const std::vector<WaveformPalette::Stop>& stops = m_palette.stops;
    if (stops.empty()) {
        return;
    }
    // Infinite positions make sample() return the first and the last stop without interpolating,
    // which gives the constant tones beyond both ends.
    m_firstTone = exactTone(-std::numeric_limits<double>::infinity());
    m_lastTone = exactTone(std::numeric_limits<double>::infinity());
    constexpr size_t nodeCount = fitDegree + 1;
    std::array<double, nodeCount> nodes{};
    for (size_t m = 0; m < nodeCount; ++m) {
        // The nodes are the roots of T8, from about 0.981 down to −0.981. Sampling there keeps the
        // error even across a piece, where equally spaced points would let it grow towards the
        // ends.
        nodes[m] = std::cos(std::numbers::pi * (double(m) + 0.5) / double(nodeCount));
    }
    // The monomial coefficients of the Chebyshev polynomials T0 … T(fitDegree).
    std::array<std::array<double, nodeCount>, nodeCount> chebyshev{};
    chebyshev[0][0] = 1;
    if (nodeCount > 1) {
        chebyshev[1][1] = 1;
    }
    // Uses T(k) = 2u·T(k−1) − T(k−2), with index i holding the factor of u to the power i. T2 gets
    // −1 at index 0 and 2 at index 2, that is 2u² − 1.
    for (size_t k = 2; k < nodeCount; ++k) {
        for (size_t i = 0; i < nodeCount; ++i) {
            chebyshev[k][i] = (i > 0 ? 2 * chebyshev[k - 1][i - 1] : 0.0) - chebyshev[k - 2][i];
        }
    }
    // Projects the eight node values onto each Chebyshev polynomial and re-expands the sum in
    // powers of u, the form tone() evaluates. Equal values of 0.5 give 0.5 for k = 0 and, up to
    // rounding, 0 for the rest.
    const auto fit = [&](const std::array<double, nodeCount>& values) {
        std::array<double, nodeCount> monomial{};
        for (size_t k = 0; k < nodeCount; ++k) {
            double c = 0;
            for (size_t m = 0; m < nodeCount; ++m) {
                c += values[m] *
                     std::cos(std::numbers::pi * double(k) * (double(m) + 0.5) / double(nodeCount));
            }
            c *= (k == 0 ? 1.0 : 2.0) / double(nodeCount);
            for (size_t i = 0; i < nodeCount; ++i) {
                monomial[i] += c * chebyshev[k][i];
            }
        }
        return monomial;
    };

    // The early return for an empty palette keeps this subtraction from wrapping; a single stop
    // gives no stretches.
    m_stretches.resize(stops.size() - 1);
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        Stretch& stretch = m_stretches[k];
        const double low = stops[k].position;
        const double length = double(stops[k + 1].position) - low;
        // Written as a negation so that a NaN length is refused too. The stretch then keeps fitted
        // = false and tone() converts directly.
        if (!(length > 0) || !std::isfinite(length)) {
            continue;
        }
        stretch.start = low;
        // A stretch of length 0.5 gets a density of 64 pieces per unit and a half piece length of
        // 0.0078125.
        stretch.density = double(piecesPerStretch) / length;
        const double halfLength = length / double(piecesPerStretch) / 2;
        for (size_t j = 0; j < piecesPerStretch; ++j) {
            Piece& piece = stretch.pieces[j];
            piece.middle = low + length * (double(j) + 0.5) / double(piecesPerStretch);
            piece.scale = 1 / halfLength;
            std::array<double, nodeCount> lightness{};
            std::array<double, nodeCount> chromaSquared{};
            for (size_t m = 0; m < nodeCount; ++m) {
                const Tone t = exactTone(piece.middle + halfLength * nodes[m]);
                lightness[m] = t.lightness;
                chromaSquared[m] = t.chromaSquared;
            }
            piece.lightness = fit(lightness);
            piece.chromaSquared = fit(chromaSquared);
        }
        // Has to be set before the check, because tone() ignores an unfitted stretch and would
        // compare the conversion with itself.
        stretch.fitted = true;
        bool holds = true;
        // The fit must reproduce the conversion everywhere on the stretch to within the rounding
        // noise of the conversion itself (a few 1e−16); a kink inside the stretch, where a
        // component is limited or the sRGB decoding changes its formula, misses by far more.
        constexpr int checks = 16 * static_cast<int>(piecesPerStretch);
        // Tests 513 positions, 16 steps to a piece, and stops at the first miss. A NaN difference
        // fails the comparison and so counts as a miss.
        for (int n = 0; n <= checks && holds; ++n) {
            const double position = low + length * n / checks;
            const Tone exact = exactTone(position);
            const Tone fitted = tone(position);
            holds = std::abs(fitted.lightness - exact.lightness) <= 4e-15 &&
                    std::abs(fitted.chromaSquared - exact.chromaSquared) <= 4e-15;
        }
        stretch.fitted = holds;
    }
}

VividSpectralMixer::Tone VividSpectralMixer::tone(double position) const {
    const std::vector<WaveformPalette::Stop>& stops = m_palette.stops;
    // The same choice of stops as `sample`.
    if (stops.empty() || !(stops.front().position < position)) {
        // A NaN position arrives here as well, since the negated test is true for it. It is
        // converted directly, as is any position of an empty palette, for which m_firstTone was
        // never filled.
        return stops.empty() || std::isnan(position) ? exactTone(position) : m_firstTone;
    }
    if (stops.back().position <= position || stops.size() == 1) {
        return m_lastTone;
    }
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        if (stops[k].position <= position && position <= stops[k + 1].position) {
            const Stretch& stretch = m_stretches[k];
            if (!stretch.fitted) {
                // Leaves the loop for the direct conversion at the end.
                break;
            }
            const double along = (position - stretch.start) * stretch.density;
            // The lower limit comes before the cast, as converting a negative double to size_t is
            // undefined. The upper one catches the stretch's end: for a stretch 0 … 0.5, position
            // 0.5 gives 32 and is held at piece 31, while 0.26 gives 16.64 and so piece 16, with u
            // = 0.28.
            const size_t index =
                std::min(static_cast<size_t>(std::max(along, 0.0)), piecesPerStretch - 1);
            const Piece& piece = stretch.pieces[index];
            const double u = (position - piece.middle) * piece.scale;
            // Horner's scheme from the highest power down; the loop visits indices 6 to 0.
            double lightness = piece.lightness[fitDegree];
            double chromaSquared = piece.chromaSquared[fitDegree];
            for (size_t i = fitDegree; i-- > 0;) {
                lightness = lightness * u + piece.lightness[i];
                chromaSquared = chromaSquared * u + piece.chromaSquared[i];
            }
            return {lightness, chromaSquared};
        }
    }
    return exactTone(position);
}

SpectralSRGBColor
VividSpectralMixer::sRGBColor(std::span<const ContinuousSpectralMode> modes,
                              std::span<const double> unwrappedPaletteHueDegrees) const {
    if (modes.size() != unwrappedPaletteHueDegrees.size()) {
        return neutralColor();
    }
    // A frame has one mode per band (24 with the standard analysis): the radians stay on the
    // stack for any usual band count, as this runs once per colour frame.
    constexpr size_t inlineCount = 64;
    // Left uninitialised on purpose: the span covers just the first `count` entries, and each of
    // them is written before mix() reads it.
    std::array<double, inlineCount> inlineRadians;
    std::vector<double> heapRadians;
    const size_t count = unwrappedPaletteHueDegrees.size();
    if (count > inlineCount) {
        heapRadians.resize(count);
    }
    const std::span<double> radians = count > inlineCount ? std::span<double>(heapRadians)
                                                          : std::span(inlineRadians).first(count);
    for (size_t k = 0; k < radians.size(); ++k) {
        radians[k] = unwrappedPaletteHueDegrees[k] * std::numbers::pi / 180;
    }
    return mix(modes, radians);
}

SpectralSRGBColor VividSpectralMixer::sample(const WaveformPalette& palette, double position) {
    const std::vector<WaveformPalette::Stop>& stops = palette.stops;
    if (stops.empty()) {
        return {1, 1, 1};
    }
    const auto colourOf = [](const WaveformPalette::Stop& stop) {
        return SpectralSRGBColor{clampedWeight(stop.red), clampedWeight(stop.green),
                                 clampedWeight(stop.blue)};
    };
    if (stops.front().position >= position) {
        return colourOf(stops.front());
    }
    if (stops.back().position <= position || stops.size() == 1) {
        return colourOf(stops.back());
    }
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        const WaveformPalette::Stop& low = stops[k];
        const WaveformPalette::Stop& high = stops[k + 1];
        if (low.position <= position && position <= high.position) {
            // The tiny lower limit keeps the divisor above zero when two stops share a position.
            // With stops at 0, 0.5, 0.5 and 1, position 0.5 already matches the first pair with t
            // = 1, so the earlier of the twin stops sets the colour.
            const double t =
                (position - low.position) / std::max(double(high.position) - double(low.position),
                                                     std::numeric_limits<double>::denorm_min());
            // The differences of the stop components are taken in the stops' own precision.
            const float redStep = high.red - low.red;
            const float greenStep = high.green - low.green;
            const float blueStep = high.blue - low.blue;
            return {clampedWeight(low.red + t * redStep), clampedWeight(low.green + t * greenStep),
                    clampedWeight(low.blue + t * blueStep)};
        }
    }
    // Reached when NaN has made the comparisons above fail.
    return colourOf(stops.back());
}

std::optional<VividSpectralMixer::M3bColor>
VividSpectralMixer::m3b(std::span<const ContinuousSpectralMode> modes,
                        std::span<const double> unwrappedHueRadians) const {
    double weightSum = 0;
    for (const ContinuousSpectralMode& mode : modes) {
        // Negative and NaN contributions are left out here and skipped again below, so the weights
        // of the remaining modes add up to 1.
        if (mode.contribution >= 0) {
            weightSum += mode.contribution;
        }
    }
    if (modes.empty() || !(weightSum > 0)) {
        return std::nullopt;
    }
    M3bColor result;
    double chromaSquared = 0;
    for (size_t k = 0; k < modes.size(); ++k) {
        const ContinuousSpectralMode& mode = modes[k];
        if (!(mode.contribution > 0)) {
            continue;
        }
        // Contributions 3 and 1 give weights 0.75 and 0.25; chromas 0.1 and 0.2 then mix to
        // √0.0175, about 0.132.
        const double w = mode.contribution / weightSum;
        const Tone t = tone(mode.palettePosition);
        result.lightness += w * t.lightness;
        // A plain average works only on unwrapped hues: 350° and 370° meet at 360°, but 350° and
        // 10° would meet at 180°. The index also requires one hue per mode, which sRGBColor
        // checks.
        result.hue += w * unwrappedHueRadians[k];
        chromaSquared += w * t.chromaSquared;
    }
    result.chroma = std::sqrt(chromaSquared);
    return result;
}

SpectralSRGBColor VividSpectralMixer::mix(std::span<const ContinuousSpectralMode> modes,
                                          std::span<const double> unwrappedHueRadians) const {
    const std::optional<M3bColor> mixed = m3b(modes, unwrappedHueRadians);
    if (!mixed) {
        return neutralColor();
    }
    double hue = mixed->hue;
    const double strength = m_prismaticHueTransfer.strength();
    // A strength of exactly 0 skips the trip through degrees and its rounding. A negative or NaN
    // strength enters the block, but leaves a finite hue unbent.
    if (strength != 0) {
        double degrees = hue * 180 / std::numbers::pi;
        if (!std::isfinite(degrees)) {
            degrees = m_evaluator.targetHue(degrees);
        } else if (strength > 0) {
            degrees = m_evaluator.outputHue(degrees, strength);
        }
        hue = degrees * std::numbers::pi / 180;
    }
    // Cosine and sine repeat every turn, so the unwrapped hue needs no reduction first.
    return SpectralOKLab{mixed->lightness, mixed->chroma * std::cos(hue),
                         mixed->chroma * std::sin(hue)}
        .toSRGB();
}

SpectralSRGBColor VividSpectralMixer::neutralColor() const {
    return {clampedWeight(m_palette.neutralRed), clampedWeight(m_palette.neutralGreen),
            clampedWeight(m_palette.neutralBlue)};
}
