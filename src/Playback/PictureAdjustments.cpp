/*
 * Limits the three values to their ranges on request and converts them to and from a JSON object.
 * Decoding does not call normalized(), so a caller that needs values in range calls it afterwards.
 */
#include "Playback/PictureAdjustments.h"

#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <nlohmann/json.hpp>

// Brightness 0.8 becomes 0.5 and contrast 0.1 becomes 0.25.
PictureAdjustments PictureAdjustments::normalized() const {
    return {ValueClamp::clamped(brightness, minimumBrightness, maximumBrightness),
            ValueClamp::clamped(contrast, minimumContrast, maximumContrast),
            ValueClamp::clamped(saturation, minimumSaturation, maximumSaturation)};
}

void to_json(nlohmann::json& json, const PictureAdjustments& adjustments) {
    json = nlohmann::json::object();
    json["brightness"] = JsonFields::number(adjustments.brightness);
    json["contrast"] = JsonFields::number(adjustments.contrast);
    json["saturation"] = JsonFields::number(adjustments.saturation);
}

void from_json(const nlohmann::json& json, PictureAdjustments& adjustments) {
    JsonFields::object(json, "picture adjustments");
    // Filled as a local first: if a read throws, the caller's adjustments keep their old values.
    PictureAdjustments decoded;
    decoded.brightness = JsonFields::required<double>(json, "brightness");
    decoded.contrast = JsonFields::required<double>(json, "contrast");
    decoded.saturation = JsonFields::required<double>(json, "saturation");
    adjustments = decoded;
}
