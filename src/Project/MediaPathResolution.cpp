#include "Project/MediaPathResolution.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>

namespace {

// Cleaned and absolute, with symbolic links resolved when the path exists.
QString standardized(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

// "/" followed by the path's names: "/Users/ann/Film" gives /, Users, ann, Film.
QStringList components(const QString& absolutePath) {
    QStringList parts;
    if (absolutePath.startsWith(QLatin1Char('/'))) {
        parts.append(QStringLiteral("/"));
    }
    parts.append(absolutePath.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    return parts;
}

} // namespace

std::optional<QString> MediaPathResolution::relativePath(const QString& projectFile,
                                                         const QString& movie) {
    const QStringList base = components(standardized(QFileInfo(projectFile).absolutePath()));
    const QStringList target = components(standardized(movie));
    if (base.isEmpty() || target.isEmpty() || base.first() != target.first()) {
        return std::nullopt;
    }
    qsizetype shared = 0;
    const qsizetype limit = std::min(base.size(), target.size());
    while (shared < limit && base[shared] == target[shared]) {
        ++shared;
    }
    if (shared < 2) {
        return std::nullopt;
    }
    QStringList result;
    for (qsizetype i = shared; i < base.size(); ++i) {
        result.append(QStringLiteral(".."));
    }
    for (qsizetype i = shared; i < target.size(); ++i) {
        result.append(target[i]);
    }
    if (result.isEmpty()) {
        return std::nullopt;
    }
    return result.join(QLatin1Char('/'));
}

std::optional<QString> MediaPathResolution::resolveRelativePath(const QString& projectFile,
                                                                const QString& relativePath) {
    if (relativePath.isEmpty()) {
        return std::nullopt;
    }
    // The writer counts the steps up from the project's folder with its links resolved, as the
    // system reads "..": a project opened through a link to its folder finds its movies from
    // the folder the link leads to. The folder as named comes second, for a folder that became
    // a link after the project was saved.
    const QString folder = QFileInfo(projectFile).absolutePath();
    QStringList folders;
    if (const QString canonical = QFileInfo(folder).canonicalFilePath(); !canonical.isEmpty()) {
        folders << canonical;
    }
    if (!folders.contains(folder)) {
        folders << folder;
    }
    for (const QString& base : folders) {
        // Joined by hand: QDir::filePath takes a name beginning with ":" for a resource path
        // of the program and returns it alone, which the system then reads from the working
        // folder.
        const QString path = QDir::cleanPath(relativePath.startsWith(QLatin1Char('/'))
                                                 ? relativePath
                                                 : base + QLatin1Char('/') + relativePath);
        if (isRegularFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

bool MediaPathResolution::isRegularFile(const QString& path) {
    // The system reads a path up to its first NUL: the file there is not the one named.
    struct stat info {};
    return !path.isEmpty() && !path.contains(QChar(0)) &&
           ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

MediaPathResolution::Outcome MediaPathResolution::locate(const PictureVersion& version,
                                                         const std::optional<QString>& projectFile,
                                                         const FileBookmark::Calls& calls) {
    if (projectFile && version.relativePath) {
        if (auto found = resolveRelativePath(*projectFile, *version.relativePath)) {
            return Outcome::relativeToProject(*std::move(found));
        }
    }
    const auto resolved = SecurityScopedVideoStore::resolve(
        {version.bookmark, version.bookmarkUsesSecurityScope}, calls);
    if (!resolved || !isRegularFile(resolved->url)) {
        return Outcome::notFound();
    }
    return Outcome::bookmark(resolved->url, resolved->refreshedBookmark);
}
