#include "Playback/VideoFileSupport.h"

#include <QFileInfo>

const QSet<QString>& VideoFileSupport::allowedExtensions() {
    static const QSet<QString> extensions{QStringLiteral("mov"), QStringLiteral("mp4")};
    return extensions;
}

bool VideoFileSupport::isMovieFile(const QUrl& url) {
    return url.isLocalFile() && isMovieFilePath(url.toLocalFile());
}

bool VideoFileSupport::isMovieFilePath(const QString& path) {
    // The last suffix only: "cut.v2.MOV" is a movie, "clip.mov.part" is not.
    return allowedExtensions().contains(QFileInfo(path).suffix().toLower());
}
