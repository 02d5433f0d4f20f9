#pragma once

#include <QString>
#include <optional>

// The letter of one of the two versions of a compare pair.
enum class VersionLetter { a, b };

// "A", "B", and a single blank for a version without a letter, so rows stay aligned.
inline QString versionLetterText(std::optional<VersionLetter> letter) {
    if (!letter) {
        return QStringLiteral(" ");
    }
    return *letter == VersionLetter::a ? QStringLiteral("A") : QStringLiteral("B");
}
