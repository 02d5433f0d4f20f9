/*
 * Converts one curve anchor to and from a JSON object of two numbers; reading fills the anchor
 * field by field, so a failure on the second key leaves the first already replaced.
 */
#include "Waveform/PrismCurveAnchor.h"

#include "Platform/JsonFields.h"

#include <nlohmann/json.hpp>

void to_json(nlohmann::json& json, const PrismCurveAnchor& anchor) {
    json = nlohmann::json::object();
    json["inputHue"] = JsonFields::number(anchor.inputHue);
    json["outputHue"] = JsonFields::number(anchor.outputHue);
}

void from_json(const nlohmann::json& json, PrismCurveAnchor& anchor) {
    const nlohmann::json& object = JsonFields::object(json, "curve anchor");
    anchor.inputHue = JsonFields::required<double>(object, "inputHue");
    anchor.outputHue = JsonFields::required<double>(object, "outputHue");
}
