/*
 * Writes a bus configuration into the temporary folder, starts dbus-daemon on it and waits until
 * the daemon reports its address. Any step that fails leaves the object constructed but not
 * running, so isRunning() has to be checked before connections are asked for. Connections are
 * remembered by name so that the destructor can close them before it kills the daemon.
 */
#include "support/PrivateDBusDaemon.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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
    // Closing flushes the configuration to disk, which must happen before the daemon reads it.
    config.close();
    // The daemon prints its address once it accepts connections. The socket file alone is
    // not enough: it exists from the bind on, and a connection made before the daemon listens
    // is refused.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                    QStringLiteral("--config-file=") + config.fileName()});
    if (!m_daemon.waitForStarted()) {
        return;
    }
    QByteArray printed;
    QDeadlineTimer deadline(10000);
    // The address may arrive in pieces, so output is gathered until a newline. The loop also ends
    // after ten seconds or when the daemon exits, for instance over a configuration it rejects.
    while (!printed.contains('\n') && !deadline.hasExpired() &&
           m_daemon.state() == QProcess::Running) {
        m_daemon.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        printed += m_daemon.readAllStandardOutput();
    }
    m_running = printed.contains('\n') && QFileInfo::exists(socket);
}

PrivateDBusDaemon::~PrivateDBusDaemon() {
    for (const QString& name : m_connectionNames) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        // Waits for the process to end before the members are destroyed; the temporary folder is
        // declared first and so goes last, after the process object.
        m_daemon.waitForFinished();
    }
}

QDBusConnection PrivateDBusDaemon::connection(const QString& name) {
    // Connection names are process-wide: one daemon's must never reach another daemon's bus.
    const QString unique = name + QLatin1Char('@') + m_address;
    // Asking again for a name adds no second entry, and Qt hands back the connection it already
    // holds under that name.
    if (!m_connectionNames.contains(unique)) {
        m_connectionNames << unique;
    }
    return QDBusConnection::connectToBus(m_address, unique);
}
