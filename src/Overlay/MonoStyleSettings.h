#pragma once

#include "Overlay/RGBAColor.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>

// The mono glyph style: plain digits with an optional outline. Colours are never clamped.
struct MonoStyleSettings {
    RGBAColor textColor{1, 1, 1, 1};
    bool hasOutline = true;
    RGBAColor outlineColor{0, 0, 0, 1};
    // A factor of the font size. Normalised to 0 ... 5.
    double outlineWidth = 2;

    static MonoStyleSettings standard() { return {}; }
    MonoStyleSettings normalized() const;

    bool operator==(const MonoStyleSettings&) const = default;
};

// Every member is required when reading; unknown members are ignored;
// reading does not clamp.
void to_json(nlohmann::json& json, const MonoStyleSettings& settings);
void from_json(const nlohmann::json& json, MonoStyleSettings& settings);

// Over all fields in declaration order.
template <>
struct std::hash<MonoStyleSettings> {
    size_t operator()(const MonoStyleSettings& settings) const noexcept;
};
