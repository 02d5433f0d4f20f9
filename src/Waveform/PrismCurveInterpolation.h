/*
 * Names the ways a hue curve can run between its anchors and ties each to its JSON text.
 */
#pragma once

#include "Platform/EnumTextTable.h"

#include <nlohmann/json_fwd.hpp>

// How a prism hue curve runs between its anchors.
enum class PrismCurveInterpolation { piecewiseLinear, monotoneCubic };

namespace PrismCurveInterpolations {

// These texts are stored in written curves; renaming one makes JSON that holds the old text
// unreadable.
inline constexpr auto texts = enumTextTable<PrismCurveInterpolation>(
    "interpolation", {{PrismCurveInterpolation::piecewiseLinear, "piecewiseLinear"},
                      {PrismCurveInterpolation::monotoneCubic, "monotoneCubic"}});
inline constexpr auto allCases = texts.cases();

} // namespace PrismCurveInterpolations

void to_json(nlohmann::json& json, const PrismCurveInterpolation& value);
void from_json(const nlohmann::json& json, PrismCurveInterpolation& value);
