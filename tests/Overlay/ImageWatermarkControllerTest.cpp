/*
 * Drives an image watermark controller through settings and frame sizes and checks what comes out:
 * the load status, the target size, the placement request, the raster and the diagnostic lines.
 * The source in the settings is loaded when the controller is made and again when the source
 * changes, while a raster also needs a frame. Once a raster exists, a new frame size leaves it in
 * place until a settle timer or a direct rebuild call replaces it. The tests share a fixture with
 * a temporary folder for image files and a list that collects the log.
 */
#include "Overlay/ImageWatermarkController.h"

#include "support/ImageWatermarkFiles.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ImageWatermarkFiles;

namespace {

// The real bookmark calls, counting the resolutions.
struct CountingBookmarks {
    int resolutions = 0;
    // The lambda keeps the address of this object, so the counter has to outlive the controller
    // that receives the calls. Only resolve is replaced; creating bookmarks and the rest stay as
    // the system has them.
    FileBookmark::Calls calls() {
        FileBookmark::Calls calls = FileBookmark::system();
        calls.resolve = [this](const QByteArray& data, FileBookmark::ResolutionOption option) {
            ++resolutions;
            return FileBookmark::resolve(data, option);
        };
        return calls;
    }
};

class ImageWatermarkControllerTest : public testing::Test {
protected:
    QDir folder() const { return QDir(dir.path()); }

    // The source gets a name and a path but neither a bookmark nor embedded bytes, so a successful
    // load can only have come from the file written here.
    WatermarkImageSource pathSource(const QString& name, const QByteArray& bytes) {
        return WatermarkImageSource{name, write(folder(), name, bytes), std::nullopt, std::nullopt};
    }

    static ImageWatermarkSettings enabled(std::optional<WatermarkImageSource> source) {
        ImageWatermarkSettings settings;
        settings.isEnabled = true;
        settings.source = std::move(source);
        return settings;
    }

    // A controller whose lines go to `lines` from the start.
    std::unique_ptr<ImageWatermarkController> make(const ImageWatermarkSettings& settings,
                                                   FileBookmark::Calls calls = {}) {
        // A default-made Calls has no resolve function, and that is how a test that passes none
        // ends up with the system's bookmark calls. The test of resolve happens before the move,
        // so the moved-from value is never read.
        auto controller = std::make_unique<ImageWatermarkController>(
            settings, calls.resolve ? std::move(calls) : FileBookmark::system());
        // The log is set straight after construction, so the line held back from the first load
        // arrives at once and counts in lines. The callback writes into the fixture, which
        // outlives the controllers held in a test's body.
        controller->setDiagnosticLog([this](const QString& line) { lines << line; });
        return controller;
    }

    QStringList linesStartingWith(const QString& prefix) const {
        QStringList found;
        for (const QString& line : lines) {
            if (line.startsWith(prefix)) {
                found << line;
            }
        }
        return found;
    }

