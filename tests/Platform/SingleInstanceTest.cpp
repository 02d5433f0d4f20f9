#include "Platform/SingleInstance.h"

#include "support/EventLoopWaiting.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

struct LaterLaunch {
    SingleInstance::Role role = SingleInstance::Role::first;
    bool listens = false;
};

// A later launch made in this process. It waits for the first instance's answer, which this
// thread's event loop gives, so it claims on a thread of its own while this one runs the loop.
LaterLaunch launchLater(const QString& settingsFolder, const QStringList& paths) {
    std::future<LaterLaunch> launch = std::async(std::launch::async, [settingsFolder, paths] {
        SingleInstance later(settingsFolder);
        const SingleInstance::Role role = later.claim(paths);
        return LaterLaunch{role, later.isListening()};
    });
    EXPECT_TRUE(waitUntil(
        [&] { return launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return launch.get();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QString settingsFolder(const QString& name) const {
        return home.filePath(name + QStringLiteral("/Orsan"));
    }

    // Records what the instance hears from later launches.
    void listenTo(SingleInstance& instance) {
        QObject::connect(&instance, &SingleInstance::pathsReceived,
                         [this](const QStringList& paths) { received.push_back(paths); });
    }

    QTemporaryDir home;
    std::vector<QStringList> received;
};

// The first claim listens; a later one for the same folder hands its paths over, absolute, and
// answers second.
TEST_F(SingleInstanceTest, ALaterLaunchHandsItsPathsToTheFirst) {
    SingleInstance first(settingsFolder(QStringLiteral("a")));
    listenTo(first);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::first);
    EXPECT_TRUE(first.isListening());

    const QString workingFolder = QDir::currentPath();
    QDir::setCurrent(home.path());
    const LaterLaunch later =
        launchLater(settingsFolder(QStringLiteral("a")),
                    {QStringLiteral("Cut 1.orsan"), QStringLiteral("/media/Reel 2.mov"),
                     QStringLiteral("Монтаж/Reel 3.mp4")});
    QDir::setCurrent(workingFolder);

    EXPECT_EQ(later.role, SingleInstance::Role::second);
    EXPECT_FALSE(later.listens);
    // Answered means taken: the paths are there by the time the launch ends.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (QStringList{home.filePath(QStringLiteral("Cut 1.orsan")),
                                        QStringLiteral("/media/Reel 2.mov"),
                                        home.filePath(QStringLiteral("Монтаж/Reel 3.mp4"))}));

    // A launch without files is handed over too, as an empty list, and later launches keep
    // reaching the first.
    EXPECT_EQ(launchLater(settingsFolder(QStringLiteral("a")), {}).role,
              SingleInstance::Role::second);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], QStringList{});
}

TEST_F(SingleInstanceTest, AnotherSettingsFolderIsAnInstanceOfItsOwn) {
    SingleInstance first(settingsFolder(QStringLiteral("a")));
    SingleInstance other(settingsFolder(QStringLiteral("b")));
    EXPECT_NE(first.serverName(), other.serverName());
    EXPECT_EQ(first.claim({}), SingleInstance::Role::first);
    EXPECT_EQ(other.claim({QStringLiteral("/x.orsan")}), SingleInstance::Role::first);
    EXPECT_TRUE(other.isListening());
    // The same folder written another way is the same instance.
    EXPECT_EQ(SingleInstance(settingsFolder(QStringLiteral("a")) + QStringLiteral("/../Orsan/"))
                  .serverName(),
              first.serverName());
}

