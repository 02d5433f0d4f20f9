#include "Platform/AtomicFile.h"

#include "Platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::unexpected<QString> systemError(const char* step, int error) {
    return std::unexpected(
        QStringLiteral("%1: %2").arg(QString::fromLatin1(step), SystemErrorText::localized(error)));
}

} // namespace

std::expected<void, QString> AtomicFile::write(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        return std::unexpected(QStringLiteral("cannot create folder ") + folder);
    }
    QByteArray temporaryName =
        QFile::encodeName(folder + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int fd = mkostemp(temporaryName.data(), O_CLOEXEC);
    if (fd < 0) {
        return systemError("creating the temporary file", errno);
    }
    auto fail = [&](const char* step, int error) {
        unlink(temporaryName.constData());
        return systemError(step, error);
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            close(fd);
            return fail("writing", error);
        }
        written += n;
    }
    if (fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        return fail("flushing", error);
    }
    if (close(fd) != 0) {
        return fail("closing", errno);
    }
    if (rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        return fail("renaming", errno);
    }
    const int folderFd =
        open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return {};
}
