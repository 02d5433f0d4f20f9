/*
 * Checks that picture versions are paired with files under a folder by comparing file names with
 * display names. The first test passes its own lister, which fixes the order of the files and
 * needs no disk; the others let matches list a temporary folder.
 */
#include "Project/MediaFolderSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opening for writing creates the empty file, once the parent folders exist. A failed ASSERT here
// returns from touch only, and the calling test goes on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

PictureVersion versionNamed(const QString& name) {
    PictureVersion version;
    version.id = QUuid::createUuid();
    version.displayName = name;
    return version;
}

} // namespace

TEST(MediaFolderSearch, TheFirstListedFileOfANameAnswersEveryVersionOfThatName) {
    const std::vector<QString> listing = {"/s/Media/a.mov", "/s/Old/a.mov", "/s/b.mov", "/s/A.MOV"};
    const auto lister = [&](const QString& folder) {
        EXPECT_EQ(folder, "/s");
        return listing;
    };
    const PictureVersion first = versionNamed("a.mov");
    const PictureVersion second = versionNamed("a.mov");
    const PictureVersion upper = versionNamed("A.mov");
    const PictureVersion b = versionNamed("b.mov");

    const auto found = MediaFolderSearch::matches({b, first, upper, second}, "/s", lister);
    // Matches come in the order of the versions, not of the listing. upper is left out because
    // A.mov equals neither a.mov nor A.MOV.
    EXPECT_EQ(found, (std::vector<MediaFolderSearch::Match>{
                         {b, "/s/b.mov"}, {first, "/s/Media/a.mov"}, {second, "/s/Media/a.mov"}}));
    EXPECT_TRUE(MediaFolderSearch::matches({}, "/s", lister).empty());
}

TEST(MediaFolderSearch, TheFileSystemListingFindsNestedFilesAndNeverAFolder) {
    QTemporaryDir dir;
    // A folder bears the wanted name above the real file, so a search by name alone would stop at
    // the folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath("deep/er/a.mov"));
    touch(dir.filePath("deep/er/nested/a.mov"));
    touch(dir.filePath(".hidden/b.mov"));

    const PictureVersion a = versionNamed("a.mov");
    const PictureVersion b = versionNamed("b.mov");
    const auto found = MediaFolderSearch::matches({a, b}, dir.path());
    EXPECT_EQ(found,
              (std::vector<MediaFolderSearch::Match>{{a, dir.filePath("deep/er/nested/a.mov")},
                                                     {b, dir.filePath(".hidden/b.mov")}}));
    EXPECT_TRUE(MediaFolderSearch::matches({a}, dir.filePath("missing")).empty());
}

TEST(MediaFolderSearch, ANameWithCombiningMarksMatchesItsPrecomposedSpelling) {
    const QString composed = QString::fromUtf8("Caf\u00e9 \u00c5.mov");
    const QString decomposed = QString::fromUtf8("Cafe\u0301 A\u030a.mov");
    // QString compares code units without normalizing, so the two spellings differ here; were they
    // equal, the cases below would prove nothing.
    ASSERT_NE(composed, decomposed);
    struct Case {
        QString fileName;
        QString displayName;
        bool found;
    };
    const Case cases[] = {
        {decomposed, composed, true},
        {composed, decomposed, true},
        // Letter case still counts.
        {decomposed, composed.toUpper(), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.displayName.toStdString() + " / " + test.fileName.toStdString());
        QTemporaryDir dir;
        touch(dir.filePath("Media/" + test.fileName));
        const PictureVersion version = versionNamed(test.displayName);
        std::vector<MediaFolderSearch::Match> expected;
        if (test.found) {
            // The path carries the spelling on disk, not that of the display name.
            expected.push_back({version, dir.filePath("Media/" + test.fileName)});
        }
        EXPECT_EQ(MediaFolderSearch::matches({version}, dir.path()), expected);
    }
}
