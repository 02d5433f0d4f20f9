/*
 * Clamps, stores and hashes the custom-font style, whose font source may be missing. Writing,
 * reading and hashing each treat that case separately, while the other fields are always present.
 * Reading does not clamp, so normalized is the step that brings the stroke width and glow into
 * range.
 */
#include "Overlay/CustomStyleSettings.h"

#include "Platform/HashCombine.h"
#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <nlohmann/json.hpp>

CustomStyleSettings CustomStyleSettings::normalized() const {
    CustomStyleSettings copy = *this;
    // A stroke width of 7 becomes 5 and one of -1 becomes 0; colours pass through unchanged.
    copy.strokeWidth = ValueClamp::clamped(strokeWidth, 0, 5);
    copy.glow = ValueClamp::clamped(glow, 0, 2);
    return copy;
}

void to_json(nlohmann::json& json, const CustomStyleSettings& settings) {
    json = nlohmann::json::object();
    // Without a source the key is left out rather than written as null; reading takes either as no
    // source.
    if (settings.fontSource) {
        json["fontSource"] = *settings.fontSource;
    }
    json["weight"] = settings.weight;
    json["textColor"] = settings.textColor;
    json["strokeColor"] = settings.strokeColor;
    json["strokeWidth"] = JsonFields::number(settings.strokeWidth);
    json["glow"] = JsonFields::number(settings.glow);
    json["hasShadow"] = settings.hasShadow;
}

void from_json(const nlohmann::json& json, CustomStyleSettings& settings) {
    JsonFields::object(json, "CustomStyleSettings");
    // Collects the members first, so a throw from any of them leaves the caller's settings
    // untouched.
    CustomStyleSettings decoded;
    if (const nlohmann::json* source = JsonFields::optionalMember(json, "fontSource")) {
        decoded.fontSource = source->get<OverlayFontSource>();
    }
    decoded.weight = JsonFields::requiredMember(json, "weight").get<OverlayFontWeight>();
    decoded.textColor = JsonFields::requiredMember(json, "textColor").get<RGBAColor>();
    decoded.strokeColor = JsonFields::requiredMember(json, "strokeColor").get<RGBAColor>();
    decoded.strokeWidth = JsonFields::required<double>(json, "strokeWidth");
    decoded.glow = JsonFields::required<double>(json, "glow");
    decoded.hasShadow = JsonFields::required<bool>(json, "hasShadow");
    settings = decoded;
}

size_t
std::hash<CustomStyleSettings>::operator()(const CustomStyleSettings& settings) const noexcept {
    size_t seed = 0;
    // Whether a source exists is mixed in before the source itself, so its absence counts in the
    // hash as well.
    HashCombine::add(seed, settings.fontSource.has_value());
    if (settings.fontSource) {
        HashCombine::add(seed, *settings.fontSource);
    }
    // Hashed even when a font source makes the weight unused, since equality compares it in that
    // case too.
    HashCombine::add(seed, static_cast<int>(settings.weight));
    HashCombine::add(seed, settings.textColor);
    HashCombine::add(seed, settings.strokeColor);
    HashCombine::add(seed, settings.strokeWidth);
    HashCombine::add(seed, settings.glow);
    HashCombine::add(seed, settings.hasShadow);
    return seed;
}
