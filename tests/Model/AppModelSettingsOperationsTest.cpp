/*
 * Changes overlay, watermark, picture, audio, window and waveform settings through AppModel and
 * checks where each change lands. A test makes a Harness, lets it make the model, edits through
 * the model's setters and then compares the live value in a controller or the player engine with
 * the stored defaults and the document's unsaved mark. openProject is the dividing line: before it
 * an edit is written to the defaults, after it the edit marks the document and the defaults stay
 * as they were. Watches and signal spies count from their creation, so they are made after the
 * preparing steps and before the edit under test.
 */
#include "Model/AppModel.h"

#include "Model/AppModelTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// Every key the defaults were told of, in order.
struct DefaultsWatch {
    // The defaults must outlive nothing here but the connection: Qt drops it when either the
    // defaults or the context goes.
    explicit DefaultsWatch(UserDefaults& defaults) {
        // With the context as receiver the connection ends when the watch is destroyed, so the
        // lambda cannot run on a dead this. It holds the watch's address, which stays right
        // because the QObject member makes the watch impossible to copy or move.
        QObject::connect(&defaults, &UserDefaults::changed, &context,
                         [this](const QString& key) { keys << key; });
    }
    QObject context;
    // One entry for each signal, so a key changed twice stands here twice, and an empty list means
    // that no change was announced at all.
    QStringList keys;
};

TEST(AppModelSettingsOperationsTest, TimecodeOverlayEditsAreStoredWithoutAProjectAndMarkOneWithIt) {
    Harness h;
    AppModel& model = h.make();
    TimecodeOverlayController& controller = model.timecodeOverlayController();
    QSignalSpy published(&controller, &TimecodeOverlayController::settingsChanged);

    // No project is open yet, so the edit has to reach the controller, the defaults and one
    // settingsChanged signal.
    model.setTimecodeOverlayFontSize(40);
    EXPECT_EQ(controller.settings().fontSize, 40);
    EXPECT_EQ(h.defaults.realValue(QStringLiteral("TCOverlayFontSize")), 40);
    EXPECT_EQ(published.count(), 1);
    // The file follows once the turn of the event loop ends.
    QCoreApplication::sendPostedEvents();
    // A second UserDefaults on the same path has to read the file, so it shows what is on disk and
    // not what the first object holds in memory.
    EXPECT_EQ(UserDefaults(h.defaults.filePath()).realValue(QStringLiteral("TCOverlayFontSize")),
              40);

    openProject(model);
    // Kept as an optional because the opacity may never have been stored; in that case it must
    // still be absent after the edit.
    const std::optional<double> storedOpacity = h.defaults.realValue("TCOverlayOpacity");
    // Made after openProject, so that a key written while opening would not be counted against the
    // edit.
    DefaultsWatch watch(h.defaults);
    model.setTimecodeOverlayOpacity(0.5);
    EXPECT_EQ(controller.settings().opacity, 0.5);
    EXPECT_TRUE(model.document()->hasUnsavedChanges);
    EXPECT_EQ(h.defaults.realValue("TCOverlayOpacity"), storedOpacity);
    EXPECT_TRUE(watch.keys.isEmpty()) << watch.keys.join(u',').toStdString();
}

TEST(AppModelSettingsOperationsTest, AnOverlayEditThatNormalisesToTheCurrentSettingsDoesNothing) {
    struct Case {
        const char* name;
        // Runs twice for each case, first to prepare and then under watch, so it must lead to the
        // same settings however often it is called.
        std::function<void(AppModel&)> edit;
    };
    const std::vector<Case> cases{
        {"the style in force",
         [](AppModel& m) {
             m.setTimecodeOverlayStyle(m.timecodeOverlayController().settings().style);
         }},
        // The largest size is 84: 200 clamps to it.
        {"a size clamped to the one in force",
         [](AppModel& m) {
             // Puts the largest size in force first. In the second run 84 is already there, so
             // neither the 84 nor the clamped 200 has anything to change.
             m.setTimecodeOverlayFontSize(84);
             m.setTimecodeOverlayFontSize(200);
         }},
        {"the text watermark's own text",
         [](AppModel& m) {
             const QString text = m.textWatermarkController().settings().text;
             m.updateTextWatermarkSettings([&](TextWatermarkSettings& s) { s.text = text; });
         }},
        {"the image watermark's own opacity after it was set",
         [](AppModel& m) {
             // The first run may change the opacity and also sets hasCustomOpacity. By the second
             // run both the value and the flag are in place, so neither call alters the settings.
             m.setImageWatermarkOpacity(0.4);
             m.setImageWatermarkOpacity(0.4);
         }},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        openProject(model);
        // The preparing edits of a case may mark the project; what follows must not.
        c.edit(model);
        // A fresh document drops a mark left by the preparing run while a project stays open.
        // Without it the check for unsaved changes could not tell an old mark from a new one.
        AppModelTestAccess::setDocument(model, ProjectDocument{});
        QSignalSpy timecode(&model.timecodeOverlayController(),
                            &TimecodeOverlayController::settingsChanged);
        QSignalSpy text(&model.textWatermarkController(),
                        &TextWatermarkController::settingsChanged);
        QSignalSpy image(&model.imageWatermarkController(),
                         &ImageWatermarkController::settingsChanged);
        // std::tuple built this way holds copies of the three settings, so the second run cannot
        // change what it is compared with.
        const auto before = std::tuple(model.timecodeOverlayController().settings(),
                                       model.textWatermarkController().settings(),
                                       model.imageWatermarkController().settings());
        c.edit(model);
        // Only the repeated last step of each case may run now; it must change nothing.
        EXPECT_EQ(std::tuple(model.timecodeOverlayController().settings(),
                             model.textWatermarkController().settings(),
                             model.imageWatermarkController().settings()),
                  before)
            << c.name;
        EXPECT_FALSE(model.document()->hasUnsavedChanges) << c.name;
        // Counts cannot be negative, so a sum of zero means that none of the three controllers
        // announced anything.
        EXPECT_EQ(timecode.count() + text.count() + image.count(), 0) << c.name;
    }
}

