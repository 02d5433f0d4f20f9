/*
 * Compares texts through Unicode form C, with UTF-8 input taking the costly way through QString
 * only when plain byte tests cannot settle the answer.
 */
#include "Platform/CanonicalText.h"

#include <QByteArray>
#include <algorithm>

namespace CanonicalText {

bool isAscii(std::string_view text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass as ASCII without the
    // cast.
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

QString composed(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

std::string composed(std::string_view text) {
    if (isAscii(text)) {
        return std::string(text);
    }
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString decoded = QString::fromUtf8(bytes);
    // Bytes that do not survive decoding are not UTF-8: they are compared as they are.
    if (decoded.toUtf8() != bytes) {
        return std::string(text);
    }
    return composed(decoded).toStdString();
}

bool equal(const QString& a, const QString& b) {
    return a == b || composed(a) == composed(b);
}

bool equal(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    // Differing ASCII texts stay different when composed; one non-ASCII side is enough to need the
    // full comparison.
    if (isAscii(a) && isAscii(b)) {
        return false;
    }
    return composed(a) == composed(b);
}

} // namespace CanonicalText
