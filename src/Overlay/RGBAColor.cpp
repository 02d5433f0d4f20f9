/*
 * Carries an overlay colour between its four doubles and QColor, JSON or a hash value.
 */
#include "Overlay/RGBAColor.h"

#include "Platform/JsonFields.h"

#include <nlohmann/json.hpp>

RGBAColor RGBAColor::fromColor(const QColor& color) {
    if (!color.isValid()) {
        return {1, 1, 1, 1};
    }
    // QColor keeps sRGB in every colour model but the extended one; toRgb converts HSV, HSL
    // and CMYK colours into it.
    const QColor rgb = color.toRgb();
    if (!rgb.isValid()) {
        return {1, 1, 1, 1};
    }
    return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}

QColor RGBAColor::toColor() const {
    // QColor takes floats, so the doubles lose precision here. Red, green or blue outside 0…1
    // yields an extended-range QColor, while an alpha outside it yields an invalid one.
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green),
                            static_cast<float>(blue), static_cast<float>(alpha));
}

void to_json(nlohmann::json& json, const RGBAColor& color) {
    json = nlohmann::json::object();
    json["red"] = JsonFields::number(color.red);
    json["green"] = JsonFields::number(color.green);
    json["blue"] = JsonFields::number(color.blue);
    json["alpha"] = JsonFields::number(color.alpha);
}

void from_json(const nlohmann::json& json, RGBAColor& color) {
    JsonFields::object(json, "colour");
    // Decoded into a local first, so an exception from any field leaves the caller's colour
    // unchanged.
    RGBAColor decoded;
    decoded.red = JsonFields::required<double>(json, "red");
    decoded.green = JsonFields::required<double>(json, "green");
    decoded.blue = JsonFields::required<double>(json, "blue");
    decoded.alpha = JsonFields::required<double>(json, "alpha");
    color = decoded;
}

size_t std::hash<RGBAColor>::operator()(const RGBAColor& color) const noexcept {
    // Adding 0.0 turns -0.0 into +0.0 so that equal colours hash alike.
    const std::hash<double> h;
    size_t seed = h(color.red + 0.0);
    // The multiplication runs before the ^, which makes the order of the components count:
    // swapping red and green normally gives another hash. Unsigned overflow just wraps.
    seed = seed * 1000003u ^ h(color.green + 0.0);
    seed = seed * 1000003u ^ h(color.blue + 0.0);
    return seed * 1000003u ^ h(color.alpha + 0.0);
}
