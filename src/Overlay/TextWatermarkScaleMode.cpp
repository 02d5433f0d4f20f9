/*
 * Reads and writes the scale mode through one name table, so both directions agree.
 */
#include "Overlay/TextWatermarkScaleMode.h"

void to_json(nlohmann::json& json, const TextWatermarkScaleMode& value) {
    TextWatermarkScaleModes::texts.write(json, value);
}

void from_json(const nlohmann::json& json, TextWatermarkScaleMode& value) {
    value = TextWatermarkScaleModes::texts.read(json);
}