// An instance that ended without cleaning up left its socket file: the next launch takes the
// place instead of handing its files to nobody.
TEST_F(SingleInstanceTest, ASocketLeftByACrashedInstanceIsReplaced) {
    SingleInstance instance(settingsFolder(QStringLiteral("a")));
    const QByteArray socketPath = QFile::encodeName(instance.serverName());
    QLocalServer::removeServer(instance.serverName());
    const int leftOver = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(leftOver, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), static_cast<qsizetype>(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<size_t>(socketPath.size()));
    ASSERT_EQ(bind(leftOver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(leftOver);
    ASSERT_TRUE(QFileInfo::exists(instance.serverName()));

    listenTo(instance);
    EXPECT_EQ(instance.claim({}), SingleInstance::Role::first);
    EXPECT_TRUE(instance.isListening());
    EXPECT_EQ(launchLater(settingsFolder(QStringLiteral("a")), {QStringLiteral("/x.orsan")}).role,
              SingleInstance::Role::second);
    EXPECT_EQ(received.size(), 1u);
}

// Only the user may connect, and the socket goes with the instance.
TEST_F(SingleInstanceTest, TheSocketIsTheUsersOnlyAndGoesWithTheInstance) {
    QString name;
    {
        SingleInstance instance(settingsFolder(QStringLiteral("a")));
        ASSERT_EQ(instance.claim({}), SingleInstance::Role::first);
        name = instance.serverName();
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(name).constData(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0077, 0u) << std::oct << status.st_mode;
        EXPECT_EQ(status.st_uid, geteuid());
    }
    EXPECT_FALSE(QFileInfo::exists(name));
    SingleInstance next(settingsFolder(QStringLiteral("a")));
    EXPECT_EQ(next.claim({}), SingleInstance::Role::first);
}

// What is not a hand-over (another program's bytes, a cut message) is not taken for one.
TEST_F(SingleInstanceTest, BytesThatAreNoHandOverAreIgnored) {
    SingleInstance instance(settingsFolder(QStringLiteral("a")));
    listenTo(instance);
    ASSERT_EQ(instance.claim({}), SingleInstance::Role::first);
    for (const QByteArray& bytes : {QByteArray("GET / HTTP/1.0\r\n\r\n"),
                                    QByteArray::fromHex("4f52534e000000"), QByteArray()}) {
        QLocalSocket stranger;
        stranger.connectToServer(instance.serverName());
        ASSERT_TRUE(stranger.waitForConnected(2000));
        stranger.write(bytes);
        stranger.waitForBytesWritten(2000);
        stranger.disconnectFromServer();
    }
    ASSERT_EQ(
        launchLater(settingsFolder(QStringLiteral("a")), {QStringLiteral("/after.orsan")}).role,
        SingleInstance::Role::second);
    EXPECT_EQ(received, (std::vector<QStringList>{{QStringLiteral("/after.orsan")}}));
}

// Sent is not taken. An instance that is quitting reads what a launch sends but takes none of
// it: whether it closes the connection or never accepts it (its event loop is over while the
// socket still listens), the launch runs on its own and its files open there.
TEST_F(SingleInstanceTest, ALaunchThatIsNotAnsweredRunsOnItsOwn) {
    const QString folder = settingsFolder(QStringLiteral("a"));
    const QString name = SingleInstance(folder).serverName();
    {
        QLocalServer quitting;
        QLocalServer::removeServer(name);
        ASSERT_TRUE(quitting.listen(name));
        int readBytes = 0;
        QObject::connect(&quitting, &QLocalServer::newConnection, [&] {
            QLocalSocket* socket = quitting.nextPendingConnection();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&readBytes, socket] {
                readBytes += static_cast<int>(socket->readAll().size());
                socket->abort();
            });
        });
        const LaterLaunch later = launchLater(folder, {QStringLiteral("/late.orsan")});
        EXPECT_GT(readBytes, 0);
        EXPECT_EQ(later.role, SingleInstance::Role::first);
    }
    {
        const QByteArray socketPath = QFile::encodeName(name);
        QLocalServer::removeServer(name);
        const int ended = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(ended, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(),
                    static_cast<size_t>(socketPath.size()));
        ASSERT_EQ(bind(ended, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(ended, 8), 0);
        SingleInstance later(folder);
        listenTo(later);
        EXPECT_EQ(later.claim({QStringLiteral("/late.orsan")}), SingleInstance::Role::first);
        EXPECT_TRUE(later.isListening());
        close(ended);
        // The launch that ran on its own is the instance later launches reach.
        EXPECT_EQ(launchLater(folder, {QStringLiteral("/later.orsan")}).role,
                  SingleInstance::Role::second);
        EXPECT_EQ(received, (std::vector<QStringList>{{QStringLiteral("/later.orsan")}}));
    }
}

// An instance that stops taking paths (it is quitting) lets go of the socket at once: a launch
// from then on is an instance of its own, and the one that stopped hears nothing more.
TEST_F(SingleInstanceTest, AnInstanceThatStoppedTakingPathsLeavesLaterLaunchesToANewOne) {
    SingleInstance first(settingsFolder(QStringLiteral("a")));
    listenTo(first);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::first);
    first.stopTakingPaths();
    EXPECT_FALSE(first.isListening());

    SingleInstance next(settingsFolder(QStringLiteral("a")));
    std::vector<QStringList> heardByNext;
    QObject::connect(&next, &SingleInstance::pathsReceived,
                     [&](const QStringList& paths) { heardByNext.push_back(paths); });
    EXPECT_EQ(next.claim({QStringLiteral("/during.orsan")}), SingleInstance::Role::first);
    EXPECT_EQ(
        launchLater(settingsFolder(QStringLiteral("a")), {QStringLiteral("/after.orsan")}).role,
        SingleInstance::Role::second);
    EXPECT_EQ(heardByNext, (std::vector<QStringList>{{QStringLiteral("/after.orsan")}}));
    EXPECT_TRUE(received.empty());
}

