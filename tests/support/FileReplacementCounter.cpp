#include "support/FileReplacementCounter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

FileReplacementCounter::FileReplacementCounter(const QString& filePath)
    : m_fileName(QFile::encodeName(QFileInfo(filePath).fileName())) {
    const int descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (descriptor < 0) {
        return;
    }
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    // The kernel folds an event into an equal one still unread before it, so two renames onto
    // the file in a row would count once; each rename's departure from its temporary name
    // (always a new name) stands between them.
    if (inotify_add_watch(descriptor, folder.constData(), IN_MOVED_FROM | IN_MOVED_TO) < 0) {
        close(descriptor);
        return;
    }
    m_descriptor = descriptor;
}

FileReplacementCounter::~FileReplacementCounter() {
    if (m_descriptor >= 0) {
        close(m_descriptor);
    }
}

int FileReplacementCounter::count() {
    if (m_descriptor < 0) {
        return m_count;
    }
    // The kernel queues an event when the rename happens, so everything written before
    // this call is already there to read.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(m_descriptor, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 &&
                m_fileName == QByteArray(event->name)) {
                ++m_count;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return m_count;
}
