#pragma once

#include "Overlay/BurnInWeight.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>

// The burn-in glyph style: digits like a character generator burnt into tape. Colours are never
// clamped.
struct BurnInStyleSettings {
    BurnInWeight weight = BurnInWeight::light;
    // Normalised to 0.3 ... 1.6.
    double intensity = 1;
    // Normalised to 0 ... 1.5.
    double warmth = 1;

    static BurnInStyleSettings standard() { return {}; }
    BurnInStyleSettings normalized() const;

    bool operator==(const BurnInStyleSettings&) const = default;
};

// Every member is required when reading; unknown members are ignored;
// reading does not clamp.
void to_json(nlohmann::json& json, const BurnInStyleSettings& settings);
void from_json(const nlohmann::json& json, BurnInStyleSettings& settings);

// Over all fields in declaration order.
template <>
struct std::hash<BurnInStyleSettings> {
    size_t operator()(const BurnInStyleSettings& settings) const noexcept;
};
