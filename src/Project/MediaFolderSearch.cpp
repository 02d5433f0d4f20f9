#include "Project/MediaFolderSearch.h"

#include "Platform/CanonicalText.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <unordered_map>

std::vector<QString> MediaFolderSearch::listRegularFiles(const QString& folder) {
    std::vector<QString> paths;
    const QFileInfo root(folder);
    if (!root.isDir() || !root.isReadable()) {
        return paths;
    }
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (entry.isFile()) {
            paths.push_back(entry.absoluteFilePath());
        }
    }
    return paths;
}

std::vector<MediaFolderSearch::Match>
MediaFolderSearch::matches(const std::vector<PictureVersion>& versions, const QString& folder,
                           const Lister& contentsOfFolder) {
    std::vector<Match> result;
    if (versions.empty()) {
        return result;
    }
    const std::vector<QString> listed = contentsOfFolder(folder);
    if (listed.empty()) {
        return result;
    }
    std::unordered_map<QString, QString> byName;
    byName.reserve(listed.size());
    // Names are indexed composed, so that a file whose name was written with combining marks
    // (as copies from some systems are) is found under the name the project shows, and the
    // other way round.
    for (const QString& url : listed) {
        // try_emplace keeps the first entry listed under a name.
        byName.try_emplace(CanonicalText::composed(QFileInfo(url).fileName()), url);
    }
    for (const PictureVersion& version : versions) {
        const auto found = byName.find(CanonicalText::composed(version.displayName));
        if (found != byName.end()) {
            result.push_back({version, found->second});
        }
    }
    return result;
}
