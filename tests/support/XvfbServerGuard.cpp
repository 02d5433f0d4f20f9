#include "support/XvfbServerGuard.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

// Generous: on a machine with every core busy, openbox can take many seconds to manage the screen.
constexpr int startTimeoutMs = 60000;
constexpr int windowManagerAttempts = 3;

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

// How a session starts each window manager: without a session manager, and xfwm4, which reads
// its settings over the session's message bus, with a bus of its own.
std::optional<QStringList> windowManagerCommand(const QString& name) {
    if (name == QStringLiteral("openbox")) {
        return QStringList{QStringLiteral("openbox"), QStringLiteral("--sm-disable")};
    }
    if (name == QStringLiteral("metacity")) {
        return QStringList{QStringLiteral("metacity"), QStringLiteral("--sm-disable")};
    }
    if (name == QStringLiteral("xfwm4")) {
        return QStringList{QStringLiteral("dbus-run-session"), QStringLiteral("xfwm4"),
                           QStringLiteral("--compositor=off"),
                           QStringLiteral("--sm-client-disable")};
    }
    // A window manager of the tests' own that answers each move or resize half a second after
    // the one before, or that shows each window 11 s after it was asked to
    // (tests/support/tools/slow_window_manager).
    if (name == QStringLiteral("slow")) {
        return QStringList{QStringLiteral(ORSAN_TEST_TOOL_DIR "/slow_window_manager"),
                           QStringLiteral("500")};
    }
    if (name == QStringLiteral("late")) {
        return QStringList{QStringLiteral(ORSAN_TEST_TOOL_DIR "/slow_window_manager"),
                           QStringLiteral("0"), QStringLiteral("11000")};
    }
    if (name == QStringLiteral("jwm") || name == QStringLiteral("fluxbox") ||
        name == QStringLiteral("icewm")) {
        return QStringList{name};
    }
    return std::nullopt;
}

} // namespace

XvfbServerGuard::XvfbServerGuard(const QString& screen, const QStringList& monitors,
                                 const QString& windowManager) {
    const std::optional<QStringList> command = windowManagerCommand(windowManager);
    if (!command) {
        m_errorText = QStringLiteral("no window manager called ") + windowManager;
        return;
    }
    // Xvfb picks a free display number itself and writes it to the given descriptor once it
    // accepts connections, so parallel tests never race for a number.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList arguments{QStringLiteral("-displayfd"),
                          QStringLiteral("1"),
                          QStringLiteral("-screen"),
                          QStringLiteral("0"),
                          screen,
                          QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")};
    // The server forgets its monitors when it resets, which it does as its last client (the
    // tool that splits it) goes.
    if (!monitors.isEmpty()) {
        arguments << QStringLiteral("-noreset");
    }
    m_server.start(QStringLiteral("Xvfb"), arguments);
    if (!m_server.waitForStarted(startTimeoutMs)) {
        m_errorText = QStringLiteral("cannot start Xvfb: ") + m_server.errorString();
        return;
    }
    QByteArray printed;
    QDeadlineTimer deadline(startTimeoutMs);
    while (!printed.contains('\n') && !deadline.hasExpired() &&
           m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        printed += m_server.readAllStandardOutput();
    }
    if (!printed.contains('\n')) {
        m_errorText = QStringLiteral("Xvfb did not come up:\n") +
                      QString::fromLocal8Bit(m_server.readAllStandardError());
        stopProcess(m_server);
        return;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(printed.trimmed());
    // Before the window manager starts: it reads the monitors once, as it starts.
    if (!monitors.isEmpty() && !splitIntoMonitors(monitors)) {
        stopProcess(m_server);
        return;
    }

    QProcessEnvironment managerEnvironment = QProcessEnvironment::systemEnvironment();
    managerEnvironment.insert(QStringLiteral("DISPLAY"), m_display);
    managerEnvironment.insert(QStringLiteral("HOME"), m_windowManagerHome.path());
    m_windowManager.setProcessEnvironment(managerEnvironment);
    m_windowManager.setProcessChannelMode(QProcess::MergedChannels);
    // On a machine that many test programs load at once openbox has been seen to end at once,
    // printing nothing; a second start then manages the screen.
    QString attempts;
    for (int attempt = 1; attempt <= windowManagerAttempts; ++attempt) {
        m_windowManager.start(command->first(), command->mid(1));
        if (m_windowManager.waitForStarted(startTimeoutMs) && waitForWindowManager()) {
            return;
        }
        attempts += QStringLiteral("attempt %1: %2 (exit %3)\n%4\n")
                        .arg(attempt)
                        .arg(m_windowManager.errorString())
                        .arg(m_windowManager.exitCode())
                        .arg(QString::fromLocal8Bit(m_windowManager.readAll()));
        stopProcess(m_windowManager);
    }
    m_errorText =
        QStringLiteral("%1 did not come up on %2:\n%3").arg(windowManager, m_display, attempts);
    stopProcess(m_server);
}

XvfbServerGuard::~XvfbServerGuard() {
    stopProcess(m_windowManager);
    stopProcess(m_server);
}

QProcessEnvironment XvfbServerGuard::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

bool XvfbServerGuard::splitIntoMonitors(const QStringList& monitors) {
    QProcess split;
    split.setProcessEnvironment(environment());
    split.setProcessChannelMode(QProcess::MergedChannels);
    split.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/split_monitors"), monitors);
    if (split.waitForFinished(startTimeoutMs) && split.exitStatus() == QProcess::NormalExit &&
        split.exitCode() == 0) {
        return true;
    }
    m_errorText = QStringLiteral("cannot split %1 into the monitors %2: %3")
                      .arg(m_display, monitors.join(u' '), QString::fromLocal8Bit(split.readAll()));
    return false;
}

// A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK) once it
// manages windows; a window mapped before that is placed and focused by nobody.
bool XvfbServerGuard::waitForWindowManager() {
    QDeadlineTimer deadline(startTimeoutMs);
    while (!deadline.hasExpired() && m_windowManager.state() == QProcess::Running) {
        QProcess probe;
        probe.setProcessEnvironment(m_windowManager.processEnvironment());
        probe.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (probe.waitForFinished(5000) && probe.exitCode() == 0 &&
            probe.readAllStandardOutput().contains("window id")) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}
