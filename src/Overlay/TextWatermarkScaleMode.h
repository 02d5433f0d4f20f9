#pragma once

#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// How the text watermark is sized: by its percentage, or to fit the picture.
enum class TextWatermarkScaleMode { manual, fit };

namespace TextWatermarkScaleModes {

// Declaration order, the order pickers show.
constexpr std::array<TextWatermarkScaleMode, 2> allCases = {TextWatermarkScaleMode::manual,
                                                            TextWatermarkScaleMode::fit};

// The case name itself: "manual", "fit".
QString rawValue(TextWatermarkScaleMode value);
// Only the exact stored text; anything else gives none.
std::optional<TextWatermarkScaleMode> fromRawValue(const QString& text);

} // namespace TextWatermarkScaleModes

void to_json(nlohmann::json& json, const TextWatermarkScaleMode& value);
void from_json(const nlohmann::json& json, TextWatermarkScaleMode& value);
