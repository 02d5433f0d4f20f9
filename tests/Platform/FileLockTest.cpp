#include "Platform/FileLock.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

QString madeFile(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    return path;
}

} // namespace

// A writer waits for another holder only as long as its patience, says when it begins to wait,
// and takes the lock as soon as the holder lets go; nothing at the path is told apart from a
// holder.
TEST(FileLockTest, AWriterWaitsForTheHolderOnlyAsLongAsItsPatience) {
    const QTemporaryDir dir;
    const QString path = madeFile(dir, "project.orsan");
    std::optional<FileLock> holder = FileLock::hold(path);
    ASSERT_TRUE(holder);

    int waits = 0;
    const auto refused =
        FileLock::waitForFile(path, std::chrono::milliseconds(60), [&] { ++waits; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), FileLock::FileRefusal::held);
    EXPECT_EQ(waits, 1);

    std::thread lettingGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        holder.reset();
    });
    const auto taken = FileLock::waitForFile(path, std::chrono::seconds(60));
    lettingGo.join();
    ASSERT_TRUE(taken);
    EXPECT_TRUE(taken->locks(path));

    EXPECT_EQ(
        FileLock::waitForFile(dir.filePath("none.orsan"), std::chrono::milliseconds(0)).error(),
        FileLock::FileRefusal::missing);
    EXPECT_EQ(FileLock::waitForFile(dir.path(), std::chrono::milliseconds(0)).error(),
              FileLock::FileRefusal::missing);
}

// Readers share the file with each other and hold a writer off while they read; a reader waits
// for a writer to let go, or gives up when it does not.
TEST(FileLockTest, ReadersShareTheFileAndHoldWritersOff) {
    const QTemporaryDir dir;
    const QString path = madeFile(dir, "project.orsan");
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const int otherReader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(FileLock::waitToRead(reader, std::chrono::milliseconds(0)));
    ASSERT_TRUE(FileLock::waitToRead(otherReader, std::chrono::milliseconds(0)));
    EXPECT_FALSE(FileLock::waitForFile(path, std::chrono::milliseconds(0)));
    EXPECT_FALSE(FileLock::isHeld(path));
    ::close(reader);
    ::close(otherReader);

    auto taken = FileLock::waitForFile(path, std::chrono::milliseconds(0));
    ASSERT_TRUE(taken);
    std::optional<FileLock> writer(*std::move(taken));
    const int waiting = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(FileLock::waitToRead(waiting, std::chrono::milliseconds(30)));
    std::thread lettingGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        writer.reset();
    });
    EXPECT_TRUE(FileLock::waitToRead(waiting, std::chrono::seconds(60)));
    lettingGo.join();
    ::close(waiting);
}

// A holder in another process that is stopped keeps the lock; killed, it lets go at once.
//
// The holder is one process and nothing else holds the lock: the shell opens the file, has
// flock(1) lock that open file and end, says so, and becomes sleep(1) in the same process, which
// keeps the file open. (flock -o locks, then forks its command, whose copy of the descriptor holds
// the lock until that child has run far enough to close it: on a busy machine, past the holder's
// end.) Killed, the holder leaves nothing running.
TEST(FileLockTest, ALockEndsWithItsProcess) {
    const QTemporaryDir dir;
    const QString path = madeFile(dir, "project.orsan");
    QProcess holder;
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 9<\"$1\" && flock -x 9 && echo held && exec sleep 600"),
                  QStringLiteral("sh"), path});
    ASSERT_TRUE(holder.waitForStarted(30'000));
    while (!holder.canReadLine() && holder.waitForReadyRead(60'000)) {
    }
    ASSERT_EQ(holder.readLine().trimmed(), "held") << holder.readAllStandardError().toStdString();
    EXPECT_TRUE(FileLock::isHeld(path));
    ASSERT_EQ(::kill(static_cast<pid_t>(holder.processId()), SIGSTOP), 0);
    EXPECT_FALSE(FileLock::waitForFile(path, std::chrono::milliseconds(20)));

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(30'000));
    EXPECT_FALSE(FileLock::isHeld(path));
    EXPECT_TRUE(FileLock::waitForFile(path, std::chrono::milliseconds(0)));
}