    // The folder is deleted with the fixture, and googletest makes a new fixture for each test, so
    // neither files nor lines carry over.
    QTemporaryDir dir;
    QStringList lines;
};

TEST_F(ImageWatermarkControllerTest, ATrimmedLogoIsSizedFromItsContentAndItsLoadIsLogged) {
    // Before a log exists the load's line waits for it.
    ImageWatermarkController controller(
        enabled(pathSource(QStringLiteral("logo.png"), encoded(logo()))));
    // This controller is made directly, not through make(), because make() sets the log at once
    // and the waiting line could not be observed.
    EXPECT_EQ(controller.status(), ImageWatermarkStatus::ready(true, true));
    ASSERT_EQ(controller.pendingDiagnostics().size(), 1);
    controller.setDiagnosticLog([this](const QString& line) { lines << line; });
    // Setting the log delivers the waiting line and empties the queue, so a line is not reported
    // twice.
    EXPECT_TRUE(controller.pendingDiagnostics().isEmpty());
    EXPECT_EQ(lines, QStringList{QStringLiteral("image watermark loaded name=logo.png "
                                                "canvas=1000x1000 trim=400x100 "
                                                "transparency=true uniform_bg=true")});

    // 12 % of 1920 is 230.4 wide; 100 × 230.4 / 400 = 57.6 high.
    const QSizeF target = controller.targetSize({1920, 1080});
    // The frame is passed as an argument, so a target size can be had before any updateFrame call.
    EXPECT_DOUBLE_EQ(target.width(), 230.4);
    EXPECT_DOUBLE_EQ(target.height(), 57.6);

    // Untrimmed, the whole square canvas is sized: 230.4 × 230.4.
    ImageWatermarkSettings untrimmed = controller.settings();
    untrimmed.trimsEdges = false;
    controller.updateSettings(untrimmed);
    EXPECT_DOUBLE_EQ(controller.targetSize({1920, 1080}).height(), 230.4);
}

TEST_F(ImageWatermarkControllerTest, FitAndFillScaleThePictureAndCentreIt) {
    struct Case {
        WatermarkScaleMode mode;
        QSizeF size;
        bool ignoresPosition;
    };
    // 400 × 100 in 1920 × 1080: fit by min(4.8, 10.8), fill by max(4.8, 10.8); manual 12 %.
    const Case cases[] = {
        {WatermarkScaleMode::fit, {1920, 480}, true},
        {WatermarkScaleMode::fill, {4320, 1080}, true},
        {WatermarkScaleMode::manual, {230.4, 57.6}, false},
    };
    for (const Case& c : cases) {
        ImageWatermarkSettings settings = enabled(pathSource("photo.png", encoded(photo())));
        settings.scaleMode = c.mode;
        settings.position = OverlayPosition::topRight;
        const auto controller = make(settings);
        // No raster yet: nothing to place.
        EXPECT_FALSE(controller->placementRequest({1920, 1080}));
        // The first frame builds its raster at once; only later size changes wait for the size to
        // settle.
        controller->updateFrame({1920, 1080}, 2);
        ASSERT_TRUE(controller->raster());
        const auto request = controller->placementRequest({1920, 1080});
        ASSERT_TRUE(request);
        EXPECT_EQ(request->kind, OverlayKind::imageWatermark);
        EXPECT_EQ(request->position, OverlayPosition::topRight);
        EXPECT_DOUBLE_EQ(request->contentSize.width(), c.size.width());
        EXPECT_DOUBLE_EQ(request->contentSize.height(), c.size.height());
        // 2.6 % of the shorter side.
        EXPECT_DOUBLE_EQ(request->marginPoints, 1080 * 0.026);
        // The request carries the chosen corner in all three modes, and this flag says whether it
        // counts. Fill needs that most visibly: 4320 points in a 1920-point frame hang over by
        // 2400.
        EXPECT_EQ(request->ignoresPosition, c.ignoresPosition);
        // The raster is drawn at the target size, in device pixels of the backing scale.
        EXPECT_DOUBLE_EQ(controller->raster()->size.width(), c.size.width());
        // Rounding matters for the manual case alone: 230.4 × 2 = 460.8 becomes 461 pixels, while
        // 1920 and 4320 double to whole numbers.
        EXPECT_EQ(controller->raster()->image.width(), qRound(c.size.width() * 2));
    }
}

TEST_F(ImageWatermarkControllerTest,
       AnExistingFileOfAnUnsupportedKindFailsWithoutTryingTheBookmark) {
    // The bookmark leads to a PNG that would load. A failed status with no resolutions therefore
    // shows that an existing file of the wrong kind ends the search instead of passing it on.
    const QString png = write(folder(), QStringLiteral("logo.png"), encoded(logo()));
    const auto bookmark =
        FileBookmark::create(png, FileBookmark::CreationOption::withSecurityScope);
    ASSERT_TRUE(bookmark);
    const QString bmp = write(folder(), QStringLiteral("logo.bmp"), encoded(logo(), "bmp"));

    CountingBookmarks bookmarks;
    const auto controller = make(
        enabled(WatermarkImageSource{QStringLiteral("logo.bmp"), bmp, *bookmark, std::nullopt}),
        bookmarks.calls());
    const auto bmpError = WatermarkImageError::unsupportedFormat(QStringLiteral("bmp"));
    EXPECT_EQ(controller->status(), ImageWatermarkStatus::failed(bmpError));
    EXPECT_EQ(controller->status().error->message(AppLanguage::english),
              QStringLiteral("BMP is not supported. Use PNG, JPEG or TIFF"));
    EXPECT_EQ(bookmarks.resolutions, 0);
    EXPECT_EQ(lines, QStringList{QStringLiteral("image watermark unavailable name=logo.bmp "
                                                "reason=BMP is not supported. Use PNG, JPEG or "
                                                "TIFF")});

    // A path whose file has gone leads on to the bookmark, which finds the logo.
    ASSERT_TRUE(QFile::remove(bmp));
    // Changing the path alone makes this a different source, so it is loaded again. The display
    // name still ends in .bmp, which shows that a file found through the bookmark is not judged by
    // that name.
    ImageWatermarkSettings moved = controller->settings();
    moved.source->path = folder().filePath(QStringLiteral("gone.png"));
    controller->updateSettings(moved);
    EXPECT_EQ(controller->status(), ImageWatermarkStatus::ready(true, true));
    // One load may resolve the bookmark more than once, so only a lower bound is checked.
    EXPECT_GE(bookmarks.resolutions, 1);
}

TEST_F(ImageWatermarkControllerTest, ASourceWithNothingUsableIsUnavailable) {
    const WatermarkImageSource nothing{QStringLiteral("logo.png"),
                                       folder().filePath(QStringLiteral("missing.png")),
                                       std::nullopt, std::nullopt};
    // The path names a file that was never written, and there is no bookmark or embedded data to
    // turn to, so the result is the general error and not one about the format.
    const auto controller = make(enabled(nothing));
    ASSERT_EQ(controller->status().kind, ImageWatermarkStatus::Kind::failed);
    const WatermarkImageError& error = *controller->status().error;
    EXPECT_EQ(error, WatermarkImageError::unavailable());
    EXPECT_EQ(error.message(AppLanguage::english), QStringLiteral("Image unavailable"));
    EXPECT_EQ(error.message(AppLanguage::russian), QStringLiteral("Изображение недоступно"));
    EXPECT_EQ(lines, QStringList{QStringLiteral(
                         "image watermark unavailable name=logo.png reason=Image unavailable")});

    // No raster for a failed source, whatever the frame.
    controller->updateFrame({1920, 1080}, 2);
    EXPECT_FALSE(controller->raster());
    EXPECT_EQ(controller->targetSize({1920, 1080}), QSizeF(0, 0));

    // Without a source there is no image at all.
    const auto empty = make(ImageWatermarkSettings::standard());
    // Having no source is a status of its own, separate from a source that failed to load.
    EXPECT_EQ(empty->status(), ImageWatermarkStatus::noImage());
}

TEST_F(ImageWatermarkControllerTest, EmbeddedBytesAreReadByTheDisplayNamesExtensionOrAsPNG) {
    // The same PNG bytes serve every case, so only the ending of the display name decides. A name
    // without an ending is read as PNG, and .PNG shows that upper case is accepted.
    const QByteArray png = encoded(logo());
    struct Case {
        QString displayName;
        ImageWatermarkStatus::Kind kind;
    };
    // Under a ".gif" name the bytes are skipped, and with no path or bookmark nothing is left.
    const Case cases[] = {{QStringLiteral("logo"), ImageWatermarkStatus::Kind::ready},
                          {QStringLiteral("logo.PNG"), ImageWatermarkStatus::Kind::ready},
                          {QStringLiteral("logo.gif"), ImageWatermarkStatus::Kind::failed}};
    for (const Case& c : cases) {
        const auto controller =
            make(enabled(WatermarkImageSource{c.displayName, std::nullopt, std::nullopt, png}));
        EXPECT_EQ(controller->status().kind, c.kind) << c.displayName.toStdString();
        if (c.kind == ImageWatermarkStatus::Kind::failed) {
            // A path with a wrong ending reports its format, but skipped bytes do not: the search
            // just runs out and gives the general error.
            EXPECT_EQ(controller->status().error, WatermarkImageError::unavailable());
        }
    }
}

TEST_F(ImageWatermarkControllerTest, ANameIsLoggedOnOneLine) {
    // Written as it is, the break in this name would put a second line in the log that looks like
    // a genuine load. The controller writes it as a backslash and an n, so one load stays one
    // line.
    const QString name = QStringLiteral("logo\nimage watermark loaded name=forged.png");
    const auto controller =
        make(enabled(WatermarkImageSource{name, std::nullopt, std::nullopt, encoded(logo())}));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines[0].contains(u'\n'));
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("image watermark loaded name=logo\\nimage watermark loaded name=forged.png "
                       "canvas=1000x1000 ")))
        << lines[0].toStdString();
}

