#pragma once

#include "Platform/EnumTextTable.h"

#include <QStringList>

#include <nlohmann/json_fwd.hpp>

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

// In declaration order. Reading takes exactly one of the seven texts; lower case or an
// empty text is none.
inline constexpr auto texts =
    enumTextTable<OverlayPosition>("overlay position", {{OverlayPosition::topLeft, "TL"},
                                                        {OverlayPosition::topCenter, "TC"},
                                                        {OverlayPosition::topRight, "TR"},
                                                        {OverlayPosition::bottomLeft, "BL"},
                                                        {OverlayPosition::bottomCenter, "BC"},
                                                        {OverlayPosition::bottomRight, "BR"},
                                                        {OverlayPosition::center, "C"}});
inline constexpr auto allCases = texts.cases();

Horizontal horizontal(OverlayPosition position);
Vertical vertical(OverlayPosition position);

// The seven texts in declaration order, as the position pickers label their segments.
QStringList allTexts();

} // namespace OverlayPositions

void to_json(nlohmann::json& json, const OverlayPosition& position);
void from_json(const nlohmann::json& json, OverlayPosition& position);
