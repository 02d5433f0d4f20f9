#include "Platform/SetAsideFile.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool nameIsTaken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// rename(2) that never replaces a file that appeared meanwhile; on a file system that cannot
// promise that, the check just made has to do.
bool renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    return errno == EINVAL && ::rename(source.constData(), target.constData()) == 0;
}

} // namespace

std::optional<QString> SetAsideFile::moveAside(const QString& path) {
    const QString first = path + QStringLiteral(".unreadable");
    for (int number = 1;; ++number) {
        const QString candidate =
            number == 1 ? first : first + QLatin1Char('-') + QString::number(number);
        if (nameIsTaken(candidate)) {
            continue;
        }
        if (renameWithoutReplacing(path, candidate)) {
            return candidate;
        }
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
}
