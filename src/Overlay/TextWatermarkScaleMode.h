#pragma once

#include "Platform/EnumTextTable.h"

#include <nlohmann/json_fwd.hpp>

// How the text watermark is sized: by its percentage, or to fit the picture.
enum class TextWatermarkScaleMode { manual, fit };

namespace TextWatermarkScaleModes {

// The case names themselves, in declaration order: the order pickers show.
inline constexpr auto texts = enumTextTable<TextWatermarkScaleMode>(
    "text scale mode",
    {{TextWatermarkScaleMode::manual, "manual"}, {TextWatermarkScaleMode::fit, "fit"}});
inline constexpr auto allCases = texts.cases();

} // namespace TextWatermarkScaleModes

void to_json(nlohmann::json& json, const TextWatermarkScaleMode& value);
void from_json(const nlohmann::json& json, TextWatermarkScaleMode& value);
