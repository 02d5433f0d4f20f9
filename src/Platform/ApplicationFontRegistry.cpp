#include "Platform/ApplicationFontRegistry.h"

#include "Platform/RegularFile.h"

#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>

namespace {

constexpr double keptPixelSize = 12;
// Large enough for the biggest font collections in use.
constexpr int64_t maximumFontFileBytes = int64_t{256} * 1024 * 1024;

struct Registration {
    int id = -1;
    QStringList families;
    // Invalid when the file's first face could not be loaded.
    QRawFont firstFace;
};

QHash<QString, Registration>& registrations() {
    static QHash<QString, Registration> table;
    return table;
}

QString canonicalPath(const QString& path) {
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

ApplicationFontRegistry::Outcome ApplicationFontRegistry::registerFile(const QString& path) {
    const QString canonical = canonicalPath(path);
    if (canonical.isEmpty()) {
        return Outcome::failed;
    }
    if (registrations().contains(canonical)) {
        return Outcome::alreadyRegistered;
    }
    // Qt would open a pipe or a device at the path and wait on it, on the main thread: only a
    // regular file, read without waiting, goes on. Qt is still given the path, so that
    // fontconfig knows the file each registered face comes from.
    const auto bytes = RegularFile::read(canonical, maximumFontFileBytes);
    if (!bytes) {
        return Outcome::failed;
    }
    // A refused file is not remembered: the user may put a real font in its place.
    const int id = QFontDatabase::addApplicationFont(canonical);
    if (id < 0) {
        return Outcome::failed;
    }
    registrations().insert(canonical,
                           Registration{id, QFontDatabase::applicationFontFamilies(id),
                                        QRawFont(*bytes, keptPixelSize, QFont::PreferNoHinting)});
    return Outcome::registered;
}

QStringList ApplicationFontRegistry::families(const QString& path) {
    const auto found = registrations().constFind(canonicalPath(path));
    return found == registrations().constEnd() ? QStringList{} : found->families;
}

std::optional<QRawFont> ApplicationFontRegistry::firstFace(const QString& path, double pixelSize) {
    const auto found = registrations().constFind(canonicalPath(path));
    if (found == registrations().constEnd() || !found->firstFace.isValid()) {
        return std::nullopt;
    }
    QRawFont face = found->firstFace;
    face.setPixelSize(pixelSize);
    return face;
}
