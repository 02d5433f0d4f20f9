/*
 * Limits, serialises and hashes the mono glyph style. The outline's colour and width are kept,
 * written and hashed even while hasOutline is false, so switching the outline off and on again
 * loses neither. Both JSON functions must name the same members, because reading fails when one is
 * missing.
 */
#include "Overlay/MonoStyleSettings.h"

#include "Platform/HashCombine.h"
#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <nlohmann/json.hpp>

// The width is limited whether or not the outline is on: 7 becomes 5, and -1 becomes 0.
MonoStyleSettings MonoStyleSettings::normalized() const {
    MonoStyleSettings copy = *this;
    copy.outlineWidth = ValueClamp::clamped(outlineWidth, 0, 5);
    return copy;
}

void to_json(nlohmann::json& json, const MonoStyleSettings& settings) {
    json = nlohmann::json::object();
    json["textColor"] = settings.textColor;
    json["hasOutline"] = settings.hasOutline;
    json["outlineColor"] = settings.outlineColor;
    json["outlineWidth"] = JsonFields::number(settings.outlineWidth);
}

void from_json(const nlohmann::json& json, MonoStyleSettings& settings) {
    JsonFields::object(json, "MonoStyleSettings");
    // A separate record takes the values, so a failure halfway cannot leave `settings` half old
    // and half new.
    MonoStyleSettings decoded;
    decoded.textColor = JsonFields::requiredMember(json, "textColor").get<RGBAColor>();
    decoded.hasOutline = JsonFields::required<bool>(json, "hasOutline");
    decoded.outlineColor = JsonFields::requiredMember(json, "outlineColor").get<RGBAColor>();
    decoded.outlineWidth = JsonFields::required<double>(json, "outlineWidth");
    settings = decoded;
}

// Two styles without an outline but with different outline widths are still unequal, since the
// defaulted equality compares these same four fields.
size_t std::hash<MonoStyleSettings>::operator()(const MonoStyleSettings& settings) const noexcept {
    size_t seed = 0;
    HashCombine::add(seed, settings.textColor);
    HashCombine::add(seed, settings.hasOutline);
    HashCombine::add(seed, settings.outlineColor);
    HashCombine::add(seed, settings.outlineWidth);
    return seed;
}
