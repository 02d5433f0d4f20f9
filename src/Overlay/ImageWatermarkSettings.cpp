/*
 * Limits the ranges of the image watermark's settings and converts them to and from JSON. Decoding
 * begins with the standard record and overwrites only what the JSON supplies, so a partial record
 * still loads. Reading and limiting are separate steps: numbers come out of from_json as stored,
 * and code that needs them in range calls normalized() on the result.
 */
#include "Overlay/ImageWatermarkSettings.h"

#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <nlohmann/json.hpp>

// Works on a copy, so the raw numbers stay in the original. A sizePercent of 80 becomes 50, and an
// opacity of 0 becomes 0.05, which keeps a normalised watermark from being fully transparent.
ImageWatermarkSettings ImageWatermarkSettings::normalized() const {
    ImageWatermarkSettings copy = *this;
    copy.sizePercent = ValueClamp::clamped(sizePercent, 2, 50);
    copy.opacity = ValueClamp::clamped(opacity, 0.05, 1);
    copy.marginPercent = ValueClamp::clamped(marginPercent, 0, 10);
    return copy;
}

void to_json(nlohmann::json& json, const ImageWatermarkSettings& settings) {
    json = nlohmann::json::object();
    json["isEnabled"] = settings.isEnabled;
    // An empty source writes no key instead of null; from_json then leaves the source empty, so
    // the absence survives a round trip.
    if (settings.source) {
        json["source"] = *settings.source;
    }
    json["trimsEdges"] = settings.trimsEdges;
    json["blendMode"] = settings.blendMode;
    json["scaleMode"] = settings.scaleMode;
    json["sizePercent"] = JsonFields::number(settings.sizePercent);
    json["opacity"] = JsonFields::number(settings.opacity);
    json["position"] = settings.position;
    json["marginPercent"] = JsonFields::number(settings.marginPercent);
    json["hasCustomOpacity"] = settings.hasCustomOpacity;
}

void from_json(const nlohmann::json& json, ImageWatermarkSettings& settings) {
    JsonFields::object(json, "image watermark settings");
    // This local supplies the fallback for each value_or below. It also shields the caller: a
    // throw from a later line leaves `settings` as it was.
    ImageWatermarkSettings decoded = ImageWatermarkSettings::standard();
    decoded.isEnabled = JsonFields::optional<bool>(json, "isEnabled").value_or(decoded.isEnabled);
    // A null pointer here means there is nothing to decode. Otherwise get runs the type's own
    // conversion, whose failure ends the whole read.
    if (const nlohmann::json* source = JsonFields::optionalMember(json, "source")) {
        decoded.source = source->get<WatermarkImageSource>();
    }
    decoded.trimsEdges =
        JsonFields::optional<bool>(json, "trimsEdges").value_or(decoded.trimsEdges);
    if (const nlohmann::json* mode = JsonFields::optionalMember(json, "blendMode")) {
        decoded.blendMode = mode->get<OverlayBlendMode>();
    }
    if (const nlohmann::json* mode = JsonFields::optionalMember(json, "scaleMode")) {
        decoded.scaleMode = mode->get<WatermarkScaleMode>();
    }
    decoded.sizePercent =
        JsonFields::optional<double>(json, "sizePercent").value_or(decoded.sizePercent);
    decoded.opacity = JsonFields::optional<double>(json, "opacity").value_or(decoded.opacity);
    if (const nlohmann::json* position = JsonFields::optionalMember(json, "position")) {
        decoded.position = position->get<OverlayPosition>();
    }
    decoded.marginPercent =
        JsonFields::optional<double>(json, "marginPercent").value_or(decoded.marginPercent);
    decoded.hasCustomOpacity =
        JsonFields::optional<bool>(json, "hasCustomOpacity").value_or(decoded.hasCustomOpacity);
    settings = decoded;
}
