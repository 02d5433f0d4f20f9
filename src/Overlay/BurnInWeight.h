/*
 * Defines the stroke weights and pairs each with its stored text, in one table that also supplies
 * the list of cases.
 */
#pragma once

#include "Platform/EnumTextTable.h"

#include <nlohmann/json_fwd.hpp>

// The stroke weight of the burn-in glyph style.
enum class BurnInWeight { ultraLight, light, regular, medium, bold };

namespace BurnInWeights {

// The case names themselves, lightest first.
inline constexpr auto texts =
    enumTextTable<BurnInWeight>("burn-in weight", {{BurnInWeight::ultraLight, "ultraLight"},
                                                   {BurnInWeight::light, "light"},
                                                   {BurnInWeight::regular, "regular"},
                                                   {BurnInWeight::medium, "medium"},
                                                   {BurnInWeight::bold, "bold"}});
inline constexpr auto allCases = texts.cases();

} // namespace BurnInWeights

// Writes the text from the table, not the enum's number, so changing a text there changes the
// stored form too.
void to_json(nlohmann::json& json, const BurnInWeight& weight);
void from_json(const nlohmann::json& json, BurnInWeight& weight);
