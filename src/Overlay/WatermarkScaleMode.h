#pragma once

#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// How the image watermark is sized: by its percentage, or to fit or fill the picture (centred,
// ignoring the anchor).
enum class WatermarkScaleMode { manual, fit, fill };

namespace WatermarkScaleModes {

// Declaration order, the order pickers show.
constexpr std::array<WatermarkScaleMode, 3> allCases = {
    WatermarkScaleMode::manual, WatermarkScaleMode::fit, WatermarkScaleMode::fill};

// The case name itself: "manual", "fit", "fill".
QString rawValue(WatermarkScaleMode value);
// Only the exact stored text; anything else gives none.
std::optional<WatermarkScaleMode> fromRawValue(const QString& text);

} // namespace WatermarkScaleModes

void to_json(nlohmann::json& json, const WatermarkScaleMode& value);
void from_json(const nlohmann::json& json, WatermarkScaleMode& value);
