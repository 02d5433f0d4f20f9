#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>

class QLocalServer;
class QLocalSocket;

// One running application per settings folder. The first launch listens on a local socket
// named after the folder of its settings file; a later launch for the same folder hands its
// command-line paths to it and ends, so files opened from the desktop reach the window already
// open. Another settings folder (another home, a test) is an instance of its own.
//
// A later launch ends only when the running instance answers that it took the paths. An
// instance that is quitting takes none: it stops listening when the application is about to
// quit (or when told), and the launches it has not answered by then learn so from the closed
// connection. Such a launch, and one left without an answer for handOverTimeout, runs on its
// own, so its files open in a new instance instead of going to one that ends without them.
//
// The socket is the user's only: it lives in the user's runtime folder, only the user may
// connect, and paths are handed only to a listener run by the same user. A socket left behind
// by a crashed instance is replaced. Launches that start at the same moment take turns through
// a lock file beside the socket, so exactly one of them becomes the first.
//
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        // This instance runs the application (also when it could not listen).
        first,
        // The paths went to the running instance; this launch ends.
        second,
    };

    // How long a later launch waits on the running instance (to connect, to send, to be
    // answered) before it runs on its own.
    static constexpr std::chrono::milliseconds handOverTimeout{3000};

    // The folder of UserDefaults::standardFilePath().
    static QString standardSettingsFolder();

    explicit SingleInstance(const QString& settingsFolder = standardSettingsFolder(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's path: in the user's runtime folder, named by a digest of the folder.
    const QString& serverName() const { return m_serverName; }
    bool isListening() const;

    // Hands the paths to the running instance and answers second, or becomes the running
    // instance. Relative paths are made absolute here, where they were given.
    Role claim(const QStringList& paths);
    // Takes no more paths: the socket goes, and launches not yet answered run on their own.
    // Done by itself when the application is about to quit.
    void stopTakingPaths();

signals:
    // A later launch's paths, absolute, in its order; empty when it named none.
    void pathsReceived(const QStringList& paths);

private:
    bool handOver(const QStringList& paths);
    void listen();
    void accept();
    // Reads what a later launch sent so far; once its paths are whole, answers and tells them.
    void take(QLocalSocket& socket, QByteArray& received);

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};
