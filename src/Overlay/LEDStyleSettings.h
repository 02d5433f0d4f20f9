#pragma once

#include "Overlay/RGBAColor.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>

// The LED glyph style: seven-segment digits that glow. Colours are never clamped.
struct LEDStyleSettings {
    RGBAColor indicatorColor{0.239, 1, 0.467, 1};
    // Normalised to 0 ... 2.
    double glow = 1;
    // Opacity of the unlit segments. Normalised to 0 ... 0.3.
    double ghostOpacity = 0.09;
    bool isSlanted = true;

    static LEDStyleSettings standard() { return {}; }
    LEDStyleSettings normalized() const;

    bool operator==(const LEDStyleSettings&) const = default;
};

// Every member is required when reading; unknown members are ignored;
// reading does not clamp.
void to_json(nlohmann::json& json, const LEDStyleSettings& settings);
void from_json(const nlohmann::json& json, LEDStyleSettings& settings);

// Over all fields in declaration order.
template <>
struct std::hash<LEDStyleSettings> {
    size_t operator()(const LEDStyleSettings& settings) const noexcept;
};
