/*
 * Writes and reads a scale mode as JSON, both through the texts table.
 */
#include "Overlay/WatermarkScaleMode.h"

void to_json(nlohmann::json& json, const WatermarkScaleMode& value) {
    WatermarkScaleModes::texts.write(json, value);
}

void from_json(const nlohmann::json& json, WatermarkScaleMode& value) {
    value = WatermarkScaleModes::texts.read(json);
}
