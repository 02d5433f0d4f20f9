/*
 * Checks the two passes that draw the overlays: the collapsing pass holds the image and text
 * watermarks, the persistent pass the timecode. Both views share the same three controllers and
 * lie over one backdrop, so the tests can compare their frames, grab the blended result and click
 * through them. Showing the backdrop triggers the first layout, which makes the watermark
 * controllers build their rasters; later resizes are gathered into one rebuild once the size
 * settles. The controllers' log lines are how the tests count these rebuilds.
 */
#include "UI/PictureArea/OverlayStackView.h"

#include "Overlay/ImageWatermarkController.h"
#include "Overlay/TextWatermarkController.h"
#include "Overlay/TimecodeOverlayController.h"
#include "support/ClickCountingLayer.h"
#include "support/ImageWatermarkFiles.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A middle grey leaves room both ways: multiplying must make it darker and screening must make it
// lighter.
const QColor kGrey(128, 128, 128);

// Shares the bottom right corner with the text watermark, so the layout has to stack the two
// instead of placing them freely.
ImageWatermarkSettings logoWatermark(OverlayBlendMode blend) {
    ImageWatermarkSettings settings;
    settings.isEnabled = true;
    settings.source = WatermarkImageSource{
        "logo.png", {}, {}, ImageWatermarkFiles::encoded(ImageWatermarkFiles::logo())};
    settings.blendMode = blend;
    settings.position = OverlayPosition::bottomRight;
    settings.sizePercent = 20;
    return settings;
}

TextWatermarkSettings draftWatermark() {
    TextWatermarkSettings settings;
    settings.isEnabled = true;
    settings.text = "DRAFT";
    settings.position = OverlayPosition::bottomRight;
    return settings;
}

// A grey picture with both passes over it, as the main window stacks them.
struct StackScene {
    explicit StackScene(OverlayBlendMode blend = OverlayBlendMode::multiply,
                        TimecodeOverlayStyle style = TimecodeOverlayStyle::classic,
                        QColor picture = kGrey)
        : timecode(timecodeSettings(style))
        , image(logoWatermark(blend))
        , text(draftWatermark())
        , backdrop(picture) {
        // The log is connected before the views exist, so that the lines of the first layout are
        // caught as well.
        const auto keep = [this](const QString& line) { log << line; };
        image.setDiagnosticLog(keep);
        text.setDiagnosticLog(keep);
        backdrop.resize(640, 360);
        collapsing =
            new OverlayStackView(OverlayRenderPass::collapsing, timecode, image, text, &backdrop);
        persistent =
            new OverlayStackView(OverlayRenderPass::persistent, timecode, image, text, &backdrop);
        // Both views cover the whole backdrop, so frames, grabbed pixels and click positions share
        // one coordinate system.
        for (OverlayStackView* view : {collapsing, persistent}) {
            view->setGeometry(backdrop.rect());
            view->setTimecode("01:00:00:00");
        }
    }

    static TimecodeOverlaySettings timecodeSettings(TimecodeOverlayStyle style) {
        TimecodeOverlaySettings settings;
        settings.style = style;
        return settings;
    }

    QStringList linesWith(const QString& part) const { return log.filter(part); }

    // Members are destroyed in reverse order: the backdrop goes first and deletes its child views
    // while the controllers they were given still exist. Keep the controllers declared above it.
    TimecodeOverlayController timecode;
    ImageWatermarkController image;
    TextWatermarkController text;
    QStringList log;
    ClickCountingLayer backdrop;
    OverlayStackView* collapsing = nullptr;
    OverlayStackView* persistent = nullptr;
};

TEST(OverlayStackViewTest, EachPassDrawsItsKindsWhereTheWholeStackPutsThem) {
    StackScene scene;
    scene.backdrop.show();
    const QSizeF size(640, 360);
    const auto watermarks = scene.collapsing->resolvedFrames(size);
    const auto burnIn = scene.persistent->resolvedFrames(size);
    ASSERT_EQ(watermarks.size(), 2u);
    ASSERT_EQ(burnIn.size(), 1u);
    const QRectF logo = watermarks.at(OverlayKind::imageWatermark);
    const QRectF draft = watermarks.at(OverlayKind::textWatermark);
    const QRectF timecode = burnIn.at(OverlayKind::timecode);
    // One anchor: the image at the edge, the text above it, the burn-in above both.
    EXPECT_LT(draft.bottom(), logo.top());
    EXPECT_LT(timecode.bottom(), draft.top());

    // The placeholder takes no part: the watermarks keep their places.
    scene.persistent->setShowsTimecode(false);
    // The collapsing pass does not draw the timecode, but it has the same switch because the
    // timecode counts in the layout of the whole stack.
    scene.collapsing->setShowsTimecode(false);
    EXPECT_TRUE(scene.persistent->resolvedFrames(size).empty());
    EXPECT_EQ(scene.collapsing->resolvedFrames(size), watermarks);

    // At the centre the block closes up without the burn-in.
    TimecodeOverlaySettings centred = scene.timecode.settings();
    // The text watermark stays at the bottom right, so the block at the centre consists of the
    // image and, when it is shown, the timecode.
    centred.position = OverlayPosition::center;
    scene.timecode.setSettings(centred);
    ImageWatermarkSettings image = scene.image.settings();
    image.position = OverlayPosition::center;
    scene.image.updateSettings(image);
    // The timecode is still switched off from above, so this is the image's place when it is alone
    // at the centre.
    const QRectF alone = scene.collapsing->resolvedFrames(size).at(OverlayKind::imageWatermark);
    scene.collapsing->setShowsTimecode(true);
    const QRectF stacked = scene.collapsing->resolvedFrames(size).at(OverlayKind::imageWatermark);
    // A centred block grows in both directions, so adding the timecode moves the image vertically.
    // At the bottom edge it did not move, because the timecode sits at the far end of the stack.
    EXPECT_NE(alone.top(), stacked.top());
    EXPECT_EQ(alone.left(), stacked.left());
}

