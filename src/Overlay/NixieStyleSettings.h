#pragma once

#include "Overlay/RGBAColor.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>

// The nixie glyph style: glowing cathodes in glass tubes. Colours are never clamped.
struct NixieStyleSettings {
    RGBAColor dischargeColor{1, 0.604, 0.235, 1};
    // Normalised to 0 ... 2.
    double glow = 1;
    // Normalised to 0.5 ... 1.8.
    double filamentThickness = 1;
    bool showsCathodes = true;
    bool showsMesh = true;
    bool showsTubes = true;
    bool showsDepth = true;

    static NixieStyleSettings standard() { return {}; }
    NixieStyleSettings normalized() const;

    bool operator==(const NixieStyleSettings&) const = default;
};

// Every member is required when reading; unknown members are ignored;
// reading does not clamp.
void to_json(nlohmann::json& json, const NixieStyleSettings& settings);
void from_json(const nlohmann::json& json, NixieStyleSettings& settings);

// Over all fields in declaration order.
template <>
struct std::hash<NixieStyleSettings> {
    size_t operator()(const NixieStyleSettings& settings) const noexcept;
};
