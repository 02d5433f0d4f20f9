#pragma once

#include <QString>
#include <array>
#include <optional>

// How the import planner gives new slots their start timecodes: on an hour grid, on the
// same grid from the DAW's current timecode, back to back by the files' lengths, or not at
// all (the user types each start). The raw values are the case names.
enum class ImportSchemeKind { hourGrid, fromCurrentTC, backToBack, manual };

namespace ImportSchemeKinds {

// The order of the planner's scheme menu.
constexpr std::array<ImportSchemeKind, 4> allCases = {
    ImportSchemeKind::hourGrid, ImportSchemeKind::fromCurrentTC, ImportSchemeKind::backToBack,
    ImportSchemeKind::manual};

QString rawValue(ImportSchemeKind kind);
// Exactly one of the four raw values; any other text (another letter case, a display
// name, the empty text) gives none.
std::optional<ImportSchemeKind> fromRawValue(const QString& text);

} // namespace ImportSchemeKinds
