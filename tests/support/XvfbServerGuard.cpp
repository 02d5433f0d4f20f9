#include "support/XvfbServerGuard.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

namespace {

void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

XvfbServerGuard::XvfbServerGuard(const QString& screen) {
    // -displayfd: the server takes the first free display and writes its number to stdout once
    // it accepts connections.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                    QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                    QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(10000)) {
        m_errorText = QStringLiteral("Xvfb did not start: ") + m_server.errorString();
        return;
    }
    QByteArray number;
    QElapsedTimer timer;
    timer.start();
    while (!number.contains('\n') && timer.elapsed() < 20000) {
        if (!m_server.waitForReadyRead(200) && m_server.state() == QProcess::NotRunning) {
            break;
        }
        number += m_server.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_errorText = QStringLiteral("Xvfb gave no display: ") +
                      QString::fromLocal8Bit(m_server.readAllStandardError());
        stopProcess(m_server);
        return;
    }
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    m_windowManager.setProcessEnvironment(environment());
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_windowManager.waitForStarted(10000)) {
        m_errorText = QStringLiteral("openbox did not start: ") + m_windowManager.errorString();
        stopProcess(m_server);
        return;
    }
    // The manager takes the screen over within a moment; windows mapped before it would be
    // placed without it.
    QThread::msleep(300);
}

XvfbServerGuard::~XvfbServerGuard() {
    stopProcess(m_windowManager);
    stopProcess(m_server);
}

QProcessEnvironment XvfbServerGuard::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}
