#pragma once

#include "Platform/EnumTextTable.h"

#include <nlohmann/json_fwd.hpp>

// How the image watermark is sized: by its percentage, or to fit or fill the picture (centred,
// ignoring the anchor).
enum class WatermarkScaleMode { manual, fit, fill };

namespace WatermarkScaleModes {

// The case names themselves, in declaration order: the order pickers show.
inline constexpr auto texts =
    enumTextTable<WatermarkScaleMode>("image scale mode", {{WatermarkScaleMode::manual, "manual"},
                                                           {WatermarkScaleMode::fit, "fit"},
                                                           {WatermarkScaleMode::fill, "fill"}});
inline constexpr auto allCases = texts.cases();

} // namespace WatermarkScaleModes

void to_json(nlohmann::json& json, const WatermarkScaleMode& value);
void from_json(const nlohmann::json& json, WatermarkScaleMode& value);
