/*
 * Maps the overlay font weights to Qt's weights and to their JSON texts.
 */
#include "Overlay/OverlayFontWeight.h"

namespace OverlayFontWeights {

// Qt names two of them differently: regular becomes Normal and semibold becomes DemiBold.
QFont::Weight fontWeight(OverlayFontWeight weight) {
    switch (weight) {
    case OverlayFontWeight::regular:
        return QFont::Normal;
    case OverlayFontWeight::semibold:
        return QFont::DemiBold;
    case OverlayFontWeight::bold:
        return QFont::Bold;
    case OverlayFontWeight::black:
        return QFont::Black;
    }
    // Reached only by a value outside the four cases, such as one made by a cast.
    return QFont::Normal;
}

} // namespace OverlayFontWeights

void to_json(nlohmann::json& json, const OverlayFontWeight& weight) {
    OverlayFontWeights::texts.write(json, weight);
}

void from_json(const nlohmann::json& json, OverlayFontWeight& weight) {
    weight = OverlayFontWeights::texts.read(json);
}
