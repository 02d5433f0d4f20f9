/*
 * Tries numbered names in turn until a rename that never replaces a file succeeds or fails for
 * another reason.
 */
#include "Platform/SetAsideFile.h"

#include "Platform/NoReplaceRename.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// lstat does not follow links, so even a dangling link counts as taken.
bool nameIsTaken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

std::optional<QString> SetAsideFile::moveAside(const QString& path, const QString& reason) {
    const QString first = path + QLatin1Char('.') + reason;
    for (int number = 1;; ++number) {
        const QString candidate =
            number == 1 ? first : first + QLatin1Char('-') + QString::number(number);
        if (nameIsTaken(candidate)) {
            continue;
        }
        if (NoReplaceRename::rename(path, candidate)) {
            return candidate;
        }
        // EEXIST means the name was taken after the check above; the next number is tried.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
}
