/*
 * Builds the descriptions of three file panels, for saving, opening and finding media, as plain
 * values that differ in their texts, in what may be picked and in the suggested name; nothing is
 * shown here.
 */
#include "Model/ProjectFilePanel.h"

#include "Project/OrsanProject.h"

ProjectFilePanel ProjectFilePanel::forSaving(AppLanguage language, const QString& name) {
    const bool russian = language == AppLanguage::russian;
    // The values go in by position, and title and button text are both strings, so swapping them
    // would still compile.
    return ProjectFilePanel{
        russian ? QStringLiteral("Сохранить проект") : QStringLiteral("Save Project"),
        russian ? QStringLiteral("Сохранить") : QStringLiteral("Save"),
        Picks::projectFile,
        {OrsanProject::mimeType},
        name,
    };
}

ProjectFilePanel ProjectFilePanel::forOpening(AppLanguage language) {
    // Any language other than Russian gets the English texts.
    const bool russian = language == AppLanguage::russian;
    return ProjectFilePanel{
        russian ? QStringLiteral("Открыть проект") : QStringLiteral("Open Project"),
        russian ? QStringLiteral("Открыть") : QStringLiteral("Open"),
        Picks::projectFile,
        {OrsanProject::mimeType},
        QString(),
    };
}

ProjectFilePanel ProjectFilePanel::forMediaFolder(AppLanguage language) {
    const bool russian = language == AppLanguage::russian;
    // A folder is picked here, so the list of MIME types stays empty.
    return ProjectFilePanel{
        russian ? QStringLiteral("Указать папку с медиа") : QStringLiteral("Locate Media Folder"),
        russian ? QStringLiteral("Искать") : QStringLiteral("Search"),
        Picks::folder,
        {},
        QString(),
    };
}
