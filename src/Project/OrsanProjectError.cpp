/*
 * Puts a failed read into words in two ways: message gives the user a sentence in the chosen
 * language, caseText gives one fixed form whatever the language. Both switch over kind, and reason
 * is read only for malformed, the one case whose factory fills it.
 */
#include "Project/OrsanProjectError.h"

QString OrsanProjectError::message(AppLanguage language) const {
    const bool russian = language == AppLanguage::russian;
    switch (kind) {
    case Kind::malformed:
        // The full stop is added here, so the reason "no session" ends the sentence as "could not
        // be read: no session."
        return (russian ? QStringLiteral("Файл проекта не читается: ")
                        : QStringLiteral("The project file could not be read: ")) +
               reason + QLatin1Char('.');
    case Kind::createdByNewerVersion:
        // The number means nothing to the user: only a newer program can open the file.
        return russian ? QStringLiteral("Проект создан более новой версией Orsan")
                       : QStringLiteral("Project was created by a newer version of Orsan");
    case Kind::notJSON:
        return russian ? QStringLiteral("Это не файл проекта Orsan.")
                       : QStringLiteral("This is not a Orsan project file.");
    case Kind::missingFormatVersion:
        return russian ? QStringLiteral("В файле проекта нет formatVersion.")
                       : QStringLiteral("The project file has no formatVersion.");
    }
    // Reached only with a kind outside the enumeration, since the four cases above all return.
    return QString();
}

QString OrsanProjectError::caseText() const {
    switch (kind) {
    case Kind::malformed:
        return QStringLiteral("malformed(reason: \"") + reason + QStringLiteral("\")");
    case Kind::createdByNewerVersion:
        return QStringLiteral("createdByNewerVersion(formatVersion: ") +
               QString::number(formatVersion) + QLatin1Char(')');
    case Kind::notJSON:
        return QStringLiteral("notJSON");
    case Kind::missingFormatVersion:
        return QStringLiteral("missingFormatVersion");
    }
    // Such a kind reads as notJSON here, the field's default, where message gives an empty string.
    return QStringLiteral("notJSON");
}
