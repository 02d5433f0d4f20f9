#include "support/PrivateDBusDaemon.h"

#include "support/EventLoopWaiting.h"

#include <QFile>
#include <QFileInfo>

PrivateDBusDaemon::PrivateDBusDaemon() {
    const QString socket = m_folder.filePath(QStringLiteral("bus"));
    m_address = QStringLiteral("unix:path=") + socket;
    QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) {
        return;
    }
    config.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n<busconfig><type>session</type><listen>%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow "
                       "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
            .arg(m_address)
            .toUtf8());
    config.close();
    m_daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config.fileName()});
    m_running =
        m_daemon.waitForStarted() && waitUntil([&] { return QFileInfo::exists(socket); }, 5000);
}

PrivateDBusDaemon::~PrivateDBusDaemon() {
    for (const QString& name : m_connectionNames) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

QDBusConnection PrivateDBusDaemon::connection(const QString& name) {
    // Connection names are process-wide: one daemon's must never reach another daemon's bus.
    const QString unique = name + QLatin1Char('@') + m_address;
    if (!m_connectionNames.contains(unique)) {
        m_connectionNames << unique;
    }
    return QDBusConnection::connectToBus(m_address, unique);
}
