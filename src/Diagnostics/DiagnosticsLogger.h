#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class UserDefaults;

// The one sink of diagnostics lines. Each call sends the message to the system log
// (identity "Orsan") and appends "<UTC ISO 8601 time with milliseconds>  <message>"
// to "frame-sync.log" in the logs folder, on the logger's own serial writer thread.
// While "DebugLoggingEnabled" is off (or "OrsanVerboseSyncLog" is off) a call costs
// two flag tests and nothing is built or written.
class DiagnosticsLogger {
public:
    // Receives every system-log message with its syslog(3) priority (LOG_DEBUG for
    // lines, LOG_ERR for file errors). The default sends to syslog.
    using SystemLog = std::function<void(int priority, const QString& text)>;

    // Over the standard logs file and the real system log.
    explicit DiagnosticsLogger(UserDefaults& defaults);
    DiagnosticsLogger(UserDefaults& defaults, QString logFilePath,
                      SystemLog systemLog = DiagnosticsLogger::syslogWriter());
    // Writes the lines still queued, then stops the writer thread.
    ~DiagnosticsLogger();
    DiagnosticsLogger(const DiagnosticsLogger&) = delete;
    DiagnosticsLogger& operator=(const DiagnosticsLogger&) = delete;

    // Returns at once; callable from any thread. Lines of one thread reach the file in
    // call order, each stamped with the time of its call.
    void log(const QString& message);

    // Set by the owner on the main thread together with "DebugLoggingEnabled"; takes
    // effect with the next call (lines already queued are still written).
    bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    // Fixed at construction; a change of "OrsanVerboseSyncLog" applies at the next launch.
    bool isVerbose() const { return m_verbose; }
    QString logFilePath() const { return m_logFilePath; }

    // Blocks until every line queued so far has been written (or failed).
    void waitForPendingWrites();

    // $XDG_STATE_HOME (when set to an absolute path), else ~/.local/state, then
    // "/Orsan/frame-sync.log".
    static QString defaultLogFilePath();
    static SystemLog syslogWriter();

private:
    void runWriter();
    void appendLine(const QByteArray& line);

    const QString m_logFilePath;
    const SystemLog m_systemLog;
    std::atomic<bool> m_enabled;
    const bool m_verbose;

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<QByteArray> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_writer;
};