TEST_F(ImageWatermarkControllerTest, OnlyChangesOfTheRastersKeyBuildANewRaster) {
    const auto controller = make(enabled(pathSource("logo.png", encoded(logo()))));
    QSignalSpy settingsChanges(controller.get(), &ImageWatermarkController::settingsChanged);
    QSignalSpy rasterChanges(controller.get(), &ImageWatermarkController::rasterChanged);
    // Drops the load's line, so the indexes below count raster lines only.
    lines.clear();

    controller->updateFrame({1920, 1080}, 2);
    ASSERT_TRUE(controller->raster());
    EXPECT_EQ(controller->rasterRebuildCount(), 1);
    // 230.4 × 57.6 points at scale 2: 461 × 115 pixels.
    const QImage& image = controller->raster()->image;
    // The pixel sizes are rounded: 460.8 becomes 461 and 115.2 becomes 115.
    EXPECT_EQ(image.size(), QSize(461, 115));
    ASSERT_EQ(lines.size(), 1);
    // The target is logged in whole points with the fraction cut off, so 57.6 appears as 57. The
    // duration differs from run to run, so only its form is matched, and the byte count is
    // captured to be compared with the image.
    static const QRegularExpression firstLine(
        QStringLiteral("^image watermark raster rebuild count=1 reason=first layout "
                       "target=230x57 frame=1920x1080 scale=2\\.0 mode=manual bytes=(\\d+) "
                       "duration_ms=\\d+\\.\\d\\d$"));
    const auto match = firstLine.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(match.captured(1).toLongLong(),
              static_cast<qint64>(image.bytesPerLine()) * image.height());

    // 70 % normalises to 50 %; 50 % applied twice is one change.
    ImageWatermarkSettings half = controller->settings();
    half.sizePercent = 50;
    controller->updateSettings(half);
    // A setting that changes the size rebuilds within updateSettings, unlike a new frame size,
    // which waits.
    EXPECT_EQ(controller->rasterRebuildCount(), 2);
    ImageWatermarkSettings over = half;
    over.sizePercent = 70;
    controller->updateSettings(over);
    // The incoming settings are normalised before they are compared, so 70 becomes 50, equals what
    // is stored and emits nothing.
    EXPECT_EQ(settingsChanges.count(), 1);
    EXPECT_EQ(controller->settings().sizePercent, 50);

    // Opacity and blending are applied when drawing: the raster stays.
    ImageWatermarkSettings faint = controller->settings();
    faint.opacity = 0.2;
    faint.blendMode = OverlayBlendMode::multiply;
    controller->updateSettings(faint);
    EXPECT_EQ(settingsChanges.count(), 2);
    EXPECT_EQ(controller->rasterRebuildCount(), 2);
    // The two signals belong to the first layout and the change to 50 %.
    EXPECT_EQ(rasterChanges.count(), 2);
    ASSERT_EQ(lines.size(), 2);
    // Half of 1920 is 960 points, and 960 × 100 / 400 gives the height of 240.
    EXPECT_TRUE(lines[1].startsWith(
        QStringLiteral("image watermark raster rebuild count=2 reason=settings target=960x240 ")))
        << lines[1].toStdString();
}

