/*
 * Limits, serialises and hashes the LED glyph style. Decoding is strict, with no fallback to the
 * standard values. A field added to the struct joins the defaulted equality by itself, but must be
 * added by hand to both JSON functions and to the hash.
 */
#include "Overlay/LEDStyleSettings.h"

#include "Platform/HashCombine.h"
#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <nlohmann/json.hpp>

// Only the two numbers change: glow 3 becomes 2 and ghostOpacity 0.5 becomes 0.3.
LEDStyleSettings LEDStyleSettings::normalized() const {
    LEDStyleSettings copy = *this;
    copy.glow = ValueClamp::clamped(glow, 0, 2);
    copy.ghostOpacity = ValueClamp::clamped(ghostOpacity, 0, 0.3);
    return copy;
}

void to_json(nlohmann::json& json, const LEDStyleSettings& settings) {
    json = nlohmann::json::object();
    json["indicatorColor"] = settings.indicatorColor;
    json["glow"] = JsonFields::number(settings.glow);
    json["ghostOpacity"] = JsonFields::number(settings.ghostOpacity);
    json["isSlanted"] = settings.isSlanted;
}

void from_json(const nlohmann::json& json, LEDStyleSettings& settings) {
    JsonFields::object(json, "LEDStyleSettings");
    // Filled completely before it is assigned, so a missing member leaves the caller's settings
    // unchanged.
    LEDStyleSettings decoded;
    decoded.indicatorColor = JsonFields::requiredMember(json, "indicatorColor").get<RGBAColor>();
    decoded.glow = JsonFields::required<double>(json, "glow");
    decoded.ghostOpacity = JsonFields::required<double>(json, "ghostOpacity");
    decoded.isSlanted = JsonFields::required<bool>(json, "isSlanted");
    settings = decoded;
}

// Hashes the stored numbers, not the normalised ones: styles with glow 2 and glow 3 are unequal
// keys although both normalise to 2.
size_t std::hash<LEDStyleSettings>::operator()(const LEDStyleSettings& settings) const noexcept {
    size_t seed = 0;
    HashCombine::add(seed, settings.indicatorColor);
    HashCombine::add(seed, settings.glow);
    HashCombine::add(seed, settings.ghostOpacity);
    HashCombine::add(seed, settings.isSlanted);
    return seed;
}
