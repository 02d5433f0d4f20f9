#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Things a reader may find where it expects a regular file, each at a path the test chooses: a
// pipe nobody writes to, a folder, and a link to /dev/zero (which never ends).
namespace NonRegularFiles {

enum class Kind { fifo, folder, endlessDevice };

inline const char* name(Kind kind) {
    switch (kind) {
    case Kind::fifo:
        return "fifo";
    case Kind::folder:
        return "folder";
    case Kind::endlessDevice:
        return "dev-zero";
    }
    return "?";
}

inline const std::vector<Kind>& all() {
    static const std::vector<Kind> kinds = {Kind::fifo, Kind::folder, Kind::endlessDevice};
    return kinds;
}

inline void make(Kind kind, const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    switch (kind) {
    case Kind::fifo:
        ASSERT_EQ(::mkfifo(encoded.constData(), 0600), 0) << path.toStdString();
        break;
    case Kind::folder:
        ASSERT_EQ(::mkdir(encoded.constData(), 0700), 0) << path.toStdString();
        break;
    case Kind::endlessDevice:
        ASSERT_EQ(::symlink("/dev/zero", encoded.constData()), 0) << path.toStdString();
        break;
    }
}

// While it lives, frees a reader that waits on the pipe at path: after the grace period it opens
// the pipe's writing end (possible only while someone has it open for reading) and closes it
// again, so that a waiting open or read returns. released() tells whether it had to.
class PipeRelease {
public:
    explicit PipeRelease(QString path,
                         std::chrono::milliseconds grace = std::chrono::milliseconds(3000))
        : m_path(QFile::encodeName(path))
        , m_thread([this, grace] { run(grace); }) {}
    ~PipeRelease() {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;

    bool released() const { return m_released; }

private:
    void run(std::chrono::milliseconds grace) {
        std::unique_lock lock(m_mutex);
        if (m_wake.wait_for(lock, grace, [this] { return m_done; })) {
            return;
        }
        while (!m_done) {
            const int descriptor = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0) {
                m_released = true;
                ::close(descriptor);
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; });
        }
    }

    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_released = false;
    std::thread m_thread;
};

} // namespace NonRegularFiles
