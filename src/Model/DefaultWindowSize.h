#pragma once

#include "Platform/EnumTextTable.h"

// How the main window is sized for a movie: at the picture's pixel size, half or a quarter
// of it, at the size the user left it, or full screen. Stored under "DefaultWindowSize" as
// the case name.
enum class DefaultWindowSize { actual, half, quarter, rememberLast, fullScreen };

namespace DefaultWindowSizes {

// Reading takes exactly one of the five case names; anything else gives none.
inline constexpr auto texts = enumTextTable<DefaultWindowSize>(
    "default window size", {{DefaultWindowSize::actual, "actual"},
                            {DefaultWindowSize::half, "half"},
                            {DefaultWindowSize::quarter, "quarter"},
                            {DefaultWindowSize::rememberLast, "rememberLast"},
                            {DefaultWindowSize::fullScreen, "fullScreen"}});
inline constexpr auto allCases = texts.cases();

// What applies where user defaults hold no value or an unknown text.
constexpr DefaultWindowSize fallback = DefaultWindowSize::rememberLast;

} // namespace DefaultWindowSizes
