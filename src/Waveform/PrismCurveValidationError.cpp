/*
 * Words a curve validation error for developers, choosing the sentence by kind and adding the
 * number or domain where that kind carries one.
 */
#include "Waveform/PrismCurveValidationError.h"

QString PrismCurveValidationError::description() const {
    const QString number = QString::number(value);
    switch (kind) {
    case Kind::unsupportedSchema:
        return QStringLiteral("Unsupported schema version: ") + number;
    case Kind::unsupportedDomain:
        return QStringLiteral("Unsupported input domain: ") + domain;
    case Kind::nonFiniteAnchor:
        // The index counts from 0, so "Anchor 3" is the fourth anchor.
        return QStringLiteral("Anchor ") + number + QStringLiteral(" contains a non-finite value");
    case Kind::unorderedInput:
        return QStringLiteral("Anchor inputs must increase strictly (anchor ") + number +
               QStringLiteral(")");
    case Kind::decreasingOutput:
        return QStringLiteral("Anchor outputs must not decrease (anchor ") + number +
               QStringLiteral(")");
    case Kind::tooFewAnchors:
        return QStringLiteral("At least two curve anchors are required");
    case Kind::domainMismatch:
        return QStringLiteral("The curve domain must match its first and last anchors");
    }
    // Reached only when kind holds a value outside the enumeration, as every enumerator returns
    // above.
    return QString();
}
