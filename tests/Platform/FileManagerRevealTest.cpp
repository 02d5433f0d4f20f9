/*
 * Checks that revealing a path asks a file manager over D-Bus to show it, and falls back to
 * opening the containing folder when that fails. A fake service in the test process answers on a
 * private daemon, and a callback collects the folders that would be opened. The request leaves on
 * one connection and arrives on another, so the tests wait for its effect before they look at
 * either record. Only the case with no bus expects the folder before the call returns.
 */
#include "Platform/FileManagerReveal.h"

#include "support/EventLoopWaiting.h"
#include "support/PrivateDBusDaemon.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A file manager's FileManager1 service: records what it is asked to show, or refuses.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    bool refuses = false;
    std::vector<QStringList> shownItems;

public slots:
    // The request is recorded before the refusal, so a refused one is found in shownItems too. The
    // error reply works only inside a slot called over D-Bus; without it QtDBus sends the empty
    // reply itself once the slot returns.
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shownItems.push_back(uris);
        if (refuses) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                           QStringLiteral("cannot show"));
        }
    }
};

class FileManagerRevealTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body. Only the folders are made: the log files the
    // tests name do not exist on disk.
    void SetUp() override {
        ASSERT_TRUE(daemon.isRunning());
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Мои логи/2024")));
    }

    // Tests that need a file manager call this before reveal; the others leave the service name
    // without an owner. ExportAllSlots is what makes ShowItems callable over the bus.
    bool startFileManager() {
        QDBusConnection bus = daemon.connection(QStringLiteral("file manager"));
        return bus.registerService(FileManagerReveal::service) &&
               bus.registerObject(FileManagerReveal::path, &fileManager,
                                  QDBusConnection::ExportAllSlots);
    }

    // Declared first and so destroyed last: the daemon outlives the fake service registered on it.
    PrivateDBusDaemon daemon;
    QTemporaryDir folder;
    FakeFileManager fileManager;
    std::vector<QUrl> openedFolders;
};

// The file manager is asked for the item's URI, encoded, and no folder is opened.
TEST_F(FileManagerRevealTest, TheFileManagerShowsTheItem) {
    ASSERT_TRUE(startFileManager());
    FileManagerReveal reveal(daemon.connection(QStringLiteral("app")),
                             [this](const QUrl& folder) { openedFolders.push_back(folder); });
    const QString log = folder.filePath(QStringLiteral("Мои логи/2024/frame-sync #1.log"));

    reveal.reveal(log);

    ASSERT_TRUE(waitUntil([&] { return !fileManager.shownItems.empty(); }));
    // Slashes are kept and the other special characters are escaped: a bare # would start a URI
    // fragment and cut the file name short.
    const QString expected =
        QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(log, "/"));
    EXPECT_EQ(fileManager.shownItems[0], QStringList{expected});
    EXPECT_TRUE(expected.contains(QStringLiteral("%D0%9C")) &&
                expected.contains(QStringLiteral("%20%231.log")))
        << expected.toStdString();
    // A folder is shown as an item too; a relative path is taken from the working folder.
    const QString workingFolder = QDir::currentPath();
    // The working folder is put back right after the call, so the test passes only if reveal makes
    // the path absolute before it returns.
    QDir::setCurrent(folder.path());
    reveal.reveal(QStringLiteral("Мои логи"));
    QDir::setCurrent(workingFolder);
    ASSERT_TRUE(waitUntil([&] { return fileManager.shownItems.size() == 2; }));
    EXPECT_EQ(QUrl(fileManager.shownItems[1].value(0)).toLocalFile(),
              folder.filePath(QStringLiteral("Мои логи")));
    // The answers to both came without opening a folder: the answer to a refused request,
    // which comes after them, is the first to open one.
    fileManager.refuses = true;
    // Folder x was never created, so the folder to open comes from the path alone.
    reveal.reveal(folder.filePath(QStringLiteral("x/y.log")));
    ASSERT_TRUE(waitUntil([&] { return !openedFolders.empty(); }));
    EXPECT_EQ(openedFolders,
              (std::vector<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("x")))}));
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerTheContainingFolderOpens) {
    FileManagerReveal reveal(daemon.connection(QStringLiteral("app")),
                             [this](const QUrl& folder) { openedFolders.push_back(folder); });
    reveal.reveal(folder.filePath(QStringLiteral("Мои логи/2024/frame-sync.log")));

    ASSERT_TRUE(waitUntil([&] { return !openedFolders.empty(); }));
    EXPECT_EQ(openedFolders[0],
              QUrl::fromLocalFile(folder.filePath(QStringLiteral("Мои логи/2024"))));
}

TEST_F(FileManagerRevealTest, AFileManagerThatRefusesLeavesTheContainingFolder) {
    ASSERT_TRUE(startFileManager());
    fileManager.refuses = true;
    FileManagerReveal reveal(daemon.connection(QStringLiteral("app")),
                             [this](const QUrl& folder) { openedFolders.push_back(folder); });
    reveal.reveal(folder.filePath(QStringLiteral("Мои логи/2024/frame-sync.log")));

    ASSERT_TRUE(waitUntil([&] { return !openedFolders.empty(); }));
    EXPECT_EQ(fileManager.shownItems.size(), 1u);
    EXPECT_EQ(
        openedFolders,
        (std::vector<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("Мои логи/2024")))}));
}

TEST_F(FileManagerRevealTest, WithoutABusTheContainingFolderOpensAtOnce) {
    FileManagerReveal reveal(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/orsan-bus"),
                                      QStringLiteral("no bus")),
        [this](const QUrl& folder) { openedFolders.push_back(folder); });
    reveal.reveal(folder.filePath(QStringLiteral("Мои логи/2024/frame-sync.log")));
    EXPECT_EQ(
        openedFolders,
        (std::vector<QUrl>{QUrl::fromLocalFile(folder.filePath(QStringLiteral("Мои логи/2024")))}));
    // Drops the named connection from QtDBus's process-wide list, where it would otherwise stay
    // under this name after the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("no bus"));
}

} // namespace

#include "FileManagerRevealTest.moc"