TEST_F(ImageWatermarkControllerTest, AnUnchangedSourceIsNotLoadedAgain) {
    const QString path = folder().filePath(QStringLiteral("late.png"));
    const auto controller = make(enabled(
        WatermarkImageSource{QStringLiteral("late.png"), path, std::nullopt, std::nullopt}));
    ASSERT_EQ(controller->status().kind, ImageWatermarkStatus::Kind::failed);

    // The file appears, but the source is the same in all four fields.
    write(folder(), QStringLiteral("late.png"), encoded(logo()));
    // This edit is a real change of settings, so it does reach the controller; it just does not
    // touch the source.
    ImageWatermarkSettings moved = controller->settings();
    moved.position = OverlayPosition::topLeft;
    controller->updateSettings(moved);
    EXPECT_EQ(controller->status().kind, ImageWatermarkStatus::Kind::failed);
    // Another attempt would have logged another line, so a single line shows that the file was not
    // looked for again.
    EXPECT_EQ(lines.size(), 1);

    // Differing only in the embedded bytes, it is another source.
    ImageWatermarkSettings embedded = moved;
    embedded.source->embeddedData = encoded(photo());
    controller->updateSettings(embedded);
    // The path now leads to the logo, which would give ready(true, true). The photo's flags show
    // that embedded bytes are tried before the path.
    EXPECT_EQ(controller->status(), ImageWatermarkStatus::ready(false, false));
}

