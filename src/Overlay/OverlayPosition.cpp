/*
 * Splits an overlay anchor into its horizontal and vertical parts and converts it to and from its
 * short text. The texts come from one table, which serves both the JSON and the picker labels.
 */
#include "Overlay/OverlayPosition.h"

namespace OverlayPositions {

// Follows allCases, so the label at index i belongs to allCases[i]; for example, index 3 is "BL",
// bottomLeft.
QStringList allTexts() {
    QStringList labels;
    for (const OverlayPosition position : allCases) {
        labels << texts.text(position);
    }
    return labels;
}

// Together with vertical() this gives an anchor's two axes: bottomCenter is middle and bottom,
// topRight is trailing and top.
Horizontal horizontal(OverlayPosition position) {
    switch (position) {
    case OverlayPosition::topLeft:
    case OverlayPosition::bottomLeft:
        return Horizontal::leading;
    case OverlayPosition::topRight:
    case OverlayPosition::bottomRight:
        return Horizontal::trailing;
    case OverlayPosition::topCenter:
    case OverlayPosition::bottomCenter:
    case OverlayPosition::center:
        return Horizontal::middle;
    }
    return Horizontal::middle;
}

Vertical vertical(OverlayPosition position) {
    switch (position) {
    case OverlayPosition::topLeft:
    case OverlayPosition::topCenter:
    case OverlayPosition::topRight:
        return Vertical::top;
    case OverlayPosition::bottomLeft:
    case OverlayPosition::bottomCenter:
    case OverlayPosition::bottomRight:
        return Vertical::bottom;
    case OverlayPosition::center:
        return Vertical::centre;
    }
    // Only a value outside the enumeration gets here; it is treated like center, as in
    // horizontal().
    return Vertical::centre;
}

} // namespace OverlayPositions

void to_json(nlohmann::json& json, const OverlayPosition& position) {
    OverlayPositions::texts.write(json, position);
}

void from_json(const nlohmann::json& json, OverlayPosition& position) {
    position = OverlayPositions::texts.read(json);
}
