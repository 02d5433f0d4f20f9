#pragma once

#include "Waveform/PrismCurveDefinition.h"

// How far, and along which curve, the vivid mixer bends its mixed hue. Made only through the
// constructor, so the strength always lies in 0 ... 1 and the curve always passes validation.
class PrismaticHueTransfer {
public:
    // A strength that is not a number gives 0, others are limited to 0 ... 1; a curve that
    // fails validation is replaced by the reference curve.
    PrismaticHueTransfer(double strength, PrismCurveDefinition curve);

    // Full strength along the accepted production curve; the one the colour timeline uses.
    static const PrismaticHueTransfer& production();

    double strength() const { return m_strength; }
    const PrismCurveDefinition& curve() const { return m_curve; }

    bool operator==(const PrismaticHueTransfer&) const = default;

private:
    double m_strength = 0;
    PrismCurveDefinition m_curve;
};