TEST_F(ImageWatermarkControllerTest, ADisabledWatermarkLoadsItsImageButBuildsNoRaster) {
    ImageWatermarkSettings settings = enabled(pathSource("logo.png", encoded(logo())));
    settings.isEnabled = false;
    const auto controller = make(settings);
    EXPECT_EQ(controller->status(), ImageWatermarkStatus::ready(true, true));
    controller->updateFrame({1920, 1080}, 2);
    EXPECT_FALSE(controller->raster());
    // While disabled the target size is empty even though the image is loaded, so callers need not
    // check the switch themselves.
    EXPECT_EQ(controller->targetSize({1920, 1080}), QSizeF(0, 0));

    settings.isEnabled = true;
    controller->updateSettings(settings);
    // No further updateFrame is needed, because the frame given while disabled was remembered. The
    // count of 1 below shows that this frame did not count as a rebuild.
    ASSERT_TRUE(controller->raster());
    EXPECT_TRUE(lines.last().startsWith(
        QStringLiteral("image watermark raster rebuild count=1 reason=settings ")));
}

TEST_F(ImageWatermarkControllerTest, FramesWithNothingToDrawClearTheRaster) {
    const auto controller = make(enabled(pathSource("logo.png", encoded(logo()))));
    // Before the first layout there is no frame.
    controller->rebuildIfNeeded(QStringLiteral("first layout"));
    EXPECT_FALSE(controller->raster());
    EXPECT_EQ(controller->rasterRebuildCount(), 0);

    controller->updateFrame({1920, 1080}, 2);
    ASSERT_TRUE(controller->raster());
    // 2 % of a 20-point picture is 0.4 points wide.
    ImageWatermarkSettings tiny = controller->settings();
    tiny.sizePercent = 2;
    controller->updateSettings(tiny);
    controller->updateFrame({20, 20}, 2);
    // With a raster in place the new frame only schedules a rebuild, so the old picture stays. The
    // direct call below does the timer's work and also clears the pending state.
    EXPECT_TRUE(controller->hasPendingSettledRebuild());
    EXPECT_TRUE(controller->raster());
    controller->rebuildIfNeeded(QStringLiteral("frame settled"));
    EXPECT_FALSE(controller->hasPendingSettledRebuild());
    EXPECT_FALSE(controller->raster());

    // A new source drops the raster until the next rebuild.
    controller->updateFrame({1920, 1080}, 2);
    // The raster had been cleared, so this frame was built at once, as a first layout is, without
    // a wait for the size to settle.
    ASSERT_TRUE(controller->raster());
    ImageWatermarkSettings other = controller->settings();
    other.source = pathSource("photo.png", encoded(photo()));
    QSignalSpy rasterChanges(controller.get(), &ImageWatermarkController::rasterChanged);
    controller->updateSettings(other);
    // One update signals twice: first when the old picture's raster is dropped, then when the new
    // one is built.
    EXPECT_EQ(rasterChanges.count(), 2);
    ASSERT_TRUE(controller->raster());
    EXPECT_TRUE(lines.last().contains(QStringLiteral(" reason=source ")));
}

