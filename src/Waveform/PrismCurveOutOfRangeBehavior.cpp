/*
 * Both JSON directions use the same text table, so what is written can be read back.
 */
#include "Waveform/PrismCurveOutOfRangeBehavior.h"

void to_json(nlohmann::json& json, const PrismCurveOutOfRangeBehavior& value) {
    PrismCurveOutOfRangeBehaviors::texts.write(json, value);
}

void from_json(const nlohmann::json& json, PrismCurveOutOfRangeBehavior& value) {
    value = PrismCurveOutOfRangeBehaviors::texts.read(json);
}
