/*
 * Follows an image watermark between the user defaults, a project file and the model's controller.
 * Settings seeded in the defaults are in the controller as soon as the model is made, while an
 * opened project replaces them and a save writes the controller's current values back. The lines
 * logged on loading an image double as a counter, which shows when the image is loaded anew.
 */
#include "Model/AppModel.h"

#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "support/ImageWatermarkFiles.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;

namespace {

const QString loadedLine = QStringLiteral("image watermark loaded name=");

// The source carries the encoded image itself, so the tests need no image file on disk.
ImageWatermarkSettings embeddedLogo() {
    ImageWatermarkSettings settings;
    settings.isEnabled = true;
    settings.scaleMode = WatermarkScaleMode::fit;
    settings.source =
        WatermarkImageSource{QStringLiteral("logo.png"), std::nullopt, std::nullopt,
                             ImageWatermarkFiles::encoded(ImageWatermarkFiles::logo())};
    return settings;
}

TEST(AppModelImageWatermarkTest, TheControllerLoadsTheStoredImageAndLogsItOnceStarted) {
    Harness h;
    ImageWatermarkSettings stored = embeddedLogo();
    // Out of range, as a hand-edited file may hold it.
    stored.sizePercent = 80;
    // Stored before the model is made, because the controller's settings are checked before
    // start() runs.
    AppSettingsStore(h.defaults).setImageWatermarkSettings(stored);
    AppModel& model = h.make();
    ImageWatermarkController& controller = model.imageWatermarkController();
    EXPECT_EQ(controller.settings(), stored.normalized());
    // Pins the actual limit: 80 is brought down to 50. Comparing with normalized() alone would
    // also pass if normalizing changed nothing.
    EXPECT_EQ(controller.settings().sizePercent, 50);
    EXPECT_EQ(controller.status(), ImageWatermarkStatus::ready(true, true));
    EXPECT_EQ(model.currentSession().overlay.imageWatermark, stored.normalized());

    // The image is already ready here, yet its line is held back until start().
    EXPECT_TRUE(h.logLinesStartingWith(loadedLine).isEmpty());
    model.start();
    EXPECT_EQ(h.logLinesStartingWith(loadedLine),
              QStringList{QStringLiteral("image watermark loaded name=logo.png canvas=1000x1000 "
                                         "trim=400x100 transparency=true uniform_bg=true")});
}

TEST(AppModelImageWatermarkTest, StoredDataThatDoNotDecodeGiveTheStandardSettings) {
    Harness h;
    // Well-formed JSON, so the fallback is shown for content that does not decode rather than for
    // broken text.
    ASSERT_TRUE(h.defaults.set(QStringLiteral("OverlayImageWatermark"),
                               QByteArray(R"({"blendMode":"overlay"})")));
    AppModel& model = h.make();
    EXPECT_EQ(model.imageWatermarkController().settings(), ImageWatermarkSettings::standard());
    EXPECT_EQ(model.imageWatermarkController().status(), ImageWatermarkStatus::noImage());
}

TEST(AppModelImageWatermarkTest, AProjectsImageWatermarkMovesIntoTheControllerAndBackOut) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    ImageWatermarkController& controller = model.imageWatermarkController();
    // Connected after start(), so only changes caused by opening the project are counted.
    QSignalSpy statusChanges(&controller, &ImageWatermarkController::statusChanged);

    ProjectSession session = distinctSession();
    session.overlay.imageWatermark = embeddedLogo();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    (void)writeProject(file, session);
    model.openProject(file, AppLanguage::english);
    ASSERT_TRUE(model.document());
    EXPECT_EQ(controller.settings(), embeddedLogo());
    EXPECT_EQ(controller.status(), ImageWatermarkStatus::ready(true, true));
    EXPECT_EQ(statusChanges.count(), 1);
    EXPECT_EQ(h.logLinesStartingWith(loadedLine).size(), 1);

    // What the controller holds is what a save writes, and nothing reaches the user defaults.
    ImageWatermarkSettings edited = controller.settings();
    // Only the placement changes; the source stays the same, which is why the load count below
    // must remain at one.
    edited.position = OverlayPosition::topRight;
    edited.marginPercent = 40;
    controller.updateSettings(edited);
    EXPECT_EQ(model.currentSession().overlay.imageWatermark, edited.normalized());
    EXPECT_TRUE(model.saveDocument());
    EXPECT_EQ(readProject(file).session.overlay.imageWatermark, edited.normalized());
    EXPECT_EQ(h.defaults.value(QStringLiteral("OverlayImageWatermark")), std::nullopt);
    // The same source is not loaded again.
    EXPECT_EQ(h.logLinesStartingWith(loadedLine).size(), 1);
}

} // namespace
