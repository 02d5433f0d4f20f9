#pragma once

#include "Platform/EnumTextTable.h"

// How the import planner gives new slots their start timecodes: on an hour grid, on the
// same grid from the DAW's current timecode, back to back by the files' lengths, or not at
// all (the user types each start). The raw values are the case names.
enum class ImportSchemeKind { hourGrid, fromCurrentTC, backToBack, manual };

namespace ImportSchemeKinds {

// In the order of the planner's scheme menu. Reading takes exactly one of the four raw
// values; any other text (another letter case, a display name, the empty text) gives none.
inline constexpr auto texts = enumTextTable<ImportSchemeKind>(
    "import scheme", {{ImportSchemeKind::hourGrid, "hourGrid"},
                      {ImportSchemeKind::fromCurrentTC, "fromCurrentTC"},
                      {ImportSchemeKind::backToBack, "backToBack"},
                      {ImportSchemeKind::manual, "manual"}});
inline constexpr auto allCases = texts.cases();

} // namespace ImportSchemeKinds
