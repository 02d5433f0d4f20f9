/*
 * Turns a catalogue error into one English line: errors about a section file show its name without
 * the folder, and a failed listing passes on the system's text.
 */
#include "Help/HelpCatalogError.h"

#include <QFileInfo>

QString HelpCatalogError::description() const {
    switch (kind) {
    case Kind::missingLanguage:
        return QStringLiteral("no help directory for language '%1'").arg(subject);
    case Kind::unreadable:
        return QStringLiteral("could not read ") + QFileInfo(subject).fileName();
    case Kind::missingTitle:
        return QFileInfo(subject).fileName() +
               QStringLiteral(" has no `# ` title on its first line");
    case Kind::listingFailed:
        return detail;
    }
    return detail;
}
