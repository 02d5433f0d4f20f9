/*
 * Builds the English sentence for each kind of refusal, setting text in as the reason or the
 * quoted preset name and ignoring it for the kinds that need none.
 */
#include "Overlay/OverlayPresetError.h"

QString OverlayPresetError::errorDescription() const {
    switch (kind) {
    case Kind::malformed:
        return QStringLiteral("The preset could not be read: ") + text + QLatin1Char('.');
    case Kind::builtInIsReadOnly:
        return QStringLiteral("\u201C") + text +
               QStringLiteral("\u201D is a built-in preset and cannot be changed.");
    case Kind::alreadyExists:
        return QStringLiteral("A preset called \u201C") + text +
               QStringLiteral("\u201D already exists.");
    case Kind::missingSchemaVersion:
        return QStringLiteral("The preset has no schemaVersion.");
    case Kind::nameEmpty:
        return QStringLiteral("The preset name is empty.");
    }
    // Reached only when kind holds a value outside the enumerators.
    return {};
}
