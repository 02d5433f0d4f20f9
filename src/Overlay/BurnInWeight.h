#pragma once

#include <QString>
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// The stroke weight of the burn-in glyph style.
enum class BurnInWeight { ultraLight, light, regular, medium, bold };

namespace BurnInWeights {

constexpr std::array<BurnInWeight, 5> allCases = {BurnInWeight::ultraLight, BurnInWeight::light,
                                                  BurnInWeight::regular, BurnInWeight::medium,
                                                  BurnInWeight::bold};

QString rawValue(BurnInWeight weight);
std::optional<BurnInWeight> fromRawValue(const QString& text);

} // namespace BurnInWeights

void to_json(nlohmann::json& json, const BurnInWeight& weight);
void from_json(const nlohmann::json& json, BurnInWeight& weight);
