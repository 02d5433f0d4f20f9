#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

// The files that count as movies. Every caller decides the same way: a file URL
// whose path extension, lower-cased, is one of allowedExtensions.
struct VideoFileSupport {
    VideoFileSupport() = delete;

    // { "mov", "mp4" }, lower case.
    static const QSet<QString>& allowedExtensions();

    static bool isMovieFile(const QUrl& url);
    // The same for an absolute local path.
    static bool isMovieFilePath(const QString& path);
};
