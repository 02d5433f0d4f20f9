/*
 * Bookmarks files in a temporary folder, moves or changes them, and checks the path and staleness
 * that resolving then gives. A file at the recorded path is accepted even when it is a different
 * one; a renamed file is found in its old folder by its identity on disk, checked against size and
 * modification time where the record has them. A fresh folder for each test keeps leftover files
 * out of that search.
 */
#include "Platform/FileBookmark.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Returns void because ASSERT needs it; a failure here leaves only this helper, and the calling
// test runs on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// EXPECT rather than ASSERT, since a value is returned: a failed creation marks the test failed
// and hands back an empty array.
QByteArray bookmarkOf(const QString& path) {
    const auto data = FileBookmark::create(path, FileBookmark::CreationOption::withSecurityScope);
    EXPECT_TRUE(data.has_value());
    return data.value_or(QByteArray());
}

} // namespace

TEST(FileBookmark, ResolvesAnUntouchedFileToItsPathWithoutStaleness) {
    QTemporaryDir dir;
    const QString movie = dir.filePath("a.mov");
    // The folder "sub" is never made, so the path below works only if its steps are removed as
    // text before the disk is asked.
    writeFile(movie, "movie");
    // A path with "." and ".." steps is stored cleaned.
    const QByteArray data = bookmarkOf(dir.path() + "/./sub/../a.mov");

    const auto resolved =
        FileBookmark::resolve(data, FileBookmark::ResolutionOption::withSecurityScope);
    ASSERT_TRUE(resolved.has_value()) << resolved.error().description.toStdString();
    EXPECT_EQ(*resolved, (FileBookmark::Resolution{movie, false}));
}

TEST(FileBookmark, FindsAFileRenamedInItsFolderAndReportsItStale) {
    QTemporaryDir dir;
    writeFile(dir.filePath("a.mov"), "movie");
    // A second file in the folder, so that taking just any file found there would give the wrong
    // path.
    writeFile(dir.filePath("other.mov"), "other");
    const QByteArray data = bookmarkOf(dir.filePath("a.mov"));
    // A rename keeps inode, size and modification time, so the record still fits the file under
    // its new name.
    ASSERT_TRUE(QFile::rename(dir.filePath("a.mov"), dir.filePath("renamed.mov")));

    const auto resolved =
        FileBookmark::resolve(data, FileBookmark::ResolutionOption::withoutUserInterface);
    ASSERT_TRUE(resolved.has_value()) << resolved.error().description.toStdString();
    EXPECT_EQ(*resolved, (FileBookmark::Resolution{dir.filePath("renamed.mov"), true}));
}

TEST(FileBookmark, ANewFileThatInheritedTheInodeIsNotTakenForTheRenamedOne) {
    // A deleted file's inode number goes to the next file made in the folder. The same inode
    // with another size or modification time stands in for that here, deterministically.
    struct Case {
        const char* name;
        QByteArray content;
        bool touch;
    };
    // The first case goes from 5 bytes to 16; the second writes the same 5 bytes, so only the time
    // can tell it apart.
    for (const Case& c :
         {Case{"other size", "a longer picture", false}, Case{"other time", "movie", true}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        writeFile(dir.filePath("a.mov"), "movie");
        const QByteArray data = bookmarkOf(dir.filePath("a.mov"));
        ASSERT_TRUE(QFile::rename(dir.filePath("a.mov"), dir.filePath("settings.plist")));
        {
            // Truncating writes into the same file and keeps its inode. The block closes the file,
            // so no buffered write can alter the time set afterwards.
            QFile file(dir.filePath("settings.plist"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.content);
        }
        if (c.touch) {
            QFile file(dir.filePath("settings.plist"));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // A whole hour back, so the time differs from the recorded one however coarse the file
            // system's clock is.
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                         QFileDevice::FileModificationTime));
        }

        const auto resolved =
            FileBookmark::resolve(data, FileBookmark::ResolutionOption::withSecurityScope);
        EXPECT_FALSE(resolved.has_value());
    }
}

TEST(FileBookmark, AReferenceWithoutSizeAndTimeStillFindsItsRenamedFile) {
    QTemporaryDir dir;
    writeFile(dir.filePath("a.mov"), "movie");
    auto record = nlohmann::json::parse(bookmarkOf(dir.filePath("a.mov")).toStdString());
    // With both keys gone there is nothing to compare them with, and the search must accept the
    // file without that check.
    record.erase("size");
    record.erase("modifiedNanoseconds");
    ASSERT_TRUE(QFile::rename(dir.filePath("a.mov"), dir.filePath("b.mov")));

    const auto resolved = FileBookmark::resolve(QByteArray::fromStdString(record.dump()),
                                                FileBookmark::ResolutionOption::withSecurityScope);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(*resolved, (FileBookmark::Resolution{dir.filePath("b.mov"), true}));
}

TEST(FileBookmark, AFileReplacedUnderTheSameNameResolvesThereAsStale) {
    QTemporaryDir dir;
    writeFile(dir.filePath("a.mov"), "first cut");
    const QByteArray data = bookmarkOf(dir.filePath("a.mov"));
    // Written beside and renamed over, as editors save: the new file has another inode.
    writeFile(dir.filePath("new.mov"), "second cut");
    // The plain rename call replaces an existing file, which QFile::rename refuses to do.
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("new.mov")).constData(),
                       QFile::encodeName(dir.filePath("a.mov")).constData()),
              0);

    const auto resolved =
        FileBookmark::resolve(data, FileBookmark::ResolutionOption::withSecurityScope);
    ASSERT_TRUE(resolved.has_value());
    // The path is unchanged and still stale: staleness also tells that another file now lies
    // there.
    EXPECT_EQ(*resolved, (FileBookmark::Resolution{dir.filePath("a.mov"), true}));
}

TEST(FileBookmark, FailsForFilesMovedAwayMissingFilesAndForeignData) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    writeFile(dir.filePath("a.mov"), "movie");
    const QByteArray data = bookmarkOf(dir.filePath("a.mov"));
    // The move keeps the file's inode, size and time, so the failure below shows that the search
    // does not go into subfolders.
    ASSERT_TRUE(QFile::rename(dir.filePath("a.mov"), dir.filePath("elsewhere/a.mov")));

    const auto option = FileBookmark::ResolutionOption::withSecurityScope;
    EXPECT_FALSE(FileBookmark::resolve(data, option).has_value());
    EXPECT_FALSE(
        FileBookmark::create(dir.filePath("missing.mov"), FileBookmark::CreationOption::none)
            .has_value());
    // The explicit length 9 keeps the bytes after the NUL, where a plain literal would end at 4.
    // In the last entry the part before the NUL would resolve by itself, so it fails only if the
    // trailing bytes are noticed.
    for (const QByteArray& foreign :
         {QByteArray(), QByteArray("book\x00mark", 9), QByteArray("[1,2]"),
          QByteArray(R"({"path":"relative/a.mov","device":1,"inode":2})"),
          QByteArray(R"({"path":"/tmp/a.mov","device":-1,"inode":2})"),
          QByteArray(R"({"path":"/tmp/a.mov","inode":2})"),
          // A sound record of a file that is there, with bytes after a NUL.
          bookmarkOf(dir.filePath("elsewhere/a.mov")) + QByteArray(1, '\0') + "x"}) {
        const auto resolved = FileBookmark::resolve(foreign, option);
        ASSERT_FALSE(resolved.has_value()) << foreign.toStdString();
        // The text is compared because a record naming an absent file would fail as well, but for
        // another reason.
        EXPECT_EQ(resolved.error().description, "The bookmark data are damaged.");
    }
}
