#pragma once

#include "Platform/EnumTextTable.h"

// How the picture goes when the user switches it off: collapsing like a cathode-ray tube,
// or at once. Stored in user defaults under "PictureOffAnimation" as "crt" or "instant".
enum class PictureOffAnimationStyle { crt, instant };

namespace PictureOffAnimationStyles {

// Reading takes exactly "crt" or "instant"; anything else gives none.
inline constexpr auto texts = enumTextTable<PictureOffAnimationStyle>(
    "picture off animation",
    {{PictureOffAnimationStyle::crt, "crt"}, {PictureOffAnimationStyle::instant, "instant"}});
inline constexpr auto allCases = texts.cases();

} // namespace PictureOffAnimationStyles
