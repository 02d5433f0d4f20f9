/*
 * Checks a logger that queues lines and writes them to a file and to a system log callback. The
 * fixture gives each test its own temporary folder, defaults file and recorder, so no files are
 * shared between tests. A typical test sets the defaults, builds a logger, logs, and then calls
 * waitForPendingWrites or destroys the logger before it reads the results, since a line may still
 * be queued when log returns.
 */
#include "Diagnostics/DiagnosticsLogger.h"
#include "Platform/UserDefaults.h"
#include "support/LogLines.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <mutex>
#include <syslog.h>
#include <thread>
#include <vector>

namespace {

struct SystemLogEntry {
    int priority;
    QString text;
};

// Collects what the logger sends to the system log, from any thread.
class RecordingSystemLog {
public:
    // The callback holds a pointer to this recorder, so the recorder has to outlive the logger it
    // is given to; here the loggers are locals of a test and the recorder is a fixture member,
    // which is destroyed later.
    DiagnosticsLogger::SystemLog writer() {
        return [this](int priority, const QString& text) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back({priority, text});
        };
    }
    // Returns a copy made under the lock, so the caller can go through it while a logger is still
    // adding entries.
    std::vector<SystemLogEntry> entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::vector<SystemLogEntry> m_entries;
};

class DiagnosticsLoggerTest : public ::testing::Test {
protected:
    // The fixture does not create this folder, so a log file found in it shows that the logger
    // made the folder itself.
    QString logFolder() const { return m_dir.filePath(QStringLiteral("state/Orsan")); }
    QString logPath() const { return logFolder() + QStringLiteral("/frame-sync.log"); }

    // Fails the test if logFileLines reports a torn line. Call it once the logger's writes are
    // done, or queued lines will be missing from the result.
    QStringList fileLines() const {
        bool torn = false;
        const QStringList lines = logFileLines(logPath(), &torn);
        EXPECT_FALSE(torn);
        return lines;
    }

    // Declared before the defaults because their path is built from it, and members are
    // initialised in this order.
    QTemporaryDir m_dir;
    UserDefaults m_defaults{m_dir.filePath(QStringLiteral("defaults.plist"))};
    RecordingSystemLog m_systemLog;
};

TEST_F(DiagnosticsLoggerTest, WhileOffNothingIsWrittenAnywhere) {
    DiagnosticsLogger logger(m_defaults, logPath(), m_systemLog.writer());
    EXPECT_FALSE(logger.isEnabled());
    logger.log(QStringLiteral("seek completion frame=12"));
    logger.waitForPendingWrites();
    EXPECT_FALSE(QDir(m_dir.filePath(QStringLiteral("state"))).exists());
    EXPECT_TRUE(m_systemLog.entries().empty());
}

TEST_F(DiagnosticsLoggerTest, FirstLineCreatesTheFolderAndFileWithATimeStampedLine) {
    ASSERT_TRUE(m_defaults.set(QStringLiteral("DebugLoggingEnabled"), UserDefaults::Value(true)));
    // The stamp holds whole milliseconds; one millisecond of slack on either side keeps rounding
    // from putting it outside the interval.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    {
        DiagnosticsLogger logger(m_defaults, logPath(), m_systemLog.writer());
        EXPECT_TRUE(logger.isVerbose());
        logger.log(QStringLiteral("seek completion frame=12 landed=1001/24000 — ok"));
    } // the destructor writes what is queued
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 1);
    // Two spaces part the UTC stamp from the text, so the second capture is the line exactly as it
    // was logged.
    static const QRegularExpression shape(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z)  (.*)$"));
    const auto match = shape.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(match.captured(2), QStringLiteral("seek completion frame=12 landed=1001/24000 — ok"));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), Qt::ISODateWithMs);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    const auto sent = m_systemLog.entries();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].priority, LOG_DEBUG);
    EXPECT_EQ(sent[0].text, QStringLiteral("seek completion frame=12 landed=1001/24000 — ok"));
}

TEST_F(DiagnosticsLoggerTest, VerboseSettingIsOnUnlessABooleanSaysOff) {
    const struct {
        const char* name;
        std::optional<UserDefaults::Value> verbose;
        bool logs;
    } cases[] = {
        {"absent", std::nullopt, true},
        {"true", UserDefaults::Value(true), true},
        {"false", UserDefaults::Value(false), false},
        {"integer 0 is not a Boolean", UserDefaults::Value(0), true},
        {"text false is not a Boolean", UserDefaults::Value("false"), true},
    };
    ASSERT_TRUE(m_defaults.set(QStringLiteral("DebugLoggingEnabled"), UserDefaults::Value(true)));
    int expectedLines = 0;
    // The expected count runs 1, 2, 2, 3, 4: only the Boolean false adds no line. Integer 0 and
    // the text "false" are of other types, so the setting keeps its default, on.
    for (const auto& c : cases) {
        if (c.verbose) {
            ASSERT_TRUE(m_defaults.set(QStringLiteral("OrsanVerboseSyncLog"), *c.verbose));
        } else {
            // remove has to succeed for a key that was never set, as in the first round.
            ASSERT_TRUE(m_defaults.remove(QStringLiteral("OrsanVerboseSyncLog")));
        }
        DiagnosticsLogger logger(m_defaults, logPath(), m_systemLog.writer());
        EXPECT_EQ(logger.isVerbose(), c.logs) << c.name;
        logger.log(QString::fromLatin1(c.name));
        logger.waitForPendingWrites();
        expectedLines += c.logs ? 1 : 0;
        EXPECT_EQ(fileLines().size(), expectedLines) << c.name;
    }
    // The later loggers appended to the file the first one made.
    EXPECT_TRUE(fileLines().last().endsWith(QStringLiteral("  text false is not a Boolean")));
}