// Each style keeps a parameter block of its own. The outline width is set under mono and the glow
// under led, and after the return to mono both must still be there, live and stored.
TEST(AppModelSettingsOperationsTest, StyleParametersOfOtherStylesSurviveAStyleChange) {
    Harness h;
    AppModel& model = h.make();
    model.updateTimecodeOverlaySettings([](TimecodeOverlaySettings& s) {
        s.style = TimecodeOverlayStyle::mono;
        s.mono.outlineWidth = 3;
    });
    model.setTimecodeOverlayStyle(TimecodeOverlayStyle::led);
    model.updateTimecodeOverlaySettings([](TimecodeOverlaySettings& s) { s.led.glow = 1.5; });
    model.setTimecodeOverlayStyle(TimecodeOverlayStyle::mono);
    const TimecodeOverlaySettings& settings = model.timecodeOverlayController().settings();
    EXPECT_EQ(settings.mono.outlineWidth, 3);
    EXPECT_EQ(settings.led.glow, 1.5);
    // What a new run reads back.
    EXPECT_EQ(AppSettingsStore(h.defaults).timecodeOverlaySettings(), settings);
}

TEST(AppModelSettingsOperationsTest, PictureAdjustmentsAreClampedStoredAndHandedToThePlayer) {
    struct Case {
        // A part given as nullopt is left as it is, which on a fresh model means its standard
        // value.
        std::optional<double> brightness, contrast, saturation;
        PictureAdjustments expected;
    };
    // Each of the first three rows pushes one part past a limit: brightness 0.8 comes down to 0.5,
    // contrast 0.1 goes up to 0.25 and saturation -1 goes up to 0. The last row sets three
    // permitted values together and gets them back unchanged.
    const std::vector<Case> cases{
        {0.8, std::nullopt, std::nullopt, {0.5, 1, 1}},
        {std::nullopt, 0.1, std::nullopt, {0, 0.25, 1}},
        {std::nullopt, std::nullopt, -1, {0, 1, 0}},
        {-0.2, 1.5, 2, {-0.2, 1.5, 2}},
    };
    for (const Case& c : cases) {
        // A new harness for each row keeps the parts passed as nullopt at their standard values
        // instead of those of the row before.
        Harness h;
        AppModel& model = h.make();
        model.updatePictureAdjustments(c.brightness, c.contrast, c.saturation);
        EXPECT_EQ(model.pictureAdjustments(), c.expected);
        EXPECT_EQ(model.playerEngine().pictureAdjustments(), c.expected);
        EXPECT_EQ(AppSettingsStore(h.defaults).pictureAdjustments(), c.expected);
        model.resetPictureAdjustments();
        // Read through a new store, so what counts is what the next start would find after the
        // reset.
        EXPECT_EQ(AppSettingsStore(h.defaults).pictureAdjustments(), PictureAdjustments{});
    }
}

