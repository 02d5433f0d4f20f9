#pragma once

#include "Platform/EnumTextTable.h"

#include <QFont>
#include <nlohmann/json_fwd.hpp>

// The weight of the system font, used only when an overlay has no font source.
enum class OverlayFontWeight { regular, semibold, bold, black };

namespace OverlayFontWeights {

// The case names themselves, lightest first.
inline constexpr auto texts =
    enumTextTable<OverlayFontWeight>("font weight", {{OverlayFontWeight::regular, "regular"},
                                                     {OverlayFontWeight::semibold, "semibold"},
                                                     {OverlayFontWeight::bold, "bold"},
                                                     {OverlayFontWeight::black, "black"}});
inline constexpr auto allCases = texts.cases();

QFont::Weight fontWeight(OverlayFontWeight weight);

} // namespace OverlayFontWeights

void to_json(nlohmann::json& json, const OverlayFontWeight& weight);
void from_json(const nlohmann::json& json, OverlayFontWeight& weight);
