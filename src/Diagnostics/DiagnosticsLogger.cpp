/*
 * Callers format a line and queue it; a single writer thread takes lines off the front and puts
 * each into the file, so disk work never holds up a caller. One mutex guards the queue and the two
 * state flags, and one condition variable serves both the writer and those waiting for it to
 * finish. File errors go to the system log, not back to the caller.
 */
#include "Diagnostics/DiagnosticsLogger.h"

#include "Platform/AtomicFile.h"
#include "Platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <syslog.h>

namespace {

bool readVerbose(const UserDefaults& defaults) {
    // On unless it is a Boolean that says off.
    return defaults.boolValue(QStringLiteral("OrsanVerboseSyncLog")).value_or(true);
}

} // namespace

DiagnosticsLogger::DiagnosticsLogger(UserDefaults& defaults)
    : DiagnosticsLogger(defaults, defaultLogFilePath()) {}

DiagnosticsLogger::DiagnosticsLogger(UserDefaults& defaults, QString logFilePath,
                                     SystemLog systemLog)
    : m_logFilePath(std::move(logFilePath))
    , m_systemLog(std::move(systemLog))
    , m_enabled(defaults.plainBool(QStringLiteral("DebugLoggingEnabled")))
    , m_verbose(readVerbose(defaults)) {
    // Started last, when every member the thread uses has been built.
    m_writer = std::thread([this] { runWriter(); });
}

DiagnosticsLogger::~DiagnosticsLogger() {
    {
        // Set under the lock, so that the writer cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    m_writer.join();
}

void DiagnosticsLogger::log(const QString& message) {
    if (!m_enabled.load(std::memory_order_relaxed) || !m_verbose) {
        return;
    }
    // Runs on the calling thread, while file errors are reported from the writer thread, so the
    // function given must bear calls from several threads at once.
    if (m_systemLog) {
        m_systemLog(LOG_DEBUG, message);
    }
    QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    line += "  ";
    line += message.toUtf8();
    line += '\n';
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(line));
    }
    // Wakes all, since a single wake-up could go to a thread in waitForPendingWrites and leave the
    // writer asleep.
    m_queueChanged.notify_all();
}

void DiagnosticsLogger::waitForPendingWrites() {
    std::unique_lock lock(m_queueMutex);
    // An empty queue is not enough: the last line leaves it before it is written, and m_writing
    // covers that gap.
    m_queueChanged.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

void DiagnosticsLogger::runWriter() {
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        // The queue is tested rather than m_stopping, so lines still queued at shutdown are
        // written first.
        if (m_queue.empty()) {
            return; // stopping, and everything is written
        }
        QByteArray line = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        lock.unlock();
        appendLine(line);
        lock.lock();
        m_writing = false;
        m_queueChanged.notify_all();
    }
}

void DiagnosticsLogger::appendLine(const QByteArray& line) {
    auto report = [this](const QString& reason) {
        if (m_systemLog) {
            m_systemLog(LOG_ERR, QStringLiteral("Unable to write diagnostics: ") + reason);
        }
    };
    const QString folder = QFileInfo(m_logFilePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        report(QStringLiteral("cannot create folder ") + folder);
        return;
    }
    QFile file(m_logFilePath);
    // The file is looked up anew for each line, so one removed while the program runs is created
    // again with the next line as its content.
    if (file.exists()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            report(file.errorString());
            return;
        }
        if (file.write(line) != line.size()) {
            report(file.errorString());
        }
        file.close();
        return;
    }
    if (auto written = AtomicFile::write(m_logFilePath, line); !written) {
        report(written.error());
    }
}

QString DiagnosticsLogger::defaultLogFilePath() {
    QString stateHome = qEnvironmentVariable("XDG_STATE_HOME");
    if (stateHome.isEmpty() || !QDir::isAbsolutePath(stateHome)) {
        stateHome = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return stateHome + QStringLiteral("/Orsan/frame-sync.log");
}

DiagnosticsLogger::SystemLog DiagnosticsLogger::syslogWriter() {
    return [](int priority, const QString& text) {
        static std::once_flag opened;
        std::call_once(opened, [] { openlog("Orsan", LOG_PID, LOG_USER); });
        // The text is passed as an argument, not as the format, so a percent sign in a message is
        // printed as it stands.
        syslog(priority, "%s", text.toUtf8().constData());
    };
}
