#pragma once

#include "Platform/EnumTextTable.h"

#include <nlohmann/json_fwd.hpp>

// What a prism hue curve gives outside its anchors. The one behaviour holds the end: below the
// first anchor its output, above the last anchor the last output.
enum class PrismCurveOutOfRangeBehavior { clampToEndpoint };

namespace PrismCurveOutOfRangeBehaviors {

inline constexpr auto texts = enumTextTable<PrismCurveOutOfRangeBehavior>(
    "outOfRangeBehavior", {{PrismCurveOutOfRangeBehavior::clampToEndpoint, "clampToEndpoint"}});
inline constexpr auto allCases = texts.cases();

} // namespace PrismCurveOutOfRangeBehaviors

void to_json(nlohmann::json& json, const PrismCurveOutOfRangeBehavior& value);
void from_json(const nlohmann::json& json, PrismCurveOutOfRangeBehavior& value);
