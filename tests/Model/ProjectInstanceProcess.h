#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

// An instance of the program in a process of its own (project_instance): its file locks are its
// process's, it may run as another user (setpriv), and it ends as a program does, by quitting or
// killed. `folder` takes its settings and log, `recoveryFolder` its recovery copies.
class ProjectInstanceProcess {
public:
    // Who the process runs as.
    struct User {
        uid_t uid = 0;
        gid_t gid = 0;
        std::vector<gid_t> groups;
    };
    struct Options {
        // Variables the process gets besides the test's own (the points at which it kills itself).
        std::vector<std::pair<QString, QString>> environment;
        // None: the test's own user. A user needs a folder it may write.
        std::optional<User> user;
    };

    ProjectInstanceProcess(const QString& folder, const QString& recoveryFolder,
                           const Options& options = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const auto& [name, value] : options.environment) {
            environment.insert(name, value);
        }
        const QString tool = QStringLiteral(ORSAN_TEST_TOOL_DIR "/project_instance");
        QString program = tool;
        QStringList arguments{folder, recoveryFolder};
        if (options.user) {
            // Another user has a home of its own, as a real one does.
            environment.insert(QStringLiteral("HOME"), folder);
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            QStringList groups;
            for (const gid_t group : options.user->groups) {
                groups << QString::number(group);
            }
            program = QStringLiteral("setpriv");
            arguments =
                QStringList{QStringLiteral("--reuid=%1").arg(options.user->uid),
                            QStringLiteral("--regid=%1").arg(options.user->gid)} +
                (groups.isEmpty() ? QStringList{QStringLiteral("--clear-groups")}
                                  : QStringList{QStringLiteral("--groups=") + groups.join(u',')}) +
                QStringList{QStringLiteral("--"), tool} + arguments;
        }
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
        EXPECT_EQ(answer(), QStringLiteral("ready"))
            << m_process.readAllStandardError().toStdString();
    }
    ~ProjectInstanceProcess() { kill(); }
    ProjectInstanceProcess(const ProjectInstanceProcess&) = delete;
    ProjectInstanceProcess& operator=(const ProjectInstanceProcess&) = delete;

    // Its one line of answer; "ended" when the process ended instead.
    QString ask(const QString& command) {
        send(command);
        return answer();
    }
    // The command alone, its answer read later (answer()), so that two processes take their
    // commands at once.
    void send(const QString& command) {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(30'000);
    }
    // The next line of answer; "ended" when the process ended instead.
    QString answer() {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(60'000)) {
                if (!m_process.canReadLine()) {
                    return QStringLiteral("ended");
                }
            }
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // As the program quits: its last copy, then the end.
    void quit() {
        EXPECT_EQ(ask(QStringLiteral("quit")), QStringLiteral("quit"));
        EXPECT_TRUE(m_process.waitForFinished(30'000));
    }
    // As a crash ends it.
    void kill() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30'000);
        }
    }

private:
    QProcess m_process;
};
