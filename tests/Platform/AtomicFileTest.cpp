#include "Platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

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

// A file reached through a link (absolute, relative, or a link to a link) is replaced where it
// lies; the links stay links. A link that leads nowhere is refused and nothing is written.
TEST(AtomicFileTest, AWriteThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("real"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("links"));
    const QString target = dir.filePath("real/settings.plist");
    const auto link = [&](const QString& name, const QString& text) {
        const QString path = dir.filePath("links/" + name);
        EXPECT_EQ(
            ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(path).constData()), 0);
        return path;
    };
    const QString absolute = link("absolute", target);
    const QString relative = link("relative", "../real/settings.plist");
    const QString chained = link("chained", "relative");
    const QString dangling = link("dangling", "../real/missing.plist");
    const QStringList links{"absolute", "chained", "dangling", "relative"};

    for (const QString& path : {absolute, relative, chained}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(AtomicFile::write(target, "old").has_value());
        const auto written = AtomicFile::write(path, "new " + path.toUtf8());
        ASSERT_TRUE(written.has_value()) << written.error().toStdString();
        EXPECT_EQ(contents(target), "new " + path.toUtf8());
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(
            QDir(dir.filePath("links"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            links);
        EXPECT_EQ(
            QDir(dir.filePath("real"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{"settings.plist"});
    }
    EXPECT_EQ(AtomicFile::finalTarget(chained), QFileInfo(target).canonicalFilePath());
    EXPECT_EQ(AtomicFile::finalTarget(target), target);

    const auto refused = AtomicFile::write(dangling, "bytes");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().startsWith("following the link: "))
        << refused.error().toStdString();
    EXPECT_EQ(AtomicFile::finalTarget(dangling).error(),
              (AtomicFile::Failure{AtomicFile::Failure::Step::followingLink, ENOENT}));
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("real/missing.plist")));
}
