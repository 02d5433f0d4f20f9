/*
 * Renames through renameat2 in one step that refuses a taken name, falling back to a check and a
 * plain rename on EINVAL alone.
 */
#include "Platform/NoReplaceRename.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

bool NoReplaceRename::rename(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EINVAL) {
        return false;
    }
    struct stat info {};
    // lstat, not stat: a dangling symlink also counts as taken.
    if (::lstat(target.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}
