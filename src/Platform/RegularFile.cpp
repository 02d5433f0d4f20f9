/*
 * Opens a path without blocking, proves by the open descriptor that it is a regular file, and
 * reads its content up to a bound. read chains open and readAll; each failure travels as an Error,
 * which description turns into a sentence with the file's name. The object owns its descriptor,
 * and -1 marks one that owns nothing. readAll continues from the descriptor's current position, so
 * a second call does not start over.
 */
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
        // The source is left with -1, so its destructor does not close the descriptor that now
        // belongs here.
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
        return std::unexpected(Error::missing);
    }
    // Non-blocking: opening a pipe for reading otherwise waits for a writer, and a device may
    // wait for anything at all. A regular file reads the same either way.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return std::unexpected(Error::missing);
        case ENXIO:
            // A socket, or a device with nothing behind it.
            return std::unexpected(Error::notRegularFile);
        case EACCES:
        case EPERM:
            return std::unexpected(Error::permissionDenied);
        default:
            return std::unexpected(Error::readFailed);
        }
    }
    // The descriptor gets its owner before anything else can fail, so the error returns below
    // close it. The size stays 0 until fstat has told it.
    RegularFile file(descriptor, 0);
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        return std::unexpected(Error::readFailed);
    }
    // The check is made on the open descriptor rather than on the path, so a file swapped in at
    // the path afterwards cannot change what was checked.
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
    // A file already known to be too large is refused before any memory is taken for it.
    if (m_size > maximumBytes) {
        return std::unexpected(Error::tooLarge);
    }
    QByteArray bytes(static_cast<qsizetype>(m_size), Qt::Uninitialized);
    qsizetype filled = 0;
    // For a file of 10 bytes at opening that has grown to 14, the lower read fills 10, the upper
    // one then appends 4, and the next returns 0 and ends the loop. With a maximum of 12 the upper
    // read gives tooLarge, as 10 + 4 is over it.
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
        // The file ended before its size at opening was reached, so it has shrunk meanwhile; what
        // was read still counts as its content.
        if (count == 0) {
            break;
        }
        filled += count;
    }
    // Drops the tail that was allocated but never filled, which would otherwise hand out
    // uninitialized bytes.
    bytes.truncate(filled);
    return bytes;
}

QString RegularFile::description(Error error, const QString& path) {
    return description(error, path, AppLanguage::english);
}

QString RegularFile::description(Error error, const QString& path, AppLanguage language) {
    const QString name = QFileInfo(path).fileName();
    const auto text = [&](const char* english, const char* russian) {
        return textIn(language, english, russian).arg(name);
    };
    switch (error) {
    case Error::missing:
        return text("\u201C%1\u201D does not exist.", "Файл «%1» не найден.");
    case Error::notRegularFile:
        return text("\u201C%1\u201D is not a regular file.", "«%1» — не обычный файл.");
    case Error::permissionDenied:
        return text("You don\u2019t have permission to read \u201C%1\u201D.",
                    "Нет прав на чтение файла «%1».");
    case Error::tooLarge:
        return text("\u201C%1\u201D is too large.", "Файл «%1» слишком большой.");
    case Error::readFailed:
        break;
    }
    return text("\u201C%1\u201D could not be read.", "Файл «%1» не удалось прочитать.");
}
