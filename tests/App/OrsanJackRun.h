#pragma once

#include "Platform/UserDefaults.h"
#include "support/HuiPeer.h"
#include "support/JackServerGuard.h"
#include "support/PrivateHome.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A machine running every other test at once may take long over a start-up or an
// inspection; nothing here measures time, so the deadlines only end a run that hangs.
constexpr int deadlineMilliseconds = 60000;

// The program as a user starts it: its own home and folders, settings with the debug log on
// and the English language, the debug channel open and the MIDI ports on the test's JACK
// server.
class OrsanRun {
public:
    // `settings`: more settings than the debug log and the language, as the user would have set
    // them; `environment`: more of the program's environment (a sound server).
    OrsanRun(JackServerGuard& jack, const QString& importList,
             const std::map<QString, UserDefaults::Value>& settings = {},
             const std::map<QString, QString>& environmentVariables = {})
        : m_jack(jack) {
        const QString root = m_home.path();
        {
            UserDefaults defaults(root + QStringLiteral("/config/Orsan/com.tesvar.orsan.plist"));
            m_settingsWritten = defaults.set(QStringLiteral("DebugLoggingEnabled"), true) &&
                                defaults.set(QStringLiteral("AppLanguage"), "en");
            for (const auto& [key, value] : settings) {
                m_settingsWritten = defaults.set(key, value) && m_settingsWritten;
            }
        }
        m_shots = root + QStringLiteral("/shots");
        m_logPath = root + QStringLiteral("/state/Orsan/frame-sync.log");

        QProcessEnvironment environment =
            m_home.environment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORSAN_DEBUG_COMMANDS"), QStringLiteral("1"));
        environment.insert(QStringLiteral("ORSAN_MIDI_BACKEND"), QStringLiteral("jack"));
        environment.insert(QStringLiteral("ORSAN_DEBUG_SHOT_DIR"), m_shots);
        environment.insert(QStringLiteral("ORSAN_DEBUG_IMPORT_FILES"), importList);
        for (const auto& [name, value] : environmentVariables) {
            environment.insert(name, value);
        }
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // ORSAN_TEST_PROGRAM names another build to run instead (an earlier one, to compare).
        m_process.start(
            qEnvironmentVariable("ORSAN_TEST_PROGRAM", QStringLiteral(ORSAN_APP_BINARY)), {});
    }

    ~OrsanRun() {
        // The server stops first. One that outlives a client killed without closing dies of
        // the broken pipe when it stops, before it leaves JACK's registry of servers on the
        // machine, whose eight places then fill up for good.
        m_jack.stop();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }

    bool settingsWritten() const { return m_settingsWritten; }
    bool started() { return m_process.waitForStarted(10000); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }

    // The messages of the log so far, without their time stamps.
    QStringList messages() const {
        QStringList lines;
        for (const Stamped& line : stampedMessages()) {
            lines << line.message;
        }
        return lines;
    }

    // A message of the log with the moment it was logged (UTC, to the millisecond).
    struct Stamped {
        QDateTime when;
        QString message;
    };
    std::vector<Stamped> stampedMessages() const {
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        std::vector<Stamped> lines;
        const QList<QByteArray> raw = file.readAll().split('\n');
        for (const QByteArray& line : raw) {
            const qsizetype gap = line.indexOf("  ");
            // A line still being written has no end yet.
            if (gap > 0 && &line != &raw.back()) {
                lines.push_back(
                    {QDateTime::fromString(QString::fromLatin1(line.left(gap)), Qt::ISODateWithMs),
                     QString::fromUtf8(line.mid(gap + 2))});
            }
        }
        return lines;
    }

    // The index of the first message at or after `from` that the predicate accepts, waiting
    // for it; none when the deadline passed or the program ended.
    std::optional<qsizetype> waitFor(const std::function<bool(const QString&)>& accepts,
                                     qsizetype from = 0) {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            const QStringList lines = messages();
            for (qsizetype i = from; i < lines.size(); ++i) {
                if (accepts(lines[i])) {
                    return i;
                }
            }
            if (timer.elapsed() > deadlineMilliseconds ||
                m_process.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            QThread::msleep(50);
        }
    }
    std::optional<qsizetype> waitForPrefix(const QString& prefix, qsizetype from = 0) {
        return waitFor([&](const QString& line) { return line.startsWith(prefix); }, from);
    }

    // What went wrong, for a failed expectation: the program's output and the log's tail.
    std::string report() {
        const QString output = QString::fromLocal8Bit(m_process.readAll());
        return (QStringLiteral("orsan output:\n") + output.right(3000) +
                QStringLiteral("\nlog:\n") + messages().join(u'\n').right(6000))
            .toStdString();
    }

    QString shotPath() const { return m_shots + QStringLiteral("/window-00-Untitled.png"); }

private:
    JackServerGuard& m_jack;
    PrivateHome m_home;
    QString m_shots;
    QString m_logPath;
    QProcess m_process;
    bool m_settingsWritten = false;
};

// The DAW's script, run by the HUI peer with a short linger.
inline HuiPeer::Run runPeer(const QStringList& steps) {
    return HuiPeer::run(steps, /*lingerMs=*/100);
}
