/*
 * Turns a style into its word and back; the way back compares against rawValue, so both directions
 * use the same spelling.
 */
#include "Playback/PictureOffAnimationStyle.h"

namespace PictureOffAnimationStyles {

QString rawValue(PictureOffAnimationStyle style) {
    switch (style) {
    case PictureOffAnimationStyle::crt:
        return QStringLiteral("crt");
    case PictureOffAnimationStyle::instant:
        return QStringLiteral("instant");
    }
    // Reached only by a value that is none of the enumerators; gives a null string.
    return {};
}

std::optional<PictureOffAnimationStyle> fromRawValue(const QString& text) {
    for (const PictureOffAnimationStyle style : allCases) {
        if (rawValue(style) == text) {
            return style;
        }
    }
    return std::nullopt;
}

} // namespace PictureOffAnimationStyles
