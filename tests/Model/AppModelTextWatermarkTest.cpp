/*
 * Checks how the text watermark's settings pass between the stored defaults, a project session and
 * the model's controller, and how the drawn text follows the active slot. Whatever a test stores
 * has to be written before make(), because the controller takes its settings while the model is
 * being made. Rebuild lines are read back through the harness's captured system log, which they
 * reach only after model.start().
 */
#include "Model/AppModel.h"

#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Model/OverlayControllerRoundTrip.h"
#include "Timeline/TimelineTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;
using namespace TimelineTestSupport;

namespace {

const QString rasterRebuildLine = QStringLiteral("text watermark raster rebuild ");

// Only the switch and the text differ from a default-made value, so comparing against it also
// checks that the remaining fields kept their defaults.
TextWatermarkSettings shown(const QString& text) {
    TextWatermarkSettings settings;
    settings.isEnabled = true;
    settings.text = text;
    return settings;
}

// The path is set on the media info because the {filename} token is filled from there: the tests
// expect "R1.v2" from the path, not the name "reel" given here.
PictureVersion movie(const QString& path) {
    PictureVersion result = inspected(QStringLiteral("reel"), FrameRate::fps25(), 60);
    result.mediaInfo->url = path;
    return result;
}

TEST(AppModelTextWatermarkTest, TheControllerStartsFromTheStoredSettingsAndLogsOnceStarted) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        TextWatermarkSettings expected;
    };
    TextWatermarkSettings wide = shown(QStringLiteral("Dailies"));
    wide.sizePercent = 40;
    TextWatermarkSettings clamped = wide;
    // The stored 40 is cut to 15 while the text and the switch survive, so one field out of range
    // does not send the whole value back to the standard settings.
    clamped.sizePercent = 15;
    const Case cases[] = {
        {"nothing stored", std::nullopt, TextWatermarkSettings::standard()},
        {"not JSON", QByteArray("{text"), TextWatermarkSettings::standard()},
        {"a wrong type", QByteArray(R"({"isEnabled":"yes"})"), TextWatermarkSettings::standard()},
        // A hand-edited size is brought into range before anything is drawn with it.
        {"out of range", QByteArray(R"({"isEnabled":true,"text":"Dailies","sizePercent":40})"),
         clamped},
    };
    for (const Case& c : cases) {
        // A harness for each case brings its own temporary folder, so bytes stored by one case
        // cannot reach the next.
        Harness h;
        if (c.stored) {
            // Raw bytes go straight under the key, since the settings type could not produce text
            // that is not JSON or a switch holding a string.
            ASSERT_TRUE(h.defaults.set(QStringLiteral("OverlayTextWatermark"), *c.stored));
        }
        AppModel& model = h.make();
        EXPECT_EQ(model.textWatermarkController().settings(), c.expected) << c.name;
    }

    Harness h;
    AppSettingsStore(h.defaults).setTextWatermarkSettings(shown(QStringLiteral("Temp Mix")));
    AppModel& model = h.make();
    TextWatermarkController& controller = model.textWatermarkController();
    EXPECT_EQ(controller.settings(), shown(QStringLiteral("Temp Mix")));
    EXPECT_EQ(model.currentSession().overlay.textWatermark, controller.settings());

    // Before the start there is no sink: the raster is made, its line goes nowhere.
    controller.updateFrame(QSizeF(1280, 720), 2);
    ASSERT_TRUE(controller.raster());
    EXPECT_TRUE(h.logLinesStartingWith(rasterRebuildLine).isEmpty());
    model.start();
    EXPECT_TRUE(controller.diagnosticLog());
    // The new text alone causes the rebuild, inside this call: the controller reuses the 1280x720
    // frame and scale 2 it was given before the start, with no further updateFrame().
    controller.updateSettings(shown(QStringLiteral("Final Mix")));
    const QStringList lines = h.logLinesStartingWith(rasterRebuildLine);
    ASSERT_EQ(lines.size(), 1) << h.logLines().join(u'\n').toStdString();
    // The count is 2 because the rebuild before the start was counted although its line was not
    // logged. The font size of 21.6 equals 3 percent of the frame height 720. Only the start of
    // the line is compared, so what follows the scale is left open.
    EXPECT_TRUE(
        lines[0].startsWith(rasterRebuildLine + QStringLiteral("count=2 reason=settings "
                                                               "font_size=21.6 lines=1 "
                                                               "frame=1280x720 scale=2.0 ")))
        << lines[0].toStdString();
}

TEST(AppModelTextWatermarkTest, AProjectsTextWatermarkMovesIntoTheControllerAndBackOut) {
    OverlayControllerRoundTrip<TextWatermarkController, TextWatermarkSettings>{
        &ProjectSession::OverlaySection::textWatermark,
        QStringLiteral("OverlayTextWatermark"),
        &AppModel::textWatermarkController,
        [](TextWatermarkController& controller, const TextWatermarkSettings& settings) {
            // The round trip is shared with the timecode overlay, whose controller names its
            // setter differently, so each test passes its own call.
            controller.updateSettings(settings);
        },
        [](TextWatermarkSettings& settings) {
            settings.text = QStringLiteral("Reel {filename}\n{date}");
            settings.position = OverlayPosition::topCenter;
        },
        [](TextWatermarkSettings& settings) {
            settings.outlineWidth = 12;
            settings.marginPercent = -4;
        }}
        .check();
}

TEST(AppModelTextWatermarkTest, TheFileNameTokenFollowsTheMovieOnScreen) {
    Harness h;
    AppSettingsStore(h.defaults).setTextWatermarkSettings(shown(QStringLiteral("Reel {filename}")));
    AppModel& model = h.make();
    TextWatermarkController& controller = model.textWatermarkController();
    // Nothing on screen yet: the token stays as written.
    EXPECT_EQ(controller.resolvedText(), QStringLiteral("Reel {filename}"));

    const VideoTimeline twoSlots =
        timeline({slot("01:00:00:00", {movie(QStringLiteral("/movies/R1.v2.mov"))}),
                  slot("01:10:00:00", {movie(QStringLiteral("/movies/.mov"))}),
                  slot("01:20:00:00", {version(QStringLiteral("uninspected"))})});
    AppModelTestAccess::publishTimeline(model, twoSlots);
    // Only the last extension goes.
    EXPECT_EQ(controller.resolvedText(), QStringLiteral("Reel R1.v2"));
    EXPECT_EQ(controller.substitutionContext().locale, QLocale::system());

    // Moving the active slot is enough to change the text; the timeline is not published again.
    model.noteActiveSlotChanged(twoSlots.items[1].id);
    EXPECT_EQ(controller.resolvedText(), QStringLiteral("Reel .mov"));

    // A slot whose movie was not read yet has no file name.
    model.noteActiveSlotChanged(twoSlots.items[2].id);
    // The name is absent rather than empty, which is why the token stays as written instead of
    // leaving "Reel " with nothing after it.
    EXPECT_EQ(controller.substitutionContext().filename, std::nullopt);
    EXPECT_EQ(controller.resolvedText(), QStringLiteral("Reel {filename}"));
}

} // namespace
