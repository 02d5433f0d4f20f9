#pragma once

#include "Platform/EnumTextTable.h"

#include <nlohmann/json_fwd.hpp>

// How the image watermark is composited over the picture.
enum class OverlayBlendMode { normal, multiply, screen };

namespace OverlayBlendModes {

// The case names themselves, in declaration order: the order pickers show.
inline constexpr auto texts =
    enumTextTable<OverlayBlendMode>("blend mode", {{OverlayBlendMode::normal, "normal"},
                                                   {OverlayBlendMode::multiply, "multiply"},
                                                   {OverlayBlendMode::screen, "screen"}});
inline constexpr auto allCases = texts.cases();

} // namespace OverlayBlendModes

void to_json(nlohmann::json& json, const OverlayBlendMode& value);
void from_json(const nlohmann::json& json, OverlayBlendMode& value);
