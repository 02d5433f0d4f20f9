/*
 * Turns an import scheme into its raw text and back; reading compares against what writing gives,
 * so a text changed in the switch changes for both.
 */
#include "Import/ImportSchemeKind.h"

namespace ImportSchemeKinds {

QString rawValue(ImportSchemeKind kind) {
    switch (kind) {
    case ImportSchemeKind::hourGrid:
        return QStringLiteral("hourGrid");
    case ImportSchemeKind::fromCurrentTC:
        return QStringLiteral("fromCurrentTC");
    case ImportSchemeKind::backToBack:
        return QStringLiteral("backToBack");
    case ImportSchemeKind::manual:
        return QStringLiteral("manual");
    }
    // Reached only by a value that is none of the four enumerators, such as a cast integer, and
    // gives a null string.
    return {};
}

std::optional<ImportSchemeKind> fromRawValue(const QString& text) {
    for (const ImportSchemeKind kind : allCases) {
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace ImportSchemeKinds
