/*
 * Limits, serialises and hashes the nixie glyph style. The data passes through in two independent
 * steps: from_json takes the numbers as they stand, and normalized() brings them into range. The
 * field list is repeated in to_json, from_json and the hash, so a new field has to be added in all
 * three places.
 */
#include "Overlay/NixieStyleSettings.h"

#include "Platform/HashCombine.h"
#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <nlohmann/json.hpp>

// The lower bound of filamentThickness is above zero, so a thickness of 0 becomes 0.5, while a
// glow of 0 is within range and stays 0.
NixieStyleSettings NixieStyleSettings::normalized() const {
    NixieStyleSettings copy = *this;
    copy.glow = ValueClamp::clamped(glow, 0, 2);
    copy.filamentThickness = ValueClamp::clamped(filamentThickness, 0.5, 1.8);
    return copy;
}

// Every member is written even when it equals its default, because from_json rejects a record that
// lacks one.
void to_json(nlohmann::json& json, const NixieStyleSettings& settings) {
    json = nlohmann::json::object();
    json["dischargeColor"] = settings.dischargeColor;
    json["glow"] = JsonFields::number(settings.glow);
    json["filamentThickness"] = JsonFields::number(settings.filamentThickness);
    json["showsCathodes"] = settings.showsCathodes;
    json["showsMesh"] = settings.showsMesh;
    json["showsTubes"] = settings.showsTubes;
    json["showsDepth"] = settings.showsDepth;
}

void from_json(const nlohmann::json& json, NixieStyleSettings& settings) {
    JsonFields::object(json, "NixieStyleSettings");
    // Its default values never reach the caller: either each of the seven members is replaced from
    // the JSON, or a throw skips the assignment at the end.
    NixieStyleSettings decoded;
    decoded.dischargeColor = JsonFields::requiredMember(json, "dischargeColor").get<RGBAColor>();
    decoded.glow = JsonFields::required<double>(json, "glow");
    decoded.filamentThickness = JsonFields::required<double>(json, "filamentThickness");
    decoded.showsCathodes = JsonFields::required<bool>(json, "showsCathodes");
    decoded.showsMesh = JsonFields::required<bool>(json, "showsMesh");
    decoded.showsTubes = JsonFields::required<bool>(json, "showsTubes");
    decoded.showsDepth = JsonFields::required<bool>(json, "showsDepth");
    settings = decoded;
}

// Works on the values as stored, so a style and its normalised copy are different keys whenever a
// number was out of range.
size_t
std::hash<NixieStyleSettings>::operator()(const NixieStyleSettings& settings) const noexcept {
    size_t seed = 0;
    HashCombine::add(seed, settings.dischargeColor);
    HashCombine::add(seed, settings.glow);
    HashCombine::add(seed, settings.filamentThickness);
    HashCombine::add(seed, settings.showsCathodes);
    HashCombine::add(seed, settings.showsMesh);
    HashCombine::add(seed, settings.showsTubes);
    HashCombine::add(seed, settings.showsDepth);
    return seed;
}
