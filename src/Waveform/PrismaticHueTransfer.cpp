/*
 * Pairs a bend strength with a hue curve, repairing unusable arguments instead of reporting them.
 */
#include "Waveform/PrismaticHueTransfer.h"

#include "Waveform/PrismCurveValidationError.h"

#include <algorithm>
#include <cmath>

namespace {

PrismCurveDefinition usable(PrismCurveDefinition curve) {
    try {
        // Called on a named value, this only checks and moves nothing, so the curve is still whole
        // for the return.
        curve.validated();
        return curve;
    } catch (const PrismCurveValidationError&) {
        return PrismCurveDefinition::prism100Reference();
    }
}

} // namespace

// NaN is tested first because std::clamp would pass it through.
PrismaticHueTransfer::PrismaticHueTransfer(double strength, PrismCurveDefinition curve)
    : m_strength(std::isnan(strength) ? 0.0 : std::clamp(strength, 0.0, 1.0))
    , m_curve(usable(std::move(curve))) {}

const PrismaticHueTransfer& PrismaticHueTransfer::production() {
    static const PrismaticHueTransfer transfer(1.0, PrismCurveDefinition::acceptedProduction());
    return transfer;
}