TEST(AppModelSettingsOperationsTest, WithAProjectOpenPictureAndAudioLeaveTheUserDefaultsAlone) {
    Harness h;
    AppModel& model = h.make();
    openProject(model);
    DefaultsWatch watch(h.defaults);
    model.updatePictureAdjustments(0.3, std::nullopt, std::nullopt);
    // 1.5 is above the range on purpose. The two parts passed as nullopt keep their standard
    // false.
    model.updateVideoAudioSettings(true, std::nullopt, 1.5, std::nullopt);
    EXPECT_EQ(model.pictureAdjustments().brightness, 0.3);
    // The volume is brought into 0 ... 1.
    EXPECT_EQ(model.videoAudioSettings(), (VideoAudioSettings{true, false, 1.0, false}));
    // The engine must get the bounded volume of 1.0, not the 1.5 that was asked for.
    EXPECT_EQ(model.playerEngine().audioSettings(), model.videoAudioSettings());
    EXPECT_TRUE(model.document()->hasUnsavedChanges);
    EXPECT_TRUE(watch.keys.isEmpty()) << watch.keys.join(u',').toStdString();
    // The watch sees only changes after its creation; this also rules out a key written earlier.
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("PictureBrightness")));
}

TEST(AppModelSettingsOperationsTest, ImageFilesOfOtherTypesAreRefusedWithTheirExtension) {
    struct Case {
        const char* file;
        const char* message;
    };
    // The message names the extension in capitals where there is one; a name without an extension
    // gets the general wording.
    const std::vector<Case> cases{
        {"logo.bmp", "BMP is not supported. Use PNG, JPEG or TIFF"},
        {"logo", "Unsupported image format. Use PNG, JPEG or TIFF"},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        model.start();
        const QString path = h.dir.filePath(QString::fromUtf8(c.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file exists and can be read, so a missing file cannot be the reason for the refusal.
        file.write("not an image");
        file.close();
        model.setImageWatermarkFile(path);
        EXPECT_EQ(model.errorMessage(), QString::fromUtf8(c.message)) << c.file;
        // A refused file neither becomes the source nor switches the watermark on.
        EXPECT_EQ(model.imageWatermarkController().settings(), ImageWatermarkSettings::standard());
        // Comparing the whole list also shows that the refusal was logged exactly once.
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("image watermark rejected path=")),
                  QStringList{QStringLiteral("image watermark rejected path=") + path +
                              QStringLiteral(" reason=unsupported format")});
    }
}

TEST(AppModelSettingsOperationsTest, AChosenImageTurnsTheWatermarkOnAndEmbedsOnlySmallFiles) {
    Harness h;
    AppModel& model = h.make();
    const QString small = h.dir.filePath(QStringLiteral("small.png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(small));
    model.setImageWatermarkFile(small);
    const ImageWatermarkSettings& settings = model.imageWatermarkController().settings();
    EXPECT_TRUE(settings.isEnabled);
    // An assertion that ends the test, because the lines below dereference the source.
    ASSERT_TRUE(settings.source);
    EXPECT_EQ(settings.source->displayName, QStringLiteral("small.png"));
    EXPECT_TRUE(settings.source->bookmark);
    QFile smallFile(small);
    ASSERT_TRUE(smallFile.open(QIODevice::ReadOnly));
    // The embedded data is the file byte for byte, not the picture encoded anew.
    EXPECT_EQ(settings.source->embeddedData, smallFile.readAll());

    // 5 MB: over the 4 MiB an image may embed.
    const QString large = h.dir.filePath(QStringLiteral("large.png"));
    QFile largeFile(large);
    ASSERT_TRUE(largeFile.open(QIODevice::WriteOnly));
    // 4 MiB is 4,194,304 bytes, so 5,000,000 is over it. The bytes are no PNG, yet the file is
    // taken as the source and only the embedding is left out.
    largeFile.write(QByteArray(5'000'000, 'x'));
    // Closing writes out what is still buffered, so the model meets the file at its full size.
    largeFile.close();
    model.setImageWatermarkFile(large);
    const ImageWatermarkSettings& after = model.imageWatermarkController().settings();
    ASSERT_TRUE(after.source);
    EXPECT_EQ(after.source->path, large);
    EXPECT_TRUE(after.source->bookmark);
    EXPECT_FALSE(after.source->embeddedData);
    EXPECT_TRUE(after.isEnabled);

    // Clearing takes the source away and switches the watermark off as well, both live and in the
    // defaults.
    model.clearImageWatermarkFile();
    EXPECT_FALSE(model.imageWatermarkController().settings().source);
    EXPECT_FALSE(model.imageWatermarkController().settings().isEnabled);
    EXPECT_FALSE(
        AppSettingsStore(h.defaults)
            .decoded(QStringLiteral("OverlayImageWatermark"), ImageWatermarkSettings::standard())
            .isEnabled);
}

TEST(AppModelSettingsOperationsTest, LeavingManualScalingDimsTheImageUnlessTheOpacityWasSet) {
    Harness h;
    AppModel& model = h.make();
    // Bound once and read after each edit. This works only because settings() gives a reference to
    // an object that the controller changes in place; a copy would go on showing the first values.
    const ImageWatermarkSettings& settings = model.imageWatermarkController().settings();
    model.setImageWatermarkScaleMode(WatermarkScaleMode::fit);
    EXPECT_EQ(settings.opacity, 0.15);
    // Back to manual, so that the change to fill below is again one that leaves manual scaling,
    // this time with an opacity the user set.
    model.setImageWatermarkScaleMode(WatermarkScaleMode::manual);
    model.setImageWatermarkOpacity(0.7);
    EXPECT_TRUE(settings.hasCustomOpacity);
    model.setImageWatermarkScaleMode(WatermarkScaleMode::fill);
    EXPECT_EQ(settings.scaleMode, WatermarkScaleMode::fill);
    // hasCustomOpacity keeps the 0.7; without it the change would have brought 0.15, as it did for
    // fit.
    EXPECT_EQ(settings.opacity, 0.7);
}

TEST(AppModelSettingsOperationsTest, TheDefaultWindowSizeIsPublishedAndStored) {
    Harness h;
    AppModel& model = h.make();
    QSignalSpy spy(&model, &AppModel::defaultWindowSizeChanged);
    model.setDefaultWindowSize(DefaultWindowSize::half);
    EXPECT_EQ(model.defaultWindowSize(), DefaultWindowSize::half);
    // Stored as a word, the same one that the model reads back when it is made.
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("DefaultWindowSize")), QStringLiteral("half"));
    EXPECT_EQ(spy.count(), 1);
}

} // namespace

