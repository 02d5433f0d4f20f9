#include "Project/MediaPathResolution.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

void touchFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(MediaPathResolution, RelativePathStepsUpOnlyWhenTwoLeadingComponentsAreShared) {
    struct Case {
        const char* project;
        const char* movie;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"/Users/ann/Film/cut.orsan", "/Users/ann/Media/a.mov", "../Media/a.mov"},
        {"/Users/ann/Film/cut.orsan", "/Users/ann/Film/a.mov", "a.mov"},
        {"/Users/ann/Film/cut.orsan", "/Users/ann/Film/Media/a.mov", "Media/a.mov"},
        // Shared: "/" and "Volumes".
        {"/Volumes/A/Film/cut.orsan", "/Volumes/B/a.mov", "../../B/a.mov"},
        // Only the root is shared.
        {"/Users/ann/cut.orsan", "/Applications/a.mov", std::nullopt},
        {"/cut.orsan", "/a.mov", std::nullopt},
        // Letter case counts.
        {"/Users/ann/Film/cut.orsan", "/users/ann/Film/a.mov", std::nullopt},
        // The project's own folder as the target leaves nothing to name.
        {"/Users/ann/Film/cut.orsan", "/Users/ann/Film", std::nullopt},
        {"/Users/ann/Film/cut.orsan", "/Users/ann", ".."},
        // Paths are cleaned before they are compared.
        {"/Users/ann/./Film/../Film/cut.orsan", "/Users/ann/Media//a.mov", "../Media/a.mov"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MediaPathResolution::relativePath(c.project, c.movie), c.expected)
            << c.project << " → " << c.movie;
    }
}

TEST(MediaPathResolution, RelativePathsFollowSymbolicLinksAndReadBackToRegularFilesOnly) {
    QTemporaryDir dir;
    touchFile(dir.filePath("real/Film/cut.orsan"));
    touchFile(dir.filePath("real/Media/a.mov"));
    ASSERT_TRUE(QFile::link(dir.filePath("real/Film"), dir.filePath("linked")));

    // The project seen through the link lives in real/Film.
    const QString project = dir.filePath("linked/cut.orsan");
    const auto relative =
        MediaPathResolution::relativePath(project, dir.filePath("real/Media/a.mov"));
    ASSERT_EQ(relative, QString("../Media/a.mov"));

    const QString realProject = dir.filePath("real/Film/cut.orsan");
    EXPECT_EQ(MediaPathResolution::resolveRelativePath(realProject, *relative),
              dir.filePath("real/Media/a.mov"));
    EXPECT_EQ(MediaPathResolution::resolveRelativePath(realProject, "../Media"), std::nullopt);
    EXPECT_EQ(MediaPathResolution::resolveRelativePath(realProject, "../Media/b.mov"),
              std::nullopt);
    EXPECT_EQ(MediaPathResolution::resolveRelativePath(realProject, ""), std::nullopt);
    EXPECT_EQ(MediaPathResolution::resolveRelativePath(realProject, "../../../../../dev/null"),
              std::nullopt);
}

TEST(MediaPathResolution, LocateTriesTheRelativePathThenTheBookmarkAndFindsRegularFilesOnly) {
    QTemporaryDir dir;
    touchFile(dir.filePath("Film/cut.orsan"));
    touchFile(dir.filePath("Media/a.mov"));
    touchFile(dir.filePath("Elsewhere/a.mov"));
    const QString project = dir.filePath("Film/cut.orsan");

    PictureVersion version;
    version.id = QUuid::createUuid();
    version.displayName = "a.mov";
    const auto bookmark = SecurityScopedVideoStore::makeBookmark(dir.filePath("Elsewhere/a.mov"));
    ASSERT_TRUE(bookmark.has_value());
    version.bookmark = bookmark->data;
    version.bookmarkUsesSecurityScope = bookmark->usesSecurityScope;
    version.relativePath = "../Media/a.mov";

    using Outcome = MediaPathResolution::Outcome;
    EXPECT_EQ(MediaPathResolution::locate(version, project),
              Outcome::relativeToProject(dir.filePath("Media/a.mov")));
    // Without an open project file the relative path is not tried.
    EXPECT_EQ(MediaPathResolution::locate(version, std::nullopt),
              Outcome::bookmark(dir.filePath("Elsewhere/a.mov"), std::nullopt));

    // Renamed: found through the bookmark, which comes back refreshed.
    ASSERT_TRUE(QFile::rename(dir.filePath("Elsewhere/a.mov"), dir.filePath("Elsewhere/b.mov")));
    version.relativePath = "../Media/missing.mov";
    const Outcome renamed = MediaPathResolution::locate(version, project);
    EXPECT_EQ(renamed.kind, Outcome::Kind::bookmark);
    EXPECT_EQ(renamed.url, dir.filePath("Elsewhere/b.mov"));
    ASSERT_TRUE(renamed.refreshed.has_value());
    EXPECT_TRUE(renamed.refreshed->usesSecurityScope);

    // A folder now stands where the bookmark leads: not a movie.
    ASSERT_TRUE(QFile::remove(dir.filePath("Elsewhere/b.mov")));
    const auto folderBookmark = SecurityScopedVideoStore::makeBookmark(dir.filePath("Media"));
    ASSERT_TRUE(folderBookmark.has_value());
    version.bookmark = folderBookmark->data;
    EXPECT_EQ(MediaPathResolution::locate(version, project), Outcome::notFound());
}

