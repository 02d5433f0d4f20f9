#pragma once

#include "Waveform/PrismCurveDefinition.h"

#include <vector>

// Applies a prism hue curve. The tangents are made from the curve's own anchors when the
// evaluator is made, so they always belong to them; make it from a curve that has passed
// validated().
class PrismCurveEvaluator {
public:
    explicit PrismCurveEvaluator(PrismCurveDefinition curve);

    const PrismCurveDefinition& curve() const { return m_curve; }
    // The slope at each anchor (monotone piecewise cubic Hermite), one per anchor.
    const std::vector<double>& tangents() const { return m_tangents; }

    // The curve's output for the input hue; outside the anchors the nearest end's output,
    // +∞ the last output, −∞ and NaN the first.
    double targetHue(double inputHue) const;
    // The input moved towards targetHue by the strength: 0 (or a strength that is negative or
    // not finite) leaves it, 1 and above give the target. An input that is not finite gives
    // targetHue.
    double outputHue(double inputHue, double strength) const;

private:
    PrismCurveDefinition m_curve;
    std::vector<double> m_tangents;
};
