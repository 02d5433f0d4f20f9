#pragma once

#include "Platform/AppLanguage.h"

#include <QString>
#include <QStringList>

// The panels of project files and of the folder searched for missing media: their texts and
// what they let the user pick.
struct ProjectFilePanel {
    enum class Picks { projectFile, folder };

    QString title;
    // The confirm button.
    QString prompt;
    Picks picks = Picks::projectFile;
    // Only project files (".orsan") can be picked or saved.
    QStringList mimeTypes;
    // What the save panel's name field starts with; empty for the open panels.
    QString nameFieldValue;

    static ProjectFilePanel forSaving(AppLanguage language, const QString& name);
    static ProjectFilePanel forOpening(AppLanguage language);
    static ProjectFilePanel forMediaFolder(AppLanguage language);

    bool operator==(const ProjectFilePanel&) const = default;
};
