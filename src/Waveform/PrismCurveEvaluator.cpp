/*
 * Evaluates a hue curve in two stages: the constructor computes one slope per anchor, and each
 * lookup then finds the segment around the input and interpolates in it. The slopes are computed
 * for either interpolation but only the cubic one reads them. outputHue blends the input with the
 * result of targetHue, which alone deals with the ends and with inputs that are not finite.
 */
#include "Waveform/PrismCurveEvaluator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The tangent at an end anchor from the two secants nearest it (a three-point estimate), kept
// from overshooting so that the curve stays monotone.
double endpointTangent(double width0, double width1, double slope0, double slope1) {
    // With equal widths this is (3 × slope0 − slope1) / 2. Slopes 1 and 5 give −1, against the
    // direction of the first segment, so the tangent becomes 0.
    const double m = ((2 * width0 + width1) * slope0 - width0 * slope1) / (width0 + width1);
    if (std::signbit(m) != std::signbit(slope0)) {
        return 0;
    }
    // Slopes 1 and −5 give 4, which is cut to 3. A validated curve has no falling segment and so
    // does not get here.
    if (std::signbit(slope0) != std::signbit(slope1) && std::abs(m) > std::abs(3 * slope0)) {
        return 3 * slope0;
    }
    return m;
}

// Monotone piecewise cubic Hermite tangents: interior ones are the weighted harmonic mean of the
// neighbouring secants, or flat where the data turns or stands still.
std::vector<double> makeTangents(const std::vector<PrismCurveAnchor>& anchors) {
    const std::size_t n = anchors.size();
    if (n == 0) {
        return {};
    }
    if (n == 1) {
        return {0.0};
    }
    if (n == 2) {
        // With a single segment both tangents equal its slope, which makes the cubic a straight
        // line.
        const double slope = (anchors[1].outputHue - anchors[0].outputHue) /
                             (anchors[1].inputHue - anchors[0].inputHue);
        return {slope, slope};
    }
    std::vector<double> widths(n - 1);
    std::vector<double> slopes(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        widths[k] = anchors[k + 1].inputHue - anchors[k].inputHue;
        slopes[k] = (anchors[k + 1].outputHue - anchors[k].outputHue) / widths[k];
    }
    std::vector<double> tangents(n);
    tangents[0] = endpointTangent(widths[0], widths[1], slopes[0], slopes[1]);
    // The arguments run inwards from the end, so the last segment comes first and the same formula
    // serves both ends.
    tangents[n - 1] = endpointTangent(widths[n - 2], widths[n - 3], slopes[n - 2], slopes[n - 3]);
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const double before = slopes[k - 1];
        const double after = slopes[k];
        // The test for zero also keeps the divisions below from dividing by zero.
        if (before == 0 || after == 0 || std::signbit(before) != std::signbit(after)) {
            tangents[k] = 0;
            continue;
        }
        const double w1 = 2 * widths[k] + widths[k - 1];
        const double w2 = widths[k] + 2 * widths[k - 1];
        // The harmonic mean leans towards the flatter side: equal widths with slopes 1 and 3 give
        // 1.5 rather than 2.
        tangents[k] = (w1 + w2) / (w1 / before + w2 / after);
    }
    return tangents;
}

} // namespace

// The tangents are computed from m_curve, not from the moved-from parameter, so m_curve must stay
// declared before m_tangents.
PrismCurveEvaluator::PrismCurveEvaluator(PrismCurveDefinition curve)
    : m_curve(std::move(curve))
    , m_tangents(makeTangents(m_curve.anchors)) {}

double PrismCurveEvaluator::targetHue(double inputHue) const {
    const std::vector<PrismCurveAnchor>& anchors = m_curve.anchors;
    if (!std::isfinite(inputHue)) {
        if (anchors.empty()) {
            return 0;
        }
        return inputHue > 0 ? anchors.back().outputHue : anchors.front().outputHue;
    }
    if (anchors.empty()) {
        return inputHue;
    }
    if (inputHue <= anchors.front().inputHue) {
        return anchors.front().outputHue;
    }
    if (inputHue >= anchors.back().inputHue) {
        return anchors.back().outputHue;
    }
    // The end checks above ensure that the anchor found has a predecessor and is not past the end.
    // An input exactly on an inner anchor gets t = 1 and so that anchor's output.
    const auto upper = std::lower_bound(
        anchors.begin(), anchors.end(), inputHue,
        [](const PrismCurveAnchor& anchor, double x) { return anchor.inputHue < x; });
    const auto i = static_cast<std::size_t>(upper - anchors.begin());
    const PrismCurveAnchor& a = anchors[i - 1];
    const PrismCurveAnchor& b = anchors[i];
    const double h = b.inputHue - a.inputHue;
    const double t = (inputHue - a.inputHue) / h;
    if (m_curve.interpolation != PrismCurveInterpolation::monotoneCubic) {
        // On the reference curve an input of 80 lies between 70 → 72 and 95 → 105, so t is 0.4 and
        // the result 85.2.
        return a.outputHue + (b.outputHue - a.outputHue) * t;
    }
    const double t2 = t * t;
    const double t3 = t2 * t;
    // The tangents are slopes per degree while t runs from 0 to 1 across the segment, hence the
    // factor h.
    return (2 * t3 - 3 * t2 + 1) * a.outputHue + (t3 - 2 * t2 + t) * h * m_tangents[i - 1] +
           (3 * t2 - 2 * t3) * b.outputHue + (t3 - t2) * h * m_tangents[i];
}

double PrismCurveEvaluator::outputHue(double inputHue, double strength) const {
    if (!std::isfinite(inputHue)) {
        return targetHue(inputHue);
    }
    if (!std::isfinite(strength) || strength < 0) {
        return inputHue;
    }
    if (strength >= 1) {
        return targetHue(inputHue);
    }
    if (strength == 0) {
        return inputHue;
    }
    // On the reference curve 70 has the target 72, so a strength of 0.5 gives 71.
    return inputHue + (targetHue(inputHue) - inputHue) * strength;
}
