#include "Platform/SingleInstance.h"

#include "support/EventLoopWaiting.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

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
    SingleInstance later(settingsFolder(QStringLiteral("a")));
    const SingleInstance::Role role =
        later.claim({QStringLiteral("Cut 1.orsan"), QStringLiteral("/media/Reel 2.mov"),
                     QStringLiteral("Монтаж/Reel 3.mp4")});
    QDir::setCurrent(workingFolder);

    EXPECT_EQ(role, SingleInstance::Role::second);
    EXPECT_FALSE(later.isListening());
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], (QStringList{home.filePath(QStringLiteral("Cut 1.orsan")),
                                        QStringLiteral("/media/Reel 2.mov"),
                                        home.filePath(QStringLiteral("Монтаж/Reel 3.mp4"))}));

    // A launch without files is handed over too, as an empty list, and later launches keep
    // reaching the first.
    SingleInstance third(settingsFolder(QStringLiteral("a")));
    EXPECT_EQ(third.claim({}), SingleInstance::Role::second);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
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
    SingleInstance later(settingsFolder(QStringLiteral("a")));
    EXPECT_EQ(later.claim({QStringLiteral("/x.orsan")}), SingleInstance::Role::second);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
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
    SingleInstance later(settingsFolder(QStringLiteral("a")));
    ASSERT_EQ(later.claim({QStringLiteral("/after.orsan")}), SingleInstance::Role::second);
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<QStringList>{{QStringLiteral("/after.orsan")}}));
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
