#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>

// The classic glyph style: white or inverted digits, with or without a plate behind them. Colours
// are never clamped.
struct ClassicStyleSettings {
    bool isInverted = false;
    bool showsPlate = true;

    static ClassicStyleSettings standard() { return {}; }
    ClassicStyleSettings normalized() const;

    bool operator==(const ClassicStyleSettings&) const = default;
};

// Every member is required when reading; unknown members are ignored;
// reading does not clamp.
void to_json(nlohmann::json& json, const ClassicStyleSettings& settings);
void from_json(const nlohmann::json& json, ClassicStyleSettings& settings);

// Over all fields in declaration order.
template <>
struct std::hash<ClassicStyleSettings> {
    size_t operator()(const ClassicStyleSettings& settings) const noexcept;
};
