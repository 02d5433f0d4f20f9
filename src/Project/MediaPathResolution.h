#pragma once

#include "Media/SecurityScopedVideoStore.h"
#include "Timeline/PictureVersion.h"

#include <QString>
#include <optional>

// How a project finds a version's movie again after it moved between folders or machines:
// by the path relative to the project file's folder that the writer stores, or by the
// version's bookmark.
struct MediaPathResolution {
    // How a version's file was found.
    struct Outcome {
        enum class Kind { relativeToProject, bookmark, notFound };
        Kind kind = Kind::notFound;
        // The file found; empty for notFound.
        QString url;
        // With bookmark: present when the bookmark was stale and a fresh one was made.
        std::optional<SecurityScopedVideoStore::Bookmark> refreshed;

        static Outcome relativeToProject(QString url) {
            return {Kind::relativeToProject, std::move(url), std::nullopt};
        }
        static Outcome bookmark(QString url,
                                std::optional<SecurityScopedVideoStore::Bookmark> refreshed) {
            return {Kind::bookmark, std::move(url), std::move(refreshed)};
        }
        static Outcome notFound() { return {}; }
        bool operator==(const Outcome&) const = default;
    };

    // The movie's path relative to the project file's folder, with ".." for each step up;
    // none when the two share fewer than two leading components (the root and one folder),
    // so that a movie on another top-level folder keeps no relative path. Both paths are
    // cleaned and their symbolic links resolved first.
    static std::optional<QString> relativePath(const QString& projectFile, const QString& movie);

    // A stored relative path read back against the project file's folder, first with its
    // links resolved (where relativePath counts from), then as named: the absolute, cleaned
    // path when a regular file is there (a path from a file never leads to a device, a pipe
    // or a folder), else none.
    static std::optional<QString> resolveRelativePath(const QString& projectFile,
                                                      const QString& relativePath);

    // Where a version's movie is: its relative path against the open project file (when there
    // is one and the version has one), else its bookmark, refreshed when stale. Either way
    // only a regular file counts as found.
    static Outcome locate(const PictureVersion& version, const std::optional<QString>& projectFile,
                          const FileBookmark::Calls& calls = FileBookmark::system());

    // stat(2) follows links: a link to a regular file counts. A path holding a NUL names no
    // file.
    static bool isRegularFile(const QString& path);
};
