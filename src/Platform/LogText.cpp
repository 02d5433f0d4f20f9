/*
 * Escapes control characters in two passes over UTF-16 units: the first only looks for one, so
 * that text without any is returned as it came, and the second builds the escaped copy.
 */
#include "Platform/LogText.h"

namespace {

bool needsEscape(char16_t unit) {
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0x2028 || unit == 0x2029;
}

} // namespace

QString LogText::escapingControlCharacters(const QString& text) {
    bool clean = true;
    for (const QChar character : text) {
        if (needsEscape(character.unicode())) {
            clean = false;
            break;
        }
    }
    if (clean) {
        return text;
    }
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (!needsEscape(unit)) {
            escaped += character;
        } else if (unit == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (unit == u'\r') {
            escaped += QStringLiteral("\\r");
        } else if (unit == u'\t') {
            escaped += QStringLiteral("\\t");
        } else if (unit <= 0xFF) {
            // Padded to two digits, so 0x07 becomes "\x07" rather than "\x7".
            escaped += QStringLiteral("\\x") + QString::number(unit, 16).rightJustified(2, u'0');
        } else {
            // Only U+2028 and U+2029 get this far, and both already have four hex digits.
            escaped += QStringLiteral("\\u") + QString::number(unit, 16);
        }
    }
    return escaped;
}
