/*
 * Stores and hashes the classic style's two switches, each step handling both of them, so a new
 * field has to be added to writing, reading and hashing alike.
 */
#include "Overlay/ClassicStyleSettings.h"

#include "Platform/HashCombine.h"
#include "Platform/JsonFields.h"

#include <nlohmann/json.hpp>

ClassicStyleSettings ClassicStyleSettings::normalized() const {
    // Two booleans have no range to clamp, so the normalised form equals the original.
    ClassicStyleSettings copy = *this;
    return copy;
}

void to_json(nlohmann::json& json, const ClassicStyleSettings& settings) {
    json = nlohmann::json::object();
    json["isInverted"] = settings.isInverted;
    json["showsPlate"] = settings.showsPlate;
}

void from_json(const nlohmann::json& json, ClassicStyleSettings& settings) {
    JsonFields::object(json, "ClassicStyleSettings");
    // Assigned to the target only once both members are read; a throw before that changes nothing.
    ClassicStyleSettings decoded;
    decoded.isInverted = JsonFields::required<bool>(json, "isInverted");
    decoded.showsPlate = JsonFields::required<bool>(json, "showsPlate");
    settings = decoded;
}

size_t
std::hash<ClassicStyleSettings>::operator()(const ClassicStyleSettings& settings) const noexcept {
    size_t seed = 0;
    HashCombine::add(seed, settings.isInverted);
    HashCombine::add(seed, settings.showsPlate);
    return seed;
}
