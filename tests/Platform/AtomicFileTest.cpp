#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(AtomicFileTest, AStagedFileReplacesTheTargetOnlyWhenCommitted) {
    QTemporaryDir dir;
    const QString target = dir.filePath("cut.txt");
    const QString temporary = dir.filePath(".cut.txt.writing");
    ASSERT_TRUE(AtomicFile::write(target, "old").has_value());

    {
        auto dropped = AtomicFile::stage(target, temporary, "dropped");
        ASSERT_TRUE(dropped.has_value());
        EXPECT_EQ(contents(temporary), "dropped");
    }
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(contents(target), "old");

    auto staged = AtomicFile::stage(target, temporary, "new");
    ASSERT_TRUE(staged.has_value());
    EXPECT_TRUE(staged->commit().has_value());
    EXPECT_EQ(contents(target), "new");
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cut.txt"});
}

TEST(AtomicFileTest, StagingInAMissingFolderNamesTheStepAndTheReason) {
    QTemporaryDir dir;
    const auto staged = AtomicFile::stage(dir.filePath("gone/cut.txt"),
                                          dir.filePath("gone/.cut.txt.writing"), "bytes");
    ASSERT_FALSE(staged.has_value());
    EXPECT_EQ(staged.error(),
              (AtomicFile::Failure{AtomicFile::Failure::Step::creatingTemporaryFile, ENOENT}));
}
