/*
 * Holds the rules a hue curve must meet, the built-in curves and the JSON form of a curve. Reading
 * only decodes, so a curve that came from JSON has to go through validated() before it is
 * evaluated. The built-in curves share one frame that takes the domain bounds from the anchors,
 * and each is built once on first use and then handed out by reference. The neutral curve takes
 * its inputs from the reference curve, so a change to those anchors moves both.
 */
#include "Waveform/PrismCurveDefinition.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"
#include "Waveform/PrismCurveValidationError.h"

#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>

namespace {

// Both coordinates count, since an infinite or NaN hue on either side would spoil the
// interpolation.
bool isFinite(const PrismCurveAnchor& anchor) {
    return std::isfinite(anchor.inputHue) && std::isfinite(anchor.outputHue);
}

// The shared frame of the built-in curves: version 1 on the unwrapped hue axis, bounded by the
// first and last anchor, held at the ends.
PrismCurveDefinition builtIn(PrismCurveInterpolation interpolation,
                             std::vector<PrismCurveAnchor> anchors) {
    PrismCurveDefinition curve;
    // The bounds are read before the anchors are moved away below, and front() and back() need at
    // least one anchor. Copying them exactly is what lets the curve pass the domain check in
    // validated().
    curve.minimumInputHue = anchors.front().inputHue;
    curve.maximumInputHue = anchors.back().inputHue;
    curve.interpolation = interpolation;
    curve.outOfRangeBehavior = PrismCurveOutOfRangeBehavior::clampToEndpoint;
    curve.anchors = std::move(anchors);
    return curve;
}

} // namespace

const PrismCurveDefinition& PrismCurveDefinition::validated() const& {
    using Error = PrismCurveValidationError;
    if (schemaVersion != supportedSchemaVersion) {
        throw Error::unsupportedSchema(schemaVersion);
    }
    if (inputDomain != QLatin1String(supportedInputDomain)) {
        throw Error::unsupportedDomain(inputDomain);
    }
    if (anchors.size() < 2) {
        throw Error::tooFewAnchors();
    }
    // The first anchor has no predecessor to be compared with, so it is checked ahead of the loop.
    if (!isFinite(anchors[0])) {
        throw Error::nonFiniteAnchor(0);
    }
    for (std::size_t k = 1; k < anchors.size(); ++k) {
        const auto index = static_cast<int64_t>(k);
        // This comes before the order checks because comparisons with NaN are false, so a NaN hue
        // would slip through both of them.
        if (!isFinite(anchors[k])) {
            throw Error::nonFiniteAnchor(index);
        }
        // Equal inputs are refused too: the evaluator divides by the distance between neighbouring
        // inputs, which must be above zero.
        if (anchors[k].inputHue <= anchors[k - 1].inputHue) {
            throw Error::unorderedInput(index);
        }
        // Equal outputs are allowed and give a flat stretch, as between the last two anchors of
        // acceptedProduction(), both at 330.
        if (anchors[k].outputHue < anchors[k - 1].outputHue) {
            throw Error::decreasingOutput(index);
        }
    }
    // The comparison is exact, with no tolerance, and a NaN bound fails it as well because NaN
    // differs from everything.
    if (minimumInputHue != anchors.front().inputHue || maximumInputHue != anchors.back().inputHue) {
        throw Error::domainMismatch();
    }
    return *this;
}

PrismCurveDefinition PrismCurveDefinition::validated() && {
    // The cast selects the const& overload, so both forms apply the same rules; the move happens
    // only once they have passed.
    static_cast<const PrismCurveDefinition&>(*this).validated();
    return std::move(*this);
}

const PrismCurveDefinition& PrismCurveDefinition::prism100Reference() {
    static const PrismCurveDefinition curve =
        builtIn(PrismCurveInterpolation::piecewiseLinear, {{35, 35},
                                                           {70, 72},
                                                           {95, 105},
                                                           {115, 135},
                                                           {140, 185},
                                                           {165, 230},
                                                           {195, 260},
                                                           {225, 285},
                                                           {255, 310},
                                                           {280, 330}});
    return curve;
}

