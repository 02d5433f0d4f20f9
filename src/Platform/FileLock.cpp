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

// Tries the lock until it is had, or another holder kept it past the deadline (EWOULDBLOCK), or
// it cannot be had at all (its errno); waiting is called once, at the first refusal.
int lockBefore(int descriptor, int operation, std::chrono::milliseconds patience,
               const std::function<void()>& waiting) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool waited = false;
    while (lockWithoutWaiting(descriptor, operation) != 0) {
        if (errno != EWOULDBLOCK) {
            return errno;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return EWOULDBLOCK;
        }
        if (!std::exchange(waited, true) && waiting) {
            waiting();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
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
    const int error = lockBefore(descriptor, LOCK_EX, patience, {});
    if (error != 0) {
        ::close(descriptor);
        return std::unexpected(error == EWOULDBLOCK ? FolderRefusal::held
                                                    : FolderRefusal::unavailable);
    }
    return FileLock(descriptor);
}

std::expected<FileLock, FileLock::FileRefusal>
FileLock::waitForFile(const QString& path, std::chrono::milliseconds patience,
                      const std::function<void()>& waiting) {
    const int descriptor = openRegularFile(path);
    if (descriptor < 0) {
        struct stat info {};
        const bool missing = ::stat(QFile::encodeName(path).constData(), &info) != 0
                                 ? errno == ENOENT || errno == ENOTDIR
                                 : !S_ISREG(info.st_mode);
        return std::unexpected(missing ? FileRefusal::missing : FileRefusal::unavailable);
    }
    const int error = lockBefore(descriptor, LOCK_EX, patience, waiting);
    if (error != 0) {
        ::close(descriptor);
        return std::unexpected(error == EWOULDBLOCK ? FileRefusal::held : FileRefusal::unavailable);
    }
    return FileLock(descriptor);
}

bool FileLock::waitToRead(int descriptor, std::chrono::milliseconds patience) {
    return lockBefore(descriptor, LOCK_SH, patience, {}) != EWOULDBLOCK;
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
