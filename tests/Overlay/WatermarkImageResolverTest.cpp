/*
 * Checks where a watermark image is taken from when several sources are available: embedded bytes,
 * then the preset's folder, then the stored path, then the bookmark. A source that is missing or
 * cannot be used normally passes control to the next one, but an existing file in an unsupported
 * format ends the search with its own error. Bookmark access is replaced by counting functions, so
 * the cases can check that it is asked last and that each started access is stopped. Each image
 * has its logo in a different place, so the trim rectangle tells which source was used.
 */
#include "Overlay/WatermarkImageResolver.h"

#include "support/TestImages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Error = WatermarkImageError;

// The logo rectangle serves as a label: loading the image gives it back as trimRect, which shows
// which file or byte array was read.
QByteArray logoPng(QSize canvas, QRect logo) {
    return TestImages::encoded(TestImages::logoOn(canvas, Qt::white, logo, Qt::black), "png");
}

// Bookmark calls that resolve to a fixed path and count what was asked of them.
struct CountingResolutions {
    // Left empty, this makes every resolve call fail, which stands for a bookmark whose file is
    // gone.
    std::optional<QString> path;
    int resolves = 0;
    int starts = 0;
    int stops = 0;

    // The returned functions hold a pointer to this object, so it must outlive them and must not
    // be moved while they are in use. The counters add up over all calls made from the same
    // object.
    FileBookmark::Calls calls() {
        return {
            {},
            [this](const QByteArray&, FileBookmark::ResolutionOption)
                -> std::expected<FileBookmark::Resolution, FileBookmark::Error> {
                // Counted before the path is checked, so failed attempts are included as well.
                ++resolves;
                if (!path) {
                    return std::unexpected(FileBookmark::Error{QStringLiteral("gone")});
                }
                return FileBookmark::Resolution{*path, false};
            },
            [this](const QString&) {
                // Answers that access was granted, which obliges the resolver to make a matching
                // stop call.
                ++starts;
                return true;
            },
            [this](const QString&) { ++stops; },
        };
    }
};

// GoogleTest builds a new fixture for each case, so files written by one are not seen by another.
// The preset folder lies inside the temporary directory, which leaves room for files next to it
// but outside it.
class WatermarkImageResolverTest : public ::testing::Test {
protected:
    QTemporaryDir directory;
    QString presetFolder;

    void SetUp() override {
        ASSERT_TRUE(QDir(directory.path()).mkdir(QStringLiteral("preset")));
        presetFolder = directory.filePath(QStringLiteral("preset"));
    }
};