TEST(AppModelSettingsOperationsTest, WaveformSettersBoundTheirValueAndKeepItEveryTime) {
    Harness h;
    AppModel& model = h.make();
    WaveformFeatureController& controller = model.waveformController();
    QSignalSpy handed(&controller, &WaveformFeatureController::settingsChanged);
    // The rows share one model and run in order, each checking only its own field. A baseline of
    // 0.49 is near enough to snap to 0.5 while 0.45 stays, a height of 0.5 is cut to 0.35, and an
    // opacity of 0.1 is raised to 0.25.
    const struct {
        const char* name;
        std::function<void(AppModel&)> set;
        std::function<bool(const WaveformSettings&)> holds;
    } cases[] = {
        {"baseline snapped", [](AppModel& m) { m.setWaveformVerticalPosition(0.49); },
         [](const WaveformSettings& s) { return s.verticalPosition == 0.5; }},
        {"baseline off the targets", [](AppModel& m) { m.setWaveformVerticalPosition(0.45); },
         [](const WaveformSettings& s) { return s.verticalPosition == 0.45; }},
        {"height bounded", [](AppModel& m) { m.setWaveformHeight(0.5); },
         [](const WaveformSettings& s) { return s.heightRatio == 0.35; }},
        {"opacity bounded", [](AppModel& m) { m.setWaveformOpacity(0.1); },
         [](const WaveformSettings& s) { return s.opacity == 0.25; }},
        {"backdrop", [](AppModel& m) { m.setWaveformBackdropOpacity(0.3); },
         [](const WaveformSettings& s) { return s.backdropOpacity == 0.3; }},
        {"range",
         [](AppModel& m) { m.setWaveformVisibleTimeRange(WaveformVisibleTimeRange::sixSeconds); },
         [](const WaveformSettings& s) {
             return s.visibleTimeRange == WaveformVisibleTimeRange::sixSeconds;
         }},
        {"colours", [](AppModel& m) { m.setWaveformSpectralColorsEnabled(false); },
         [](const WaveformSettings& s) { return !s.usesSpectralColors; }},
        {"off", [](AppModel& m) { m.setWaveformEnabled(false); },
         [](const WaveformSettings& s) { return !s.isEnabled; }},
    };
    for (const auto& c : cases) {
        c.set(model);
        EXPECT_TRUE(c.holds(controller.settings())) << c.name;
        // A new store decodes the settings from the defaults, so the bounded value must have been
        // stored and not the one passed in.
        EXPECT_TRUE(c.holds(AppSettingsStore(h.defaults).waveformSettings())) << c.name;
    }

    // The same value again is handed over again.
    const qsizetype before = handed.count();
    // The last row left the waveform switched off, and its opacity can be set all the same. Unlike
    // an overlay edit that changes nothing, the second call is announced too.
    model.setWaveformOpacity(0.7);
    model.setWaveformOpacity(0.7);
    // Counted as a difference because the rows above have already sent signals through the same
    // spy.
    EXPECT_EQ(handed.count() - before, 2);
    EXPECT_EQ(h.defaults.realValue(QStringLiteral("WaveformOpacity")), 0.7);

    // From here the defaults must stay as they are: 0.9 goes to the controller and marks the
    // document.
    openProject(model);
    DefaultsWatch untouched(h.defaults);
    model.setWaveformOpacity(0.9);
    EXPECT_EQ(controller.settings().opacity, 0.9);
    EXPECT_TRUE(model.document()->hasUnsavedChanges);
    EXPECT_TRUE(untouched.keys.isEmpty());
}
