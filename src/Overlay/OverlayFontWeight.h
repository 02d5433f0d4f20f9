#pragma once

#include <QFont>
#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The weight of the system font, used only when an overlay has no font source.
enum class OverlayFontWeight { regular, semibold, bold, black };

namespace OverlayFontWeights {

constexpr std::array<OverlayFontWeight, 4> allCases = {
    OverlayFontWeight::regular, OverlayFontWeight::semibold, OverlayFontWeight::bold,
    OverlayFontWeight::black};

// "regular", "semibold", "bold", "black".
QString rawValue(OverlayFontWeight weight);
// Exactly one of the four texts; anything else gives none.
std::optional<OverlayFontWeight> fromRawValue(const QString& text);
QFont::Weight fontWeight(OverlayFontWeight weight);

} // namespace OverlayFontWeights

void to_json(nlohmann::json& json, const OverlayFontWeight& weight);
void from_json(const nlohmann::json& json, OverlayFontWeight& weight);