TEST(OverlayStackViewTest, MultiplyDarkensTheGreyAndTheBurnInScreensOverIt) {
    StackScene scene(OverlayBlendMode::multiply, TimecodeOverlayStyle::burnIn);
    scene.backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.backdrop));
    const QImage shot = scene.backdrop.grab().toImage();
    const QSizeF size(640, 360);

    const QRectF logo = scene.collapsing->resolvedFrames(size).at(OverlayKind::imageWatermark);
    // The centre of the logo lies on its coloured bar. For red, 128 × 200 / 255 is about 100, and
    // at 0.6 over the grey that gives 128 × 0.4 + 100 × 0.6, about 111. Plain covering would give
    // 128 × 0.4 + 200 × 0.6, about 171.
    const QColor bar = shot.pixelColor(logo.center().toPoint());
    // (200, 30, 40) multiplied into grey at 0.6 darkens every channel; laid over it, red
    // would rise above the grey.
    EXPECT_LT(bar.red(), kGrey.red());
    EXPECT_LT(bar.green(), kGrey.green());

    // Over black the burn-in shows its own light S; screened over grey each channel must be
    // g + S − g·S / 255; laid over instead, light short of white would come out darker.
    StackScene dark(OverlayBlendMode::multiply, TimecodeOverlayStyle::burnIn, Qt::black);
    dark.backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dark.backdrop));
    const QImage light = dark.backdrop.grab().toImage();
    // Rounds outwards to whole pixels, so that the soft edges of the burn-in are compared too.
    const QRect burnIn =
        scene.persistent->resolvedFrames(size).at(OverlayKind::timecode).toAlignedRect();
    int lit = 0;
    for (int y = burnIn.top(); y <= burnIn.bottom(); ++y) {
        for (int x = burnIn.left(); x <= burnIn.right(); ++x) {
            const QColor own = light.pixelColor(x, y);
            const QColor over = shot.pixelColor(x, y);
            const int channels[3][2] = {
                {own.red(), over.red()}, {own.green(), over.green()}, {own.blue(), over.blue()}};
            for (const auto& [s, result] : channels) {
                // With s = 100 this gives 128 + 100 - 50.2 = 177.8; with s = 0 it leaves the grey
                // at 128. The tolerance of 3 takes up the rounding to 8 bits in both shots.
                const double screened = 128 + s - 128.0 * s / 255;
                ASSERT_NEAR(result, screened, 3) << x << "," << y;
            }
            // Where nothing is drawn the formula gives the plain grey and passes, so a missing
            // burn-in would go unnoticed without this count.
            lit += own.red() > 40 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 0);
}

TEST(OverlayStackViewTest, ClicksReachThePictureBeneath) {
    StackScene scene;
    scene.backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.backdrop));
    // A point on a drawn pixel of the logo, not on an empty part of the view, where a click might
    // pass for another reason.
    const QPoint onLogo = scene.collapsing->resolvedFrames(QSizeF(640, 360))
                              .at(OverlayKind::imageWatermark)
                              .center()
                              .toPoint();
    QTest::mouseClick(scene.backdrop.windowHandle(), Qt::LeftButton, {}, onLogo);
    EXPECT_EQ(scene.backdrop.presses, 1);
}

TEST(OverlayStackViewTest, TheFirstShowingBuildsAtOnceAndAResizeBurstOnceSettledOnTheRealClock) {
    StackScene scene;
    // Fitted to the width, so that every width asks for another bitmap.
    TextWatermarkSettings fitted = scene.text.settings();
    fitted.scaleMode = TextWatermarkScaleMode::fit;
    scene.text.updateSettings(fitted);
    // Before the first showing there is no frame size to build for.
    EXPECT_FALSE(scene.image.raster().has_value());
    scene.backdrop.show();
    // One line for the image and one for the text; the persistent pass adds none.
    EXPECT_EQ(scene.linesWith("reason=first layout").size(), 2);
    ASSERT_TRUE(scene.image.raster().has_value());
    ASSERT_TRUE(scene.text.raster().has_value());
    // The persistent pass hands nothing to the controllers.
    scene.persistent->resize(500, 300);
    EXPECT_EQ(scene.image.frameSize(), QSizeF(640, 360));
    EXPECT_FALSE(scene.image.hasPendingSettledRebuild());

    // The same size again schedules nothing.
    scene.collapsing->updateControllers(QSizeF(640, 360));
    EXPECT_FALSE(scene.image.hasPendingSettledRebuild());

    const QSize before = scene.image.raster()->image.size();
    // The widths run from 641 to 650. The loop never returns to the event loop, so no timer can
    // fire between the steps.
    for (int step = 1; step <= 10; ++step) {
        scene.collapsing->resize(640 + step, 360);
    }
    EXPECT_TRUE(scene.linesWith("reason=frame settled").isEmpty());
    // Until the size settles the old raster is stretched to the new frame.
    EXPECT_EQ(scene.image.raster()->image.size(), before);
    // Runs the event loop past the settling delay. Ten resizes must then have led to a single
    // rebuild for each watermark, at the last width, 650.
    QTest::qWait(450);
    EXPECT_EQ(
        scene.linesWith("image watermark raster rebuild").filter("reason=frame settled").size(), 1);
    EXPECT_EQ(
        scene.linesWith("text watermark raster rebuild").filter("reason=frame settled").size(), 1);
    EXPECT_EQ(scene.image.frameSize(), QSizeF(650, 360));
}

} // namespace
