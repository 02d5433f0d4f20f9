/*
 * Checks that the timecode overlay's settings reach its controller from the stored defaults and
 * from a project session, and come back out again. The first test stores settings before make(),
 * then builds glyphs once before and once after model.start(), because the glyph cache has a log
 * to write to only from the start on.
 */
#include "Model/AppModel.h"

#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Model/OverlayControllerRoundTrip.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;

namespace {

const QString glyphRebuildLine = QStringLiteral("timecode overlay glyph cache rebuild ");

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
    // The count shows that the rebuild took place, as no log line can show it yet.
    EXPECT_EQ(controller.cache().rebuildCount(), 1);
    model.start();
    EXPECT_TRUE(controller.cache().diagnosticLog());
    // Only the scale differs from the earlier request, 2 instead of 1, and that is enough for
    // another rebuild.
    ASSERT_TRUE(controller.glyphs(48, 2));
    const QStringList lines = h.logLinesStartingWith(glyphRebuildLine);
    ASSERT_EQ(lines.size(), 1) << h.logLines().join(u'\n').toStdString();
    // The count is 2 because the unlogged rebuild is included. The hash is computed from the
    // stored settings instead of being written out, so the expected line follows any change to the
    // LED parameters.
    EXPECT_TRUE(lines[0].startsWith(
        glyphRebuildLine +
        QStringLiteral("count=2 style=led params_hash=%1 "
                       "font_size=48 scale=2.0 glyphs=12 ")
            .arg(static_cast<int64_t>(stored.styleParametersHash(TimecodeOverlayStyle::led)))))
        << lines[0].toStdString();
}

TEST(AppModelTimecodeOverlayTest, AProjectsBurnInSettingsMoveIntoTheControllerAndBackOut) {
    OverlayControllerRoundTrip<TimecodeOverlayController, TimecodeOverlaySettings>{
        &ProjectSession::OverlaySection::timecode,
        QStringLiteral("TCOverlayStyle"),
        &AppModel::timecodeOverlayController,
        [](TimecodeOverlayController& controller, const TimecodeOverlaySettings& settings) {
            // This controller takes new settings through setSettings(), which the shared round
            // trip cannot know by itself.
            controller.setSettings(settings);
        },
        [](TimecodeOverlaySettings& settings) {
            settings.position = OverlayPosition::topLeft;
            settings.nixie.showsMesh = false;
        },
        [](TimecodeOverlaySettings& settings) {
            settings.fontSize = 400;
            settings.nixie.glow = 9;
        }}
        .check();
}

} // namespace
