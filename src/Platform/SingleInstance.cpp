#include "Platform/SingleInstance.h"

#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Marks a hand-over of this application, so that a stray client is not taken for one.
constexpr quint32 handOverMagic = 0x4F52534E; // "ORSN"
// The running instance's answer: it took the paths.
constexpr quint32 takenMagic = 0x54414B4E; // "TAKN"
// Far more than any list of paths; a client sending more is cut off.
constexpr qint64 largestHandOver = 4 * 1024 * 1024;
constexpr auto streamVersion = QDataStream::Qt_6_0;

bool peerIsThisUser(qintptr socketDescriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &length) != 0) {
        return false;
    }
    return credentials.uid == geteuid();
}

// The user's own folder for sockets ($XDG_RUNTIME_DIR, else one the user alone may enter).
const QString& runtimeFolder() {
    static const QString folder = [] {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        return runtime.isEmpty() ? QDir::tempPath() : runtime;
    }();
    return folder;
}

} // namespace

QString SingleInstance::standardSettingsFolder() {
    return QFileInfo(UserDefaults::standardFilePath()).absolutePath();
}

SingleInstance::SingleInstance(const QString& settingsFolder, QObject* parent)
    : QObject(parent) {
    const QByteArray digest =
        QCryptographicHash::hash(
            QDir::cleanPath(QFileInfo(settingsFolder).absoluteFilePath()).toUtf8(),
            QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    m_serverName = QDir(runtimeFolder())
                       .filePath(QStringLiteral("orsan-") + QString::fromLatin1(digest) +
                                 QStringLiteral(".socket"));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const {
    return m_server != nullptr && m_server->isListening();
}

SingleInstance::Role SingleInstance::claim(const QStringList& paths) {
    if (isListening()) {
        return Role::first;
    }
    QLockFile turn(m_serverName + QStringLiteral(".lock"));
    // Without the turn (a lock that cannot be made) the launch still runs; at worst two
    // instances start at the same moment.
    const bool hasTurn = turn.tryLock(static_cast<int>(handOverTimeout.count()));
    QStringList absolute;
    for (const QString& path : paths) {
        absolute << QFileInfo(path).absoluteFilePath();
    }
    if (handOver(absolute)) {
        return Role::second;
    }
    listen();
    if (hasTurn) {
        turn.unlock();
    }
    return Role::first;
}

bool SingleInstance::handOver(const QStringList& paths) {
    const QDeadlineTimer deadline(handOverTimeout);
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        return false;
    }
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qWarning("The local socket %s belongs to another user; running on its own",
                 qPrintable(m_serverName));
        return false;
    }
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream.setVersion(streamVersion);
    stream << handOverMagic << paths;
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    // Sent is not taken: an instance that is quitting may never read it. Only its answer
    // hands the paths over; a closed connection or silence leaves them to this launch.
    QByteArray answer;
    while (answer.size() < static_cast<qsizetype>(sizeof takenMagic)) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        answer += socket.read(static_cast<qint64>(sizeof takenMagic) - answer.size());
    }
    socket.abort();
    QDataStream reply(answer);
    reply.setVersion(streamVersion);
    quint32 magic = 0;
    reply >> magic;
    return reply.status() == QDataStream::Ok && magic == takenMagic;
}

void SingleInstance::listen() {
    if (m_server == nullptr) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
        // Whatever ends the run (Quit, the last window closed, the session ending), files of
        // a launch made from then on open in an instance of their own.
        if (QCoreApplication* const application = QCoreApplication::instance()) {
            connect(application, &QCoreApplication::aboutToQuit, this,
                    &SingleInstance::stopTakingPaths);
        }
    }
    // Nobody answered on the socket, so a file there is left from an instance that ended
    // without removing it.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName)) {
        qWarning("Later launches cannot hand their files over: %s",
                 qPrintable(m_server->errorString()));
    }
}

void SingleInstance::stopTakingPaths() {
    if (m_server == nullptr) {
        return;
    }
    m_server->close();
    // Their launches see the connection close unanswered and run on their own.
    for (QLocalSocket* socket : m_server->findChildren<QLocalSocket*>()) {
        socket->abort();
    }
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, received] { take(*socket, *received); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void SingleInstance::take(QLocalSocket& socket, QByteArray& received) {
    if (socket.state() != QLocalSocket::ConnectedState) {
        return;
    }
    received.append(socket.readAll());
    if (received.size() > largestHandOver) {
        received.clear();
        socket.abort();
        return;
    }
    QDataStream stream(received);
    stream.setVersion(streamVersion);
    quint32 magic = 0;
    stream >> magic;
    if (stream.status() != QDataStream::Ok) {
        return;
    }
    if (magic != handOverMagic) {
        socket.abort();
        return;
    }
    // The list is read path by path rather than as a whole: its stated count would be taken
    // at its word and room made for that many paths before any arrived. Each path takes at
    // least the four bytes of its length, so the list grows only with the bytes received.
    quint32 count = 0;
    stream >> count;
    if (stream.status() == QDataStream::ReadPastEnd) {
        return;
    }
    if (count > largestHandOver / sizeof(quint32)) {
        socket.abort();
        return;
    }
    QStringList paths;
    for (quint32 index = 0; index < count && stream.status() == QDataStream::Ok; ++index) {
        QString path;
        stream >> path;
        paths.append(path);
    }
    if (stream.status() == QDataStream::ReadPastEnd) {
        // The rest is still on its way.
        return;
    }
    if (stream.status() != QDataStream::Ok) {
        socket.abort();
        return;
    }
    received.clear();
    QByteArray answer;
    QDataStream reply(&answer, QIODevice::WriteOnly);
    reply.setVersion(streamVersion);
    reply << takenMagic;
    socket.write(answer);
    socket.flush();
    // A launch that stopped waiting has gone its own way with these files.
    if (socket.state() != QLocalSocket::ConnectedState || socket.bytesToWrite() > 0) {
        socket.abort();
        return;
    }
    socket.disconnectFromServer();
    emit pathsReceived(paths);
}