TEST_F(WatermarkImageResolverTest, TriesEmbeddedBytesPresetFolderPathAndBookmarkInOrder) {
    const QString besidePreset = TestImages::writeFile(presetFolder, QStringLiteral("logo.png"),
                                                       logoPng({20, 20}, {1, 1, 2, 2}));
    const QString elsewhere = TestImages::writeFile(directory.path(), QStringLiteral("other.png"),
                                                    logoPng({20, 20}, {3, 3, 4, 4}));
    CountingResolutions bookmarks{elsewhere};

    // All four sources are filled in, and they disagree about the logo's position. The steps below
    // disable them one at a time, so each lookup has to move on by one source.
    WatermarkImageSource source{QStringLiteral("logo.png"), elsewhere, QByteArray("bookmark"),
                                logoPng({20, 20}, {5, 5, 6, 6})};
    EXPECT_EQ(WatermarkImageResolver::resolve(source, presetFolder, bookmarks.calls())->trimRect,
              QRectF(5, 5, 6, 6));
    // Embedded bytes that cannot be decoded do not end the search; the file of the same name in
    // the preset folder is taken instead.
    source.embeddedData = QByteArray("broken");
    EXPECT_EQ(WatermarkImageResolver::resolve(source, presetFolder, bookmarks.calls())->trimRect,
              QRectF(1, 1, 2, 2));
    // Without a preset folder the name alone finds nothing, and the stored path is next.
    EXPECT_EQ(WatermarkImageResolver::resolve(source, std::nullopt, bookmarks.calls())->trimRect,
              QRectF(3, 3, 4, 4));
    // No file exists at the new path, so only the bookmark is left. It resolves to the old file,
    // hence the same rectangle as before.
    source.path = directory.filePath(QStringLiteral("moved.png"));
    // Three lookups have been made by now, and none of them may have touched the bookmark.
    EXPECT_EQ(bookmarks.resolves, 0);
    EXPECT_EQ(WatermarkImageResolver::resolve(source, std::nullopt, bookmarks.calls())->trimRect,
              QRectF(3, 3, 4, 4));
    EXPECT_EQ(bookmarks.resolves, 1);
    EXPECT_EQ(bookmarks.starts, 1);
    // Starts and stops must balance even though the image was loaded successfully in between.
    EXPECT_EQ(bookmarks.stops, 1);

    // Embedded bytes without an extension in the name are read as PNG.
    EXPECT_TRUE(WatermarkImageResolver::resolve(
                    {QStringLiteral("logo"), {}, {}, logoPng({4, 4}, {1, 1, 1, 1})}, std::nullopt,
                    bookmarks.calls())
                    .has_value());
    // Only the part after the last dot counts, and its case is kept. A name that consists of a dot
    // and an extension still has that extension.
    EXPECT_EQ(WatermarkImageResolver::embeddedDataExtension(QStringLiteral("a.b.HEIC")), "HEIC");
    EXPECT_EQ(WatermarkImageResolver::embeddedDataExtension(QStringLiteral(".png")), "png");
    ASSERT_FALSE(besidePreset.isEmpty());
}

TEST_F(WatermarkImageResolverTest, AnExistingUnsupportedPathFailsWithoutTheBookmark) {
    const QString bmp =
        TestImages::writeFile(directory.path(), QStringLiteral("logo.bmp"),
                              TestImages::encoded(QImage(4, 4, QImage::Format_RGB32), "bmp"));
    // The bookmark leads to the same file, so falling through to it would produce the same error.
    // Only the count of 0 resolves shows that the search stopped at the path.
    CountingResolutions bookmarks{bmp};
    const auto result = WatermarkImageResolver::resolve(
        {QStringLiteral("logo.bmp"), bmp, QByteArray("bookmark"), {}}, std::nullopt,
        bookmarks.calls());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Error::unsupportedFormat(QStringLiteral("bmp")));
    EXPECT_EQ(result.error().englishMessage(), "BMP is not supported. Use PNG, JPEG or TIFF");
    EXPECT_EQ(bookmarks.resolves, 0);
}

TEST_F(WatermarkImageResolverTest, BookmarkFailuresAndNothingLeftAreUnavailable) {
    CountingResolutions lost;
    EXPECT_EQ(WatermarkImageResolver::resolve({QStringLiteral("a.png"), {}, QByteArray("b"), {}},
                                              std::nullopt, lost.calls()),
              std::unexpected(Error::unavailable()));
    EXPECT_EQ(lost.resolves, 2) << "once with the security scope, once without";
    // Access can be started only for a resolved path, so two failed attempts leave nothing to
    // start or stop.
    EXPECT_EQ(lost.starts, 0);

    // The bookmark resolves to a folder whose name ends in png. Its extension is acceptable but it
    // is not a regular file, so the result is unavailable, and the access that was started still
    // has to be stopped.
    CountingResolutions toFolder{directory.path() + QStringLiteral("/preset.png")};
    ASSERT_TRUE(QDir(directory.path()).mkdir(QStringLiteral("preset.png")));
    EXPECT_EQ(WatermarkImageResolver::resolve({QStringLiteral("a.png"), {}, QByteArray("b"), {}},
                                              std::nullopt, toFolder.calls()),
              std::unexpected(Error::unavailable()));
    EXPECT_EQ(toFolder.stops, 1);

    // No x.gif is ever written, yet the error is about the format, so the extension is judged
    // without the file being there. It comes from the resolved path, not from the source name
    // a.png.
    CountingResolutions toGif{directory.path() + QStringLiteral("/x.gif")};
    EXPECT_EQ(WatermarkImageResolver::resolve({QStringLiteral("a.png"), {}, QByteArray("b"), {}},
                                              std::nullopt, toGif.calls()),
              std::unexpected(Error::unsupportedFormat(QStringLiteral("gif"))));

    // There are no bytes, path or bookmark, and the preset folder holds no a.png, so every source
    // has been used up.
    EXPECT_EQ(WatermarkImageResolver::resolve({QStringLiteral("a.png"), {}, {}, {}}, presetFolder,
                                              lost.calls()),
              std::unexpected(Error::unavailable()));
}

