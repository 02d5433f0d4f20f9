#pragma once

#include "Overlay/OverlayFontSource.h"
#include "Overlay/OverlayFontWeight.h"
#include "Overlay/RGBAColor.h"

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The custom-font glyph style: digits in a font of the user's choice. Colours are never clamped.
struct CustomStyleSettings {
    // None: the monospaced system font at `weight`.
    std::optional<OverlayFontSource> fontSource = std::nullopt;
    // Used only when there is no font source.
    OverlayFontWeight weight = OverlayFontWeight::bold;
    RGBAColor textColor{1, 0.831, 0, 1};
    RGBAColor strokeColor{0, 0, 0, 1};
    // Normalised to 0 ... 5.
    double strokeWidth = 2;
    // Normalised to 0 ... 2.
    double glow = 0;
    bool hasShadow = true;

    static CustomStyleSettings standard() { return {}; }
    CustomStyleSettings normalized() const;

    bool operator==(const CustomStyleSettings&) const = default;
};

// Every member is required when reading except "fontSource" (absent or null: no source); unknown
// members are ignored; reading does not clamp.
void to_json(nlohmann::json& json, const CustomStyleSettings& settings);
void from_json(const nlohmann::json& json, CustomStyleSettings& settings);

// Over all fields in declaration order.
template <>
struct std::hash<CustomStyleSettings> {
    size_t operator()(const CustomStyleSettings& settings) const noexcept;
};
