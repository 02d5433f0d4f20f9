/*
 * Writing and reading go through one shared table, so the two directions cannot disagree.
 */
#include "Waveform/PrismCurveInterpolation.h"

void to_json(nlohmann::json& json, const PrismCurveInterpolation& value) {
    PrismCurveInterpolations::texts.write(json, value);
}

void from_json(const nlohmann::json& json, PrismCurveInterpolation& value) {
    value = PrismCurveInterpolations::texts.read(json);
}