TEST_F(ImageWatermarkControllerTest, ARasterThatCannotBeMadeKeepsThePreviousOneAndIsTriedAgain) {
    // A 4 × 100 strip filling 1920 × 1080 is scaled by 480: 3840 × 96000 pixels, more than any
    // bitmap may have. At 2 % it is 38.4 × 960 points.
    QImage strip(4, 100, QImage::Format_RGB32);
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            // The colour changes with every row and column, so there is no even border to trim and
            // the sizes follow from the full 4 × 100.
            strip.setPixel(x, y, qRgb(x * 60, y * 2, 255 - y * 2));
        }
    }
    ImageWatermarkSettings narrow = enabled(pathSource("strip.png", encoded(strip)));
    narrow.sizePercent = 2;
    const auto controller = make(narrow);
    controller->updateFrame({1920, 1080}, 2);
    ASSERT_TRUE(controller->raster());
    // Kept by value, to be compared after the failed rebuild.
    const QSize manualPixels = controller->raster()->image.size();

    ImageWatermarkSettings fill = controller->settings();
    fill.scaleMode = WatermarkScaleMode::fill;
    controller->updateSettings(fill);
    EXPECT_EQ(lines.last(), QStringLiteral("image watermark raster failed reason=settings"));
    ASSERT_TRUE(controller->raster());
    EXPECT_EQ(controller->raster()->image.size(), manualPixels);
    // A failed attempt is not counted, and the raster before it stays in use.
    EXPECT_EQ(controller->rasterRebuildCount(), 1);
    // The failure is not remembered as a finished rebuild: with the same settings and frame, the
    // next call tries again and logs again.
    controller->rebuildIfNeeded(QStringLiteral("frame settled"));
    EXPECT_EQ(lines.last(), QStringLiteral("image watermark raster failed reason=frame settled"));
}