const PrismCurveDefinition& PrismCurveDefinition::acceptedProduction() {
    // The last segment is flat (330 to 330), so the evaluator's tangents at 255 and 280 are both 0
    // and the curve settles into its held end without a kink.
    static const PrismCurveDefinition curve =
        builtIn(PrismCurveInterpolation::monotoneCubic, {{35.0, 35.0},
                                                         {52.5, 106.21811224489795},
                                                         {70.0, 163.7252869897959},
                                                         {95.0, 226.28985969387756},
                                                         {115.0, 260.5672034438776},
                                                         {140.0, 288.78706951530614},
                                                         {165.0, 306.3221460459184},
                                                         {195.0, 319.0433673469388},
                                                         {225.0, 326.1734693877551},
                                                         {255.0, 330.0},
                                                         {280.0, 330.0}});
    return curve;
}

const PrismCurveDefinition& PrismCurveDefinition::neutral() {
    static const PrismCurveDefinition curve = [] {
        std::vector<PrismCurveAnchor> anchors;
        // Each input becomes its own output, so straight lines between them change nothing from 35
        // to 280. Outside that range the ends still hold: an input of 20 gives 35, not 20.
        for (const PrismCurveAnchor& reference : prism100Reference().anchors) {
            anchors.push_back({reference.inputHue, reference.inputHue});
        }
        return builtIn(PrismCurveInterpolation::piecewiseLinear, std::move(anchors));
    }();
    return curve;
}

void to_json(nlohmann::json& json, const PrismCurveDefinition& curve) {
    json = nlohmann::json::object();
    json["schemaVersion"] = curve.schemaVersion;
    json["inputDomain"] = JsonFields::text(curve.inputDomain);
    json["minimumInputHue"] = JsonFields::number(curve.minimumInputHue);
    json["maximumInputHue"] = JsonFields::number(curve.maximumInputHue);
    to_json(json["interpolation"], curve.interpolation);
    to_json(json["outOfRangeBehavior"], curve.outOfRangeBehavior);
    nlohmann::json anchors = nlohmann::json::array();
    for (const PrismCurveAnchor& anchor : curve.anchors) {
        nlohmann::json element;
        to_json(element, anchor);
        anchors.push_back(std::move(element));
    }
    json["anchors"] = std::move(anchors);
}

void from_json(const nlohmann::json& json, PrismCurveDefinition& curve) {
    const nlohmann::json& object = JsonFields::object(json, "prism curve");
    // Everything is decoded into a local value and moved over at the end, so a throw on the way
    // leaves the caller's curve as it was.
    PrismCurveDefinition decoded;
    decoded.schemaVersion = JsonFields::required<int64_t>(object, "schemaVersion");
    decoded.inputDomain = JsonFields::required<QString>(object, "inputDomain");
    decoded.minimumInputHue = JsonFields::required<double>(object, "minimumInputHue");
    decoded.maximumInputHue = JsonFields::required<double>(object, "maximumInputHue");
    from_json(JsonFields::requiredMember(object, "interpolation"), decoded.interpolation);
    from_json(JsonFields::requiredMember(object, "outOfRangeBehavior"), decoded.outOfRangeBehavior);
    const nlohmann::json& anchors = JsonFields::requiredMember(object, "anchors");
    // Iterating a JSON object would visit its member values, so the type is checked before the
    // loop instead of relying on the loop to fail.
    if (!anchors.is_array()) {
        JsonFields::refuse("anchors", "an array");
    }
    decoded.anchors.reserve(anchors.size());
    for (const nlohmann::json& element : anchors) {
        PrismCurveAnchor anchor;
        from_json(element, anchor);
        decoded.anchors.push_back(anchor);
    }
    curve = std::move(decoded);
}
