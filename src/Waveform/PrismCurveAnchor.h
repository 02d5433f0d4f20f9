#pragma once

#include <nlohmann/json_fwd.hpp>

// One point of a prism hue curve: an input hue on the mixer's unwrapped hue axis and the hue
// it becomes, both in degrees.
struct PrismCurveAnchor {
    double inputHue = 0;
    double outputHue = 0;

    bool operator==(const PrismCurveAnchor&) const = default;
};

// The object {"inputHue": …, "outputHue": …}; both keys are required and must be numbers.
// Writing a value that is not finite throws JsonEncodeError.
void to_json(nlohmann::json& json, const PrismCurveAnchor& anchor);
void from_json(const nlohmann::json& json, PrismCurveAnchor& anchor);