TEST_F(WatermarkImageResolverTest, ThePresetFolderTakesOnlyAPlainNameOfARegularFile) {
    // Every name below would find a loadable image if it were joined to the folder as given.
    TestImages::writeFile(directory.path(), QStringLiteral("outside.png"),
                          logoPng({8, 8}, {1, 1, 1, 1}));
    const QString outside = directory.filePath(QStringLiteral("outside.png"));
    // A file in a subfolder would load if the name could contain a slash, so the refusal has to
    // come from the name.
    ASSERT_TRUE(QDir(presetFolder).mkdir(QStringLiteral("sub")));
    TestImages::writeFile(presetFolder + QStringLiteral("/sub"), QStringLiteral("in.png"),
                          logoPng({8, 8}, {1, 1, 1, 1}));
    TestImages::writeFile(presetFolder, QString::fromUtf16(u"a\nb.png"),
                          logoPng({8, 8}, {1, 1, 1, 1}));
    TestImages::writeFile(presetFolder, QStringLiteral("a\\b.png"), logoPng({8, 8}, {1, 1, 1, 1}));
    // Opening a pipe for reading blocks until something writes to it, so a resolver that opens
    // before checking the file type would hang here instead of failing.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(presetFolder + QStringLiteral("/pipe.png")).constData(), 0600),
        0);
    ASSERT_TRUE(QDir(presetFolder).mkdir(QStringLiteral("folder.png")));

    // The list covers leaving the folder, an absolute path, a subfolder, a control character, a
    // backslash and the two dot names. The last two names are plain, and are refused because they
    // belong to a pipe and a folder.
    const QString names[] = {
        QStringLiteral("../outside.png"),
        outside,
        QStringLiteral("sub/in.png"),
        QString::fromUtf16(u"a\nb.png"),
        QStringLiteral("a\\b.png"),
        QStringLiteral("."),
        QStringLiteral(".."),
        QStringLiteral("pipe.png"),
        QStringLiteral("folder.png"),
    };
    CountingResolutions noBookmark;
    for (const QString& name : names) {
        EXPECT_EQ(
            WatermarkImageResolver::resolve({name, {}, {}, {}}, presetFolder, noBookmark.calls()),
            std::unexpected(Error::unavailable()))
            << name.toStdString();
    }
    // The check looks at the text alone: neither file exists here. Spaces and letters outside
    // ASCII are allowed.
    for (const QString& name : {QStringLiteral("logo.png"), QStringLiteral("логотип 2.png")}) {
        EXPECT_TRUE(WatermarkImageResolver::isPlainFileName(name)) << name.toStdString();
    }
    // A name the folder refuses still finds the file by its path.
    EXPECT_TRUE(WatermarkImageResolver::resolve({QStringLiteral("../outside.png"), outside, {}, {}},
                                                presetFolder, noBookmark.calls())
                    .has_value());
    // A path naming a pipe is not opened (it would block) and nothing else is left.
    EXPECT_EQ(WatermarkImageResolver::resolve(
                  {QStringLiteral("p.png"), presetFolder + QStringLiteral("/pipe.png"), {}, {}},
                  std::nullopt, noBookmark.calls()),
              std::unexpected(Error::unavailable()));
}

} // namespace
