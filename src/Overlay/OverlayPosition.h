#pragma once

#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The seven anchors of an overlay in the picture area, stored as "TL" … "C".
enum class OverlayPosition {
    topLeft,
    topCenter,
    topRight,
    bottomLeft,
    bottomCenter,
    bottomRight,
    center
};

namespace OverlayPositions {

enum class Horizontal { leading, middle, trailing };
enum class Vertical { top, bottom, centre };

// Declaration order.
constexpr std::array<OverlayPosition, 7> allCases = {
    OverlayPosition::topLeft,    OverlayPosition::topCenter,    OverlayPosition::topRight,
    OverlayPosition::bottomLeft, OverlayPosition::bottomCenter, OverlayPosition::bottomRight,
    OverlayPosition::center};

QString rawValue(OverlayPosition position);
// Exactly one of the seven texts; anything else (lower case, empty) gives none.
std::optional<OverlayPosition> fromRawValue(const QString& text);
Horizontal horizontal(OverlayPosition position);
Vertical vertical(OverlayPosition position);

} // namespace OverlayPositions

void to_json(nlohmann::json& json, const OverlayPosition& position);
void from_json(const nlohmann::json& json, OverlayPosition& position);
