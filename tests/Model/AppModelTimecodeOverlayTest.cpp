#include "Model/AppModel.h"

#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;

namespace {

const QString rebuildLine = QStringLiteral("timecode overlay glyph cache rebuild ");

TEST(AppModelTimecodeOverlayTest, TheControllerStartsFromTheStoredSettingsAndLogsOnceStarted) {
    Harness h;
    TimecodeOverlaySettings stored;
    stored.style = TimecodeOverlayStyle::led;
    stored.fontSize = 48;
    stored.led.glow = 2;
    ASSERT_TRUE(stored.writeToUserDefaults(h.defaults));
    AppModel& model = h.make();
    TimecodeOverlayController& controller = model.timecodeOverlayController();
    EXPECT_EQ(controller.settings(), stored);
    EXPECT_EQ(model.currentSession().overlay.timecode, stored);

    // Before the start there is no sink: the rebuild happens, its line goes nowhere.
    ASSERT_TRUE(controller.glyphs(48, 1));
    EXPECT_EQ(controller.cache().rebuildCount(), 1);
    model.start();
    EXPECT_TRUE(controller.cache().diagnosticLog());
    ASSERT_TRUE(controller.glyphs(48, 2));
    const QStringList lines = h.logLinesStartingWith(rebuildLine);
    ASSERT_EQ(lines.size(), 1) << h.logLines().join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(
        rebuildLine +
        QStringLiteral("count=2 style=led params_hash=%1 "
                       "font_size=48 scale=2.0 glyphs=12 ")
            .arg(static_cast<int64_t>(stored.styleParametersHash(TimecodeOverlayStyle::led)))))
        << lines[0].toStdString();
}

TEST(AppModelTimecodeOverlayTest, AProjectsBurnInSettingsMoveIntoTheControllerAndBackOut) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    TimecodeOverlayController& controller = model.timecodeOverlayController();
    QSignalSpy changes(&controller, &TimecodeOverlayController::settingsChanged);

    const QString reelFile = h.dir.filePath(QStringLiteral("Reel.orsan"));
    (void)writeProject(reelFile, distinctSession());
    model.openProject(reelFile, AppLanguage::english);
    ASSERT_TRUE(model.document());
    EXPECT_EQ(controller.settings(), distinctSession().overlay.timecode);
    EXPECT_EQ(changes.count(), 1);

    // The same settings again tell nobody.
    const QString copyFile = h.dir.filePath(QStringLiteral("Copy.orsan"));
    (void)writeProject(copyFile, distinctSession(), QStringLiteral("Copy"));
    model.openProject(copyFile, AppLanguage::english);
    EXPECT_EQ(model.document()->url, copyFile);
    EXPECT_EQ(changes.count(), 1);

    // What the controller holds is what a save writes.
    TimecodeOverlaySettings edited = controller.settings();
    edited.position = OverlayPosition::topLeft;
    edited.nixie.showsMesh = false;
    controller.setSettings(edited);
    EXPECT_EQ(model.currentSession().overlay.timecode, edited);
    EXPECT_TRUE(model.saveDocument());
    EXPECT_EQ(readProject(copyFile).session.overlay.timecode, edited);
    // Nothing of a project reaches the unnamed work's settings.
    EXPECT_EQ(h.defaults.value(QStringLiteral("TCOverlayStyle")), std::nullopt);

    // A file's numbers are brought into range before anything is drawn with them.
    ProjectSession oversized = distinctSession();
    oversized.overlay.timecode.fontSize = 400;
    oversized.overlay.timecode.nixie.glow = 9;
    const QString oversizedFile = h.dir.filePath(QStringLiteral("Oversized.orsan"));
    (void)writeProject(oversizedFile, oversized, QStringLiteral("Oversized"));
    model.openProject(oversizedFile, AppLanguage::english);
    EXPECT_EQ(controller.settings(), oversized.overlay.timecode.normalized());
    EXPECT_EQ(controller.settings().fontSize, 84);
}

} // namespace