TEST_F(ImageWatermarkControllerTest, RasterLinesFromBeforeTheLogAreDropped) {
    ImageWatermarkController controller(enabled(pathSource("logo.png", encoded(logo()))));
    controller.updateFrame({1920, 1080}, 2);
    ASSERT_TRUE(controller.raster());
    ImageWatermarkSettings photoSettings = controller.settings();
    photoSettings.source = pathSource("photo.png", encoded(photo()));
    controller.updateSettings(photoSettings);
    ASSERT_TRUE(controller.raster());
    // Rebuilds are counted whether or not a log is set, which is why the first one logged below
    // carries count=3.
    EXPECT_EQ(controller.rasterRebuildCount(), 2);
    // The two loads' lines come out in order; the two rebuilds' do not come out at all.
    controller.setDiagnosticLog([this](const QString& line) { lines << line; });
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("image watermark loaded name=logo.png ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("image watermark loaded name=photo.png ")));

    controller.updateFrame({1280, 720}, 1);
    // Called directly in place of the settle timer. 12 % of 1280 is 153.6 and a quarter of that is
    // 38.4, logged as 153x38.
    controller.rebuildIfNeeded(QStringLiteral("frame settled"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(
        QStringLiteral("image watermark raster rebuild count=3 reason=frame settled target=153x38 "
                       "frame=1280x720 scale=1.0 mode=manual ")))
        << lines[2].toStdString();
}

TEST_F(ImageWatermarkControllerTest, AResizeRebuildsOnceAfterTheSizeSettlesOnTheRealClock) {
    const auto controller = make(enabled(pathSource("logo.png", encoded(logo()))));
    controller->updateFrame({1920, 1080}, 2);
    ASSERT_EQ(controller->rasterRebuildCount(), 1);
    QSignalSpy rasterChanges(controller.get(), &ImageWatermarkController::rasterChanged);

    // A drag: the old bitmap keeps being drawn until the last size has been still.
    controller->updateFrame({1900, 1070}, 2);
    controller->updateFrame({1800, 1000}, 2);
    controller->updateFrame({1280, 720}, 2);
    EXPECT_TRUE(controller->hasPendingSettledRebuild());
    // None of the three sizes has touched the raster yet; the changes are only noted.
    EXPECT_EQ(rasterChanges.count(), 0);
    // The wait runs the event loop, which the timer needs in order to fire, and returns at the
    // first signal. The ten seconds are an upper limit for slow machines, not the expected delay.
    ASSERT_TRUE(rasterChanges.wait(10'000));
    // Three size changes lead to one rebuild, made for the last of them: 2 in total, not 4.
    EXPECT_EQ(controller->rasterRebuildCount(), 2);
    EXPECT_TRUE(lines.last().startsWith(
        QStringLiteral("image watermark raster rebuild count=2 reason=frame settled target=153x38 "
                       "frame=1280x720 ")))
        << lines.last().toStdString();

    // A pending rebuild dies with its controller.
    auto doomed = make(enabled(pathSource("logo.png", encoded(logo()))));
    doomed->updateFrame({1920, 1080}, 2);
    doomed->updateFrame({1280, 720}, 2);
    ASSERT_TRUE(doomed->hasPendingSettledRebuild());
    doomed.reset();
    // Events keep running for twice the settle interval, so a timer that outlived the controller
    // would have time to fire into the destroyed object.
    QTest::qWait(2 * ImageWatermarkController::settleIntervalMs);
}

} // namespace

TEST_F(ImageWatermarkControllerTest,
       APresetsImageBesideThePresetIsLoadedAndDrawnWhileItIsTheSource) {
    QTemporaryDir presetFolder;
    write(QDir(presetFolder.path()), QStringLiteral("logo.png"), encoded(logo()));
    const auto controller = make(ImageWatermarkSettings{});
    // With only a name, the image can be found nowhere but beside the preset. The folder is passed
    // to updateSettings separately and is not part of the settings.
    const ImageWatermarkSettings fromPreset = enabled(
        WatermarkImageSource{QStringLiteral("logo.png"), std::nullopt, std::nullopt, std::nullopt});

    controller->updateSettings(fromPreset, presetFolder.path());
    EXPECT_EQ(controller->status(), ImageWatermarkStatus::ready(true, true));
    controller->updateFrame({1920, 1080}, 1.0);
    EXPECT_TRUE(controller->raster().has_value());

    // Other edits keep the folder with the source.
    ImageWatermarkSettings moved = controller->settings();
    moved.position = OverlayPosition::topLeft;
    controller->updateSettings(moved);
    // A call without a folder keeps the stored one as long as the source is unchanged.
    EXPECT_EQ(controller->presetDirectory(), presetFolder.path());
    EXPECT_EQ(controller->status(), ImageWatermarkStatus::ready(true, true));

    // A source chosen anew forgets it: the same name alone is found nowhere.
    controller->updateSettings(ImageWatermarkSettings{});
    // The empty settings above matter: they make this source a new one. Given straight after the
    // edit it would count as unchanged and keep its folder.
    controller->updateSettings(fromPreset);
    EXPECT_EQ(controller->presetDirectory(), std::nullopt);
    EXPECT_EQ(controller->status().kind, ImageWatermarkStatus::Kind::failed);
    EXPECT_FALSE(controller->raster().has_value());

    // The same source given again with the folder loads again.
    controller->updateSettings(fromPreset, presetFolder.path());
    // The settings equal those already stored, so it is the added folder alone that makes the
    // controller load again.
    EXPECT_EQ(controller->status(), ImageWatermarkStatus::ready(true, true));
}
