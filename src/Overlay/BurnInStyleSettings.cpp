/*
 * Clamps, stores and hashes the burn-in style. Reading takes the numbers as they are, so values
 * out of range survive until normalized is called on the result.
 */
#include "Overlay/BurnInStyleSettings.h"

#include "Platform/HashCombine.h"
#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <nlohmann/json.hpp>

BurnInStyleSettings BurnInStyleSettings::normalized() const {
    BurnInStyleSettings copy = *this;
    // An intensity of 2 becomes 1.6 and one of 0.1 becomes 0.3; the weight is copied as it is.
    copy.intensity = ValueClamp::clamped(intensity, 0.3, 1.6);
    copy.warmth = ValueClamp::clamped(warmth, 0, 1.5);
    return copy;
}

void to_json(nlohmann::json& json, const BurnInStyleSettings& settings) {
    json = nlohmann::json::object();
    json["weight"] = settings.weight;
    json["intensity"] = JsonFields::number(settings.intensity);
    json["warmth"] = JsonFields::number(settings.warmth);
}

void from_json(const nlohmann::json& json, BurnInStyleSettings& settings) {
    JsonFields::object(json, "BurnInStyleSettings");
    // Filled apart from the target, so an exception from a bad member leaves the caller's settings
    // as they were.
    BurnInStyleSettings decoded;
    decoded.weight = JsonFields::requiredMember(json, "weight").get<BurnInWeight>();
    decoded.intensity = JsonFields::required<double>(json, "intensity");
    decoded.warmth = JsonFields::required<double>(json, "warmth");
    settings = decoded;
}

size_t
std::hash<BurnInStyleSettings>::operator()(const BurnInStyleSettings& settings) const noexcept {
    size_t seed = 0;
    HashCombine::add(seed, static_cast<int>(settings.weight));
    HashCombine::add(seed, settings.intensity);
    HashCombine::add(seed, settings.warmth);
    return seed;
}
