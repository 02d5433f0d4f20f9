#pragma once

#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// How the image watermark is composited over the picture.
enum class OverlayBlendMode { normal, multiply, screen };

namespace OverlayBlendModes {

// Declaration order, the order pickers show.
constexpr std::array<OverlayBlendMode, 3> allCases = {
    OverlayBlendMode::normal, OverlayBlendMode::multiply, OverlayBlendMode::screen};

// The case name itself: "normal", "multiply", "screen".
QString rawValue(OverlayBlendMode value);
// Only the exact stored text; anything else gives none.
std::optional<OverlayBlendMode> fromRawValue(const QString& text);

} // namespace OverlayBlendModes

void to_json(nlohmann::json& json, const OverlayBlendMode& value);
void from_json(const nlohmann::json& json, OverlayBlendMode& value);
