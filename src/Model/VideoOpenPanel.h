#pragma once

#include "Platform/AppLanguage.h"

#include <QString>
#include <QStringList>

// How the panel that chooses movie files looks and what it lets the user pick: regular files
// of the movie types only, never folders; links are followed to their targets.
struct VideoOpenPanel {
    QString title;
    // The confirm button.
    QString prompt;
    // QuickTime first, then MPEG-4.
    QStringList mimeTypes;
    bool allowsMultipleSelection = false;

    static VideoOpenPanel make(AppLanguage language, bool allowsMultipleSelection);

    bool operator==(const VideoOpenPanel&) const = default;
};