// A real second launch: another process with the same settings home hands its files over and
// ends; the settings folder comes from XDG_CONFIG_HOME as for the application.
TEST_F(SingleInstanceTest, ASecondProcessHandsItsFilesOverAndEnds) {
    const QString configHome = home.filePath(QStringLiteral("config"));
    ScopedEnvironmentVariable variable("XDG_CONFIG_HOME", configHome.toUtf8());
    ASSERT_EQ(SingleInstance::standardSettingsFolder(), configHome + QStringLiteral("/Orsan"));
    SingleInstance first;
    listenTo(first);
    ASSERT_EQ(first.claim({}), SingleInstance::Role::first);

    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    launch.setProcessEnvironment(environment);
    launch.setWorkingDirectory(home.path());
    launch.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/single_instance_probe"),
                 {QStringLiteral("Cut 1.orsan"), QStringLiteral("/media/Reel 2.mov")});
    ASSERT_TRUE(waitUntil([&] { return launch.state() == QProcess::NotRunning; }));
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    EXPECT_EQ(launch.readAllStandardOutput().trimmed(), QByteArray("second"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], (QStringList{home.filePath(QStringLiteral("Cut 1.orsan")),
                                        QStringLiteral("/media/Reel 2.mov")}));

    // With another home the launch is an instance of its own.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("other")));
    launch.setProcessEnvironment(environment);
    launch.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/single_instance_probe"), {});
    ASSERT_TRUE(waitUntil([&] { return launch.state() == QProcess::NotRunning; }));
    EXPECT_EQ(launch.readAllStandardOutput().trimmed(), QByteArray("first"));
    EXPECT_EQ(received.size(), 1u);
}

} // namespace

namespace {

// The most address space the process has ever held (VmPeak). A reservation of gigabytes raises
// it even where nothing is written into it, as on a machine that overcommits.
qint64 peakAddressSpaceBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    EXPECT_TRUE(status.open(QIODevice::ReadOnly));
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmPeak:")) {
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    ADD_FAILURE() << "no VmPeak in /proc/self/status";
    return 0;
}

} // namespace

// A hand-over's count of paths is believed only as far as the bytes received bear it out: nine
// bytes that state some 160 million paths (room for them is 3.7 GB) or a count that no message
// within the bounds could hold make the running instance reserve nothing, and it goes on taking
// launches.
TEST_F(SingleInstanceTest, AVastPathCountInAShortMessageReservesNothing) {
    SingleInstance instance(settingsFolder(QStringLiteral("a")));
    listenTo(instance);
    ASSERT_EQ(instance.claim({}), SingleInstance::Role::first);
    const qint64 peakBefore = peakAddressSpaceBytes();
    for (const QByteArray& bytes : {QByteArray::fromHex("4f52534e"
                                                        "09999999"
                                                        "00"),
                                    QByteArray::fromHex("4f52534e"
                                                        "ffffffff"),
                                    QByteArray::fromHex("4f52534e"
                                                        "00000400"
                                                        "00000002"
                                                        "0041")}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QLocalSocket stranger;
        stranger.connectToServer(instance.serverName());
        ASSERT_TRUE(stranger.waitForConnected(2000));
        stranger.write(bytes);
        ASSERT_TRUE(stranger.waitForBytesWritten(2000));
        // The later launch is answered only after the instance has read what came before it.
        ASSERT_EQ(
            launchLater(settingsFolder(QStringLiteral("a")), {QStringLiteral("/after.orsan")}).role,
            SingleInstance::Role::second);
        stranger.abort();
    }
    EXPECT_EQ(received, (std::vector<QStringList>(3, {QStringLiteral("/after.orsan")})));
    // A few threads and buffers at most, never room for millions of paths.
    EXPECT_LT(peakAddressSpaceBytes() - peakBefore, qint64{1} << 30);
}
