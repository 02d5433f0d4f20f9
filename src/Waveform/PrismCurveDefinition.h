#pragma once

#include "Waveform/PrismCurveAnchor.h"
#include "Waveform/PrismCurveInterpolation.h"
#include "Waveform/PrismCurveOutOfRangeBehavior.h"

#include <QString>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <vector>

// A curve that bends the spectral mixer's hue before the colour is made: input hues (degrees on
// the mixer's unwrapped hue axis) map to output hues through the anchors. The value describes
// itself so that it can be kept as JSON; validated() says whether it can be used.
struct PrismCurveDefinition {
    // The only version and input domain validated() accepts.
    static constexpr int64_t supportedSchemaVersion = 1;
    static constexpr const char* supportedInputDomain = "m3bUnwrappedHueDegrees";

    int64_t schemaVersion = supportedSchemaVersion;
    QString inputDomain = QString::fromLatin1(supportedInputDomain);
    // Equal to the first and the last anchor's input in a valid curve.
    double minimumInputHue = 0;
    double maximumInputHue = 0;
    PrismCurveInterpolation interpolation = PrismCurveInterpolation::piecewiseLinear;
    PrismCurveOutOfRangeBehavior outOfRangeBehavior = PrismCurveOutOfRangeBehavior::clampToEndpoint;
    // Inputs strictly increasing, outputs never decreasing, in a valid curve.
    std::vector<PrismCurveAnchor> anchors;

    // The curve itself, or throws PrismCurveValidationError for the first rule it breaks:
    // schema version, input domain, at least two anchors, then anchor by anchor finite values,
    // increasing inputs and non-decreasing outputs, and last the domain bounds. A temporary
    // curve gives itself back as a value, so that no reference outlives it.
    const PrismCurveDefinition& validated() const&;
    PrismCurveDefinition validated() &&;

    // Piecewise linear through 35 → 35, 70 → 72, … 280 → 330.
    static const PrismCurveDefinition& prism100Reference();
    // The monotone cubic curve the production colours use.
    static const PrismCurveDefinition& acceptedProduction();
    // The identity at the inputs of prism100Reference.
    static const PrismCurveDefinition& neutral();

    bool operator==(const PrismCurveDefinition&) const = default;
};

// Every key is written, and every key is required when reading; an unknown enumeration text or
// a value of the wrong type throws JsonDecodeError. Reading does not validate the curve.
// Writing a value that is not finite throws JsonEncodeError.
void to_json(nlohmann::json& json, const PrismCurveDefinition& curve);
void from_json(const nlohmann::json& json, PrismCurveDefinition& curve);
