/*
 * Reads and writes the weight as text through the shared BurnInWeights::texts table.
 */
#include "Overlay/BurnInWeight.h"

void to_json(nlohmann::json& json, const BurnInWeight& weight) {
    BurnInWeights::texts.write(json, weight);
}

void from_json(const nlohmann::json& json, BurnInWeight& weight) {
    weight = BurnInWeights::texts.read(json);
}
