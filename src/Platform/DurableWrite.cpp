/*
 * Writes bytes through POSIX descriptors, handing a failed step's errno back as the result, while
 * the folder's sync stays a separate call.
 */
#include "Platform/DurableWrite.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int DurableWrite::writeAll(int descriptor, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // After a short write the rest follows: 4096 of 10000 bytes taken leaves 5904 for the next
        // turn.
        data += written;
        left -= static_cast<size_t>(written);
    }
    return 0;
}

int DurableWrite::fillAndClose(int descriptor, const QByteArray& bytes, bool synced) {
    int error = writeAll(descriptor, bytes);
    if (error == 0 && synced && ::fsync(descriptor) != 0) {
        error = errno;
    }
    // The first failure's errno is already saved, so this close cannot replace it.
    if (error != 0) {
        ::close(descriptor);
        return error;
    }
    return ::close(descriptor) == 0 ? 0 : errno;
}

void DurableWrite::syncFolder(const QString& folder) {
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}
