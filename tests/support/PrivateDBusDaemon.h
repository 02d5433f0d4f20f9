#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A message bus of one test's own: a dbus-daemon listening on a socket in a temporary folder,
// on which fake desktop services (the settings portal, the file manager, RealtimeKit) are
// registered without touching the user's buses. Anyone may own any name on it. The daemon is
// stopped by its process when the object goes, after the connections made through it are
// closed.
class PrivateDBusDaemon {
public:
    PrivateDBusDaemon();
    ~PrivateDBusDaemon();
    PrivateDBusDaemon(const PrivateDBusDaemon&) = delete;
    PrivateDBusDaemon& operator=(const PrivateDBusDaemon&) = delete;

    bool isRunning() const { return m_running; }
    // "unix:path=…", for clients in other processes (DBUS_SESSION_BUS_ADDRESS).
    const QString& address() const { return m_address; }

    // A connection of this process to the bus under a name unique to this daemon; the same
    // name gives the same connection.
    QDBusConnection connection(const QString& name);

private:
    QTemporaryDir m_folder;
    QString m_address;
    QProcess m_daemon;
    QStringList m_connectionNames;
    bool m_running = false;
};
