#pragma once

#include <QColor>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>

// A colour of the overlay settings: sRGB components nominally in 0…1. Nothing
// clamps them: a colour is stored and drawn as the user or a file gave it.
struct RGBAColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // A colour from a colour well: converted to sRGB; an invalid colour gives opaque white.
    static RGBAColor fromColor(const QColor& color);
    QColor toColor() const;

    bool operator==(const RGBAColor&) const = default;
};

// All four members are written and required; extra members are ignored.
void to_json(nlohmann::json& json, const RGBAColor& color);
void from_json(const nlohmann::json& json, RGBAColor& color);

// Feeds the four components in field order; -0.0 hashes like 0.0 as it compares equal.
template <>
struct std::hash<RGBAColor> {
    size_t operator()(const RGBAColor& color) const noexcept;
};
