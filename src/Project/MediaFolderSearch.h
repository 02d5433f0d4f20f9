#pragma once

#include "Timeline/PictureVersion.h"

#include <QString>
#include <functional>
#include <vector>

// Finds the files of missing picture versions by name below a folder the user points at.
struct MediaFolderSearch {
    struct Match {
        PictureVersion version;
        QString url;
        bool operator==(const Match&) const = default;
    };

    // Gives the absolute paths of the entries below a folder, in listing order; an empty list
    // when the folder cannot be listed.
    using Lister = std::function<std::vector<QString>(const QString& folder)>;

    // Every regular file below the folder, recursively, in the file system's order. Folders,
    // devices and pipes are left out: a folder named like a movie must not hide the movie.
    static std::vector<QString> listRegularFiles(const QString& folder);

    // For each version, in the given order, whose displayName is the name of a listed entry
    // (the same text, letter case included; a precomposed letter equals its decomposed
    // spelling): the version with the first entry of that name in listing order. Versions
    // without a match are left out.
    static std::vector<Match> matches(const std::vector<PictureVersion>& versions,
                                      const QString& folder,
                                      const Lister& contentsOfFolder = &listRegularFiles);
};
