#include "Platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_size(other.m_size) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
    }
}

std::expected<RegularFile, RegularFile::Error> RegularFile::open(const QString& path) {
    if (path.isEmpty()) {
        return std::unexpected(Error::notRegularFile);
    }
    // Non-blocking: opening a pipe for reading otherwise waits for a writer, and a device may
    // wait for anything at all. A regular file reads the same either way.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return std::unexpected(errno == ENOENT || errno == ENOTDIR || errno == ENXIO
                                   ? Error::notRegularFile
                                   : Error::readFailed);
    }
    RegularFile file(descriptor, 0);
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        return std::unexpected(Error::readFailed);
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected(Error::notRegularFile);
    }
    file.m_size = static_cast<int64_t>(info.st_size);
    return file;
}

std::expected<QByteArray, RegularFile::Error> RegularFile::read(const QString& path,
                                                                int64_t maximumBytes) {
    auto file = open(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    return file->readAll(maximumBytes);
}

std::expected<QByteArray, RegularFile::Error> RegularFile::readAll(int64_t maximumBytes) {
    if (m_size > maximumBytes) {
        return std::unexpected(Error::tooLarge);
    }
    QByteArray bytes(static_cast<qsizetype>(m_size), Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // The file may have grown since it was opened: take the rest, still within the bound.
            std::array<char, 65536> more{};
            const ssize_t extra = ::read(m_descriptor, more.data(), more.size());
            if (extra < 0 && errno == EINTR) {
                continue;
            }
            if (extra < 0) {
                return std::unexpected(Error::readFailed);
            }
            if (extra == 0) {
                break;
            }
            if (filled + extra > maximumBytes) {
                return std::unexpected(Error::tooLarge);
            }
            bytes.append(more.data(), extra);
            filled += extra;
            continue;
        }
        const ssize_t count =
            ::read(m_descriptor, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::unexpected(Error::readFailed);
        }
        if (count == 0) {
            break;
        }
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

QString RegularFile::description(Error error, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    switch (error) {
    case Error::notRegularFile:
        return QStringLiteral("\u201C%1\u201D is not a regular file.").arg(name);
    case Error::tooLarge:
        return QStringLiteral("\u201C%1\u201D is too large.").arg(name);
    case Error::readFailed:
        break;
    }
    return QStringLiteral("\u201C%1\u201D could not be read.").arg(name);
}