TEST_F(DiagnosticsLoggerTest, SwitchingAtRunTimeActsOnTheNextCallAndKeepsQueuedLines) {
    DiagnosticsLogger logger(m_defaults, logPath(), m_systemLog.writer());
    logger.log(QStringLiteral("dropped"));
    logger.setEnabled(true);
    for (int i = 0; i < 200; ++i) {
        logger.log(QStringLiteral("line=") + QString::number(i));
    }
    logger.setEnabled(false); // the 200 queued lines are still written
    logger.log(QStringLiteral("dropped too"));
    logger.waitForPendingWrites();

    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 200);
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("  line=") + QString::number(i))) << i;
    }
    // The system log got the same 200, so the two dropped lines reached neither place.
    EXPECT_EQ(m_systemLog.entries().size(), 200u);
}

TEST_F(DiagnosticsLoggerTest, LinesOfEachThreadKeepTheirOrder) {
    ASSERT_TRUE(m_defaults.set(QStringLiteral("DebugLoggingEnabled"), UserDefaults::Value(true)));
    DiagnosticsLogger logger(m_defaults, logPath(), m_systemLog.writer());
    constexpr int kThreads = 4;
    constexpr int kLines = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads run; logger can
        // be captured by reference because the threads are joined before it is destroyed.
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kLines; ++i) {
                logger.log(QStringLiteral("thread=%1 line=%2").arg(t).arg(i));
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    logger.waitForPendingWrites();

    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // Lines of different threads may mix, but each thread's own must count up from 0: after
    // thread=0 line=0 and thread=2 line=0, thread 0 must go on with line=1. Together with the
    // total of 1000 this shows that no line was lost or written twice.
    std::vector<int> next(kThreads, 0);
    static const QRegularExpression fields(QStringLiteral("  thread=(\\d) line=(\\d+)$"));
    for (const QString& line : lines) {
        const auto match = fields.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const int thread = match.captured(1).toInt();
        EXPECT_EQ(match.captured(2).toInt(), next[thread]++) << line.toStdString();
    }
}

TEST_F(DiagnosticsLoggerTest, FileErrorsGoToTheSystemLogAndTheCallerGoesOn) {
    ASSERT_TRUE(m_defaults.set(QStringLiteral("DebugLoggingEnabled"), UserDefaults::Value(true)));
    // A regular file where the logs folder should be.
    QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
    // Opening for writing creates an empty file, so the logger cannot make a folder of this name.
    QFile blocker(logFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        DiagnosticsLogger logger(m_defaults, logPath(), m_systemLog.writer());
        logger.log(QStringLiteral("lost"));
        logger.waitForPendingWrites();
    }
    // A folder where the log file should be: it exists but cannot be opened.
    QFile::remove(logFolder());
    // mkpath makes a folder of each part, frame-sync.log included, and a folder cannot be opened
    // for writing whatever its permissions.
    QDir().mkpath(logPath());
    {
        DiagnosticsLogger logger(m_defaults, logPath(), m_systemLog.writer());
        logger.log(QStringLiteral("lost too"));
        logger.waitForPendingWrites();
    }
    // Two entries for each logger: the line itself, sent although the file fails, then the error.
    // Indices 0 and 1 come from the folder that could not be made, 2 and 3 from the file that
    // could not be opened.
    const auto sent = m_systemLog.entries();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].priority, LOG_DEBUG);
    EXPECT_EQ(sent[1].priority, LOG_ERR);
    EXPECT_TRUE(sent[1].text.startsWith(QStringLiteral("Unable to write diagnostics: ")));
    EXPECT_TRUE(sent[1].text.contains(logFolder())) << sent[1].text.toStdString();
    EXPECT_EQ(sent[3].priority, LOG_ERR);
    EXPECT_TRUE(sent[3].text.startsWith(QStringLiteral("Unable to write diagnostics: ")));
    EXPECT_GT(sent[3].text.size(), QStringLiteral("Unable to write diagnostics: ").size());
}

TEST_F(DiagnosticsLoggerTest, TheLogsFolderFollowsXdgStateHome) {
    const QByteArray savedState = qgetenv("XDG_STATE_HOME");
    // Kept apart from the value, so that a variable set to empty is put back as empty and one that
    // was unset stays unset.
    const bool hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");

    qputenv("XDG_STATE_HOME", "/var/tmp/state-home");
    EXPECT_EQ(DiagnosticsLogger::defaultLogFilePath(),
              QStringLiteral("/var/tmp/state-home/Orsan/frame-sync.log"));
    // An empty or relative value counts as unset: the path falls back to .local/state in the home
    // folder.
    for (const char* unusable : {"", "relative/state"}) {
        qputenv("XDG_STATE_HOME", unusable);
        EXPECT_EQ(DiagnosticsLogger::defaultLogFilePath(),
                  QDir::homePath() + QStringLiteral("/.local/state/Orsan/frame-sync.log"))
            << unusable;
    }
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(DiagnosticsLogger::defaultLogFilePath(),
              QDir::homePath() + QStringLiteral("/.local/state/Orsan/frame-sync.log"));

    // The checks above are EXPECT, which let the test run on after a failure, so the environment
    // is put back in either case.
    if (hadState) {
        qputenv("XDG_STATE_HOME", savedState);
    }
}

} // namespace
