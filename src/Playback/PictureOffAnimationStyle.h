#pragma once

#include <QString>
#include <array>
#include <optional>

// How the picture goes when the user switches it off: collapsing like a cathode-ray tube,
// or at once. Stored in user defaults under "PictureOffAnimation" as "crt" or "instant".
enum class PictureOffAnimationStyle { crt, instant };

namespace PictureOffAnimationStyles {

constexpr std::array<PictureOffAnimationStyle, 2> allCases = {PictureOffAnimationStyle::crt,
                                                              PictureOffAnimationStyle::instant};

QString rawValue(PictureOffAnimationStyle style);
// Exactly "crt" or "instant"; anything else gives none.
std::optional<PictureOffAnimationStyle> fromRawValue(const QString& text);

} // namespace PictureOffAnimationStyles