// A project opened through a link to its folder (~/Film -> /mnt/raid/jobs/2024/Film) finds its
// movies by the relative paths its writer stored, beside it, below it and above it, with no
// bookmark to fall back on (as after a copy to another disk).
TEST(MediaPathResolution, AProjectInALinkedFolderFindsItsMoviesByTheirRelativePaths) {
    QTemporaryDir dir;
    const QString real = dir.filePath("raid/jobs/2024/Film");
    touchFile(real + "/cut.orsan");
    const QString beside = real + "/beside.mov";
    const QString below = real + "/Reels/below.mov";
    const QString above = dir.filePath("raid/jobs/2024/Media/above.mov");
    for (const QString& movie : {beside, below, above}) {
        touchFile(movie);
    }
    ASSERT_TRUE(QDir().mkpath(dir.filePath("home")));
    ASSERT_TRUE(QFile::link(real, dir.filePath("home/Film")));
    const QString project = dir.filePath("home/Film/cut.orsan");

    using Outcome = MediaPathResolution::Outcome;
    for (const QString& movie : {beside, below, above}) {
        SCOPED_TRACE(movie.toStdString());
        const auto relative = MediaPathResolution::relativePath(project, movie);
        ASSERT_TRUE(relative.has_value());
        PictureVersion version;
        version.id = QUuid::createUuid();
        version.relativePath = relative;
        const Outcome found = MediaPathResolution::locate(version, project);
        EXPECT_EQ(found.kind, Outcome::Kind::relativeToProject);
        EXPECT_EQ(QFileInfo(found.url).canonicalFilePath(), QFileInfo(movie).canonicalFilePath());
    }

    // A folder that became a link after the project was saved: the steps up, counted from the
    // folder as it was, are found from the folder as named.
    touchFile(dir.filePath("home/Media/moved.mov"));
    EXPECT_EQ(MediaPathResolution::resolveRelativePath(project, "../Media/moved.mov"),
              dir.filePath("home/Media/moved.mov"));
}

// The system reads a path only up to a NUL: a stored path holding one names another file, and a
// movie is never reported found there, by its relative path or by its bookmark.
TEST(MediaPathResolution, APathHoldingANulFindsNoMovie) {
    QTemporaryDir dir;
    touchFile(dir.filePath("Film/cut.orsan"));
    touchFile(dir.filePath("Film/a.mov"));
    const QString project = dir.filePath("Film/cut.orsan");
    const QString withNul = QStringLiteral("a.mov") + QChar(0) + QStringLiteral("junk");

    EXPECT_FALSE(MediaPathResolution::isRegularFile(dir.filePath("Film/") + withNul));
    EXPECT_EQ(MediaPathResolution::resolveRelativePath(project, withNul), std::nullopt);

    PictureVersion version;
    version.id = QUuid::createUuid();
    version.relativePath = withNul;
    EXPECT_EQ(MediaPathResolution::locate(version, project),
              MediaPathResolution::Outcome::notFound());

    const auto bookmark = SecurityScopedVideoStore::makeBookmark(dir.filePath("Film/a.mov"));
    ASSERT_TRUE(bookmark.has_value());
    nlohmann::json record = nlohmann::json::parse(bookmark->data.toStdString());
    record["path"] = (dir.filePath("Film/") + withNul).toStdString();
    version.relativePath.reset();
    version.bookmark = QByteArray::fromStdString(record.dump());
    version.bookmarkUsesSecurityScope = bookmark->usesSecurityScope;
    EXPECT_EQ(MediaPathResolution::locate(version, project),
              MediaPathResolution::Outcome::notFound());
}

// A movie whose name begins with ":" is a file beside the project like any other, never one of
// that name in the program's working folder (nor a resource of the program).
TEST(MediaPathResolution, AMovieNamedWithALeadingColonIsFoundBesideItsProjectOnly) {
    QTemporaryDir dir;
    touchFile(dir.filePath("Film/cut.orsan"));
    touchFile(dir.filePath("Elsewhere/:reel1.mov"));
    touchFile(dir.filePath("Elsewhere/:Reels/reel2.mov"));
    const QString project = dir.filePath("Film/cut.orsan");
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("Elsewhere")));

    for (const char* name : {":reel1.mov", ":Reels/reel2.mov"}) {
        SCOPED_TRACE(name);
        // Only the working folder has it: not found.
        EXPECT_EQ(MediaPathResolution::resolveRelativePath(project, name), std::nullopt);
        PictureVersion version;
        version.id = QUuid::createUuid();
        version.relativePath = QString(name);
        EXPECT_EQ(MediaPathResolution::locate(version, project),
                  MediaPathResolution::Outcome::notFound());

        touchFile(dir.filePath("Film/") + name);
        EXPECT_EQ(MediaPathResolution::resolveRelativePath(project, name),
                  dir.filePath("Film/") + name);
        EXPECT_EQ(MediaPathResolution::locate(version, project),
                  MediaPathResolution::Outcome::relativeToProject(dir.filePath("Film/") + name));
    }
    ASSERT_TRUE(QDir::setCurrent(workingFolder));
}
