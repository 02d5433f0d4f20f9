#include "Platform/FileLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

// Non-blocking, so that a pipe or a device put where the file was expected never holds the
// caller; only a regular file is kept open.
int openRegularFile(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

int lockWithoutWaiting(int descriptor, int operation) {
    int result = 0;
    do {
        result = ::flock(descriptor, operation | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    // Closing the only descriptor of the open file releases its lock.
    if (m_descriptor >= 0) {
        ::close(std::exchange(m_descriptor, -1));
    }
}

std::optional<FileLock> FileLock::hold(const QString& path) {
    const int descriptor = openRegularFile(path);
    if (descriptor < 0) {
        return std::nullopt;
    }
    if (lockWithoutWaiting(descriptor, LOCK_EX) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    return FileLock(descriptor);
}

std::expected<FileLock, FileLock::FolderRefusal>
FileLock::waitForFolder(const QString& path, std::chrono::milliseconds patience) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::unexpected(FolderRefusal::unavailable);
    }
    // Polled rather than blocking, so that a holder that never lets go costs only the patience.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (lockWithoutWaiting(descriptor, LOCK_EX) != 0) {
        if (errno != EWOULDBLOCK) {
            ::close(descriptor);
            return std::unexpected(FolderRefusal::unavailable);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(descriptor);
            return std::unexpected(FolderRefusal::held);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return FileLock(descriptor);
}

bool FileLock::isHeld(const QString& path) {
    const int descriptor = openRegularFile(path);
    if (descriptor < 0) {
        return false;
    }
    // A shared lock is refused only while someone holds an exclusive one; taken, it is given
    // back at once by the close.
    const bool held = lockWithoutWaiting(descriptor, LOCK_SH) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

bool FileLock::locks(const QString& path) const {
    if (m_descriptor < 0) {
        return false;
    }
    struct stat locked {};
    struct stat current {};
    return ::fstat(m_descriptor, &locked) == 0 &&
           ::lstat(QFile::encodeName(path).constData(), &current) == 0 &&
           S_ISREG(current.st_mode) && locked.st_dev == current.st_dev &&
           locked.st_ino == current.st_ino;
}
