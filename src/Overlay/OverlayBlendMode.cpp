/*
 * Stores a blend mode as its text, using the shared table in both directions.
 */
#include "Overlay/OverlayBlendMode.h"

void to_json(nlohmann::json& json, const OverlayBlendMode& value) {
    OverlayBlendModes::texts.write(json, value);
}

void from_json(const nlohmann::json& json, OverlayBlendMode& value) {
    value = OverlayBlendModes::texts.read(json);
}
