/*
 * Drives the settings service through its setters and compares three things after an edit: what
 * the receiving component holds, what the user defaults hold, and whether the open project is
 * marked as changed. The rule behind much of it is that an edit is stored in the defaults while no
 * project is open, and marks the project and leaves the defaults alone while one is. The larger
 * part works on a whole AppModel from Harness, the two tests at the end on the service alone over
 * SettingsAlone. Stored values are written before make(), since the controllers read them while
 * the model is built, and the controllers' log lines are expected only once start() has run.
 */
#include "Model/AppModel.h"

#include "Diagnostics/DiagnosticsLogger.h"
#include "Model/AppSettingsStore.h"
#include "Model/OpenProjectState.h"
#include "Model/SettingsService.h"
#include "Overlay/ImageWatermarkController.h"
#include "Overlay/OverlayPresetStore.h"
#include "Overlay/TextWatermarkController.h"
#include "Overlay/TimecodeOverlayController.h"
#include "Playback/VideoPlayerEngine.h"
#include "Waveform/WaveformCache.h"
#include "Waveform/WaveformFeatureController.h"
#include "support/FakeMoviePlayer.h"

#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Model/OverlayControllerRoundTrip.h"
#include "Model/ServiceGround.h"
#include "Timeline/TimelineTestSupport.h"
#include "Waveform/WaveformAnalysisRun.h"
#include "support/EventLoopWaiting.h"
#include "support/ImageWatermarkFiles.h"
#include "support/LogLines.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;
using namespace TimelineTestSupport;

namespace {

// Every key the defaults were told of, in order.
struct DefaultsWatch {
    // The connection hangs on `context`, so it ends with the watch. Tied to the defaults alone it
    // would outlive a watch in an inner scope and append to a list that is gone. The QObject
    // member also keeps the watch from being copied, so the captured `this` stays right.
    explicit DefaultsWatch(UserDefaults& defaults) {
        QObject::connect(&defaults, &UserDefaults::changed, &context,
                         [this](const QString& key) { keys << key; });
    }
    QObject context;
    // Holds what changed after the watch was made, so a test makes it after its preparing steps.
    QStringList keys;
};

// One edit without a project and one with it, on the same model, so that the second shows what
// opening the project changes: the controller follows in both halves, the defaults in the first
// alone.
TEST(SettingsServiceTest, TimecodeOverlayEditsAreStoredWithoutAProjectAndMarkOneWithIt) {
    Harness h;
    AppModel& model = h.make();
    TimecodeOverlayController& controller = model.timecodeOverlayController();
    QSignalSpy published(&controller, &TimecodeOverlayController::settingsChanged);

    model.settings().setTimecodeOverlayFontSize(40);
    EXPECT_EQ(controller.settings().fontSize, 40);
    EXPECT_EQ(h.defaults.realValue(QStringLiteral("TCOverlayFontSize")), 40);
    EXPECT_EQ(published.count(), 1);
    // The file follows once the turn of the event loop ends.
    QCoreApplication::sendPostedEvents();
    // A second UserDefaults over the same path has to get the value from the file, so this checks
    // what was written out and not what h.defaults holds in memory.
    EXPECT_EQ(UserDefaults(h.defaults.filePath()).realValue(QStringLiteral("TCOverlayFontSize")),
              40);

    openProject(model);
    // Remembered instead of assumed, as the size edit above may have stored more than the size.
    // The comparison below also holds when nothing is stored and both sides are nullopt.
    const std::optional<double> storedOpacity = h.defaults.realValue("TCOverlayOpacity");
    // Made after the project is open, so that keys touched by the opening are not counted against
    // the edit.
    DefaultsWatch watch(h.defaults);
    model.settings().setTimecodeOverlayOpacity(0.5);
    EXPECT_EQ(controller.settings().opacity, 0.5);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(h.defaults.realValue("TCOverlayOpacity"), storedOpacity);
    EXPECT_TRUE(watch.keys.isEmpty()) << watch.keys.join(u',').toStdString();
}

// Each case runs its edit twice. The first run brings the settings to where the edit leads, the
// save then clears the mark, and the second run must find nothing left to do: no changed settings,
// no mark and no signal.
TEST(SettingsServiceTest, AnOverlayEditThatNormalisesToTheCurrentSettingsDoesNothing) {
    struct Case {
        const char* name;
        std::function<void(AppModel&)> edit;
    };
    const std::vector<Case> cases{
        {"the style in force",
         [](AppModel& m) {
             m.settings().setTimecodeOverlayStyle(m.timecodeOverlayController().settings().style);
         }},
        // The largest size is 84: 200 clamps to it.
        {"a size clamped to the one in force",
         [](AppModel& m) {
             // After the first run the size in force is 84. In the second run 84 equals it as it
             // stands, and 200 equals it once it is clamped. A comparison made before the clamp
             // would see 200 against 84 and mark the project.
             m.settings().setTimecodeOverlayFontSize(84);
             m.settings().setTimecodeOverlayFontSize(200);
         }},
        {"the text watermark's own text",
         [](AppModel& m) {
             const QString text = m.textWatermarkController().settings().text;
             m.settings().updateTextWatermarkSettings(
                 [&](TextWatermarkSettings& s) { s.text = text; });
         }},
        {"the image watermark's own opacity after it was set",
         [](AppModel& m) {
             // Setting an opacity also raises hasCustomOpacity, so the first call may change the
             // settings even where the number is the same. From the second call on both are in
             // place.
             m.settings().setImageWatermarkOpacity(0.4);
             m.settings().setImageWatermarkOpacity(0.4);
         }},
    };
    for (const Case& c : cases) {
        // A model of its own for each case, so that one case's settings cannot be the ones in
        // force for the next.
        Harness h;
        AppModel& model = h.make();
        openProject(model);
        // The preparing edits of a case may mark the project; what follows must not.
        c.edit(model);
        // Saved, so that only what follows could mark it again.
        model.projectDocument().saveDocumentAs(h.dir.filePath(QStringLiteral("Case.orsan")));
        // If the save had not cleared the mark, a mark from the preparing run could not be told
        // from one made by the repeated edit, so the test stops here.
        ASSERT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
        // The spies start after the preparing run, so their counts cover the repeated edit alone.
        QSignalSpy timecode(&model.timecodeOverlayController(),
                            &TimecodeOverlayController::settingsChanged);
        QSignalSpy text(&model.textWatermarkController(),
                        &TextWatermarkController::settingsChanged);
        QSignalSpy image(&model.imageWatermarkController(),
                         &ImageWatermarkController::settingsChanged);
        // The tuple deduced here holds copies. Kept as references, the settings would follow the
        // controllers and the comparison below would set them against themselves.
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
        EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges) << c.name;
        // The counts are added up because no case may make any of the three controllers speak, not
        // just the one it edits.
        EXPECT_EQ(timecode.count() + text.count() + image.count(), 0) << c.name;
    }
}

// The settings hold a block of parameters for each style, and a style change moves only the
// choice. The test goes from mono to led and back, editing each block while its style is in force,
// and then expects both edits to be there.
TEST(SettingsServiceTest, StyleParametersOfOtherStylesSurviveAStyleChange) {
    Harness h;
    AppModel& model = h.make();
    // The function is given settings to change in place and touches just the fields it names, so
    // the style and its outline width arrive in one edit.
    model.settings().updateTimecodeOverlaySettings([](TimecodeOverlaySettings& s) {
        s.style = TimecodeOverlayStyle::mono;
        s.mono.outlineWidth = 3;
    });
    model.settings().setTimecodeOverlayStyle(TimecodeOverlayStyle::led);
    model.settings().updateTimecodeOverlaySettings(
        [](TimecodeOverlaySettings& s) { s.led.glow = 1.5; });
    model.settings().setTimecodeOverlayStyle(TimecodeOverlayStyle::mono);
    const TimecodeOverlaySettings& settings = model.timecodeOverlayController().settings();
    EXPECT_EQ(settings.mono.outlineWidth, 3);
    EXPECT_EQ(settings.led.glow, 1.5);
    // What a new run reads back.
    EXPECT_EQ(AppSettingsStore(h.defaults).timecodeOverlaySettings(), settings);
}

TEST(SettingsServiceTest, PictureAdjustmentsAreClampedStoredAndHandedToThePlayer) {
    struct Case {
        std::optional<double> brightness, contrast, saturation;
        PictureAdjustments expected;
    };
    // An empty value leaves that adjustment as it is, which on a new model is 0 for brightness and
    // 1 for the other two. So 0.8 alone gives {0.5, 1, 1}: brightness stops at 0.5 and the rest
    // stay. Likewise contrast 0.1 is raised to 0.25 and saturation -1 to 0. The last row lies
    // within the ranges and passes unchanged.
    const std::vector<Case> cases{
        {0.8, std::nullopt, std::nullopt, {0.5, 1, 1}},
        {std::nullopt, 0.1, std::nullopt, {0, 0.25, 1}},
        {std::nullopt, std::nullopt, -1, {0, 1, 0}},
        {-0.2, 1.5, 2, {-0.2, 1.5, 2}},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        model.settings().updatePictureAdjustments(c.brightness, c.contrast, c.saturation);
        // The same bounded value must be in three places: the service, the player engine, and a
        // new store that reads the defaults as the next run would.
        EXPECT_EQ(model.settings().pictureAdjustments(), c.expected);
        EXPECT_EQ(model.playerEngine().pictureAdjustments(), c.expected);
        EXPECT_EQ(AppSettingsStore(h.defaults).pictureAdjustments(), c.expected);
        // A reset has to reach the defaults as well. If it changed the player alone, the old
        // adjustments would be back at the next start.
        model.settings().resetPictureAdjustments();
        EXPECT_EQ(AppSettingsStore(h.defaults).pictureAdjustments(), PictureAdjustments{});
    }
}

TEST(SettingsServiceTest, WithAProjectOpenPictureAndAudioLeaveTheUserDefaultsAlone) {
    Harness h;
    AppModel& model = h.make();
    openProject(model);
    // Opening the project comes before the watch, so whatever the opening stored does not count
    // here.
    DefaultsWatch watch(h.defaults);
    model.settings().updatePictureAdjustments(0.3, std::nullopt, std::nullopt);
    // The arguments go in the order of the fields of VideoAudioSettings. The first and third are
    // given, 1.5 being brought down to 1.0, and the two empty ones keep their false.
    model.settings().updateVideoAudioSettings(true, std::nullopt, 1.5, std::nullopt);
    EXPECT_EQ(model.settings().pictureAdjustments().brightness, 0.3);
    // The volume is brought into 0 ... 1.
    EXPECT_EQ(model.settings().videoAudioSettings(), (VideoAudioSettings{true, false, 1.0, false}));
    // The engine must hold the bounded volume too, not the 1.5 that was passed in.
    EXPECT_EQ(model.playerEngine().audioSettings(), model.settings().videoAudioSettings());
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_TRUE(watch.keys.isEmpty()) << watch.keys.join(u',').toStdString();
    // The watch sees changes, this looks at the state: together they show that the key was neither
    // written by the edit nor there from before.
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("PictureBrightness")));
}

TEST(SettingsServiceTest, ImageFilesOfOtherTypesAreRefusedWithTheirExtension) {
    struct Case {
        const char* file;
        const char* message;
    };
    // The message names the extension in capitals. A name without one has nothing to name, so it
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
        // The content is no image either, yet the logged reason is the format, so the refusal is
        // the one for the file's type and not one for data that failed to decode.
        file.write("not an image");
        file.close();
        model.settings().setImageWatermarkFile(path);
        EXPECT_EQ(model.mainWindow().errorMessage(), QString::fromUtf8(c.message)) << c.file;
        // A refused file leaves the watermark as it was: no source is set and nothing is turned
        // on.
        EXPECT_EQ(model.imageWatermarkController().settings(), ImageWatermarkSettings::standard());
        EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("image watermark rejected path=")),
                  QStringList{QStringLiteral("image watermark rejected path=") + path +
                              QStringLiteral(" reason=unsupported format")});
    }
}

// Follows one watermark through a small file, a large one that takes its place, and the clearing.
// Both files keep a path or bookmark to be found by. The size decides only whether the bytes are
// carried along in the settings.
TEST(SettingsServiceTest, AChosenImageTurnsTheWatermarkOnAndEmbedsOnlySmallFiles) {
    Harness h;
    AppModel& model = h.make();
    const QString small = h.dir.filePath(QStringLiteral("small.png"));
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(small));
    model.settings().setImageWatermarkFile(small);
    const ImageWatermarkSettings& settings = model.imageWatermarkController().settings();
    EXPECT_TRUE(settings.isEnabled);
    ASSERT_TRUE(settings.source);
    EXPECT_EQ(settings.source->displayName, QStringLiteral("small.png"));
    EXPECT_TRUE(settings.source->bookmark);
    QFile smallFile(small);
    ASSERT_TRUE(smallFile.open(QIODevice::ReadOnly));
    // What is embedded are the bytes of the file itself, not the picture encoded again, so they
    // can be compared with the file one to one.
    EXPECT_EQ(settings.source->embeddedData, smallFile.readAll());

    // 5 MB: over the 4 MiB an image may embed.
    const QString large = h.dir.filePath(QStringLiteral("large.png"));
    QFile largeFile(large);
    ASSERT_TRUE(largeFile.open(QIODevice::WriteOnly));
    // 4 MiB are 4,194,304 bytes, so 5,000,000 lie above the limit. The bytes are no real PNG, and
    // the expectations below still want the path, the bookmark and the watermark turned on.
    largeFile.write(QByteArray(5'000'000, 'x'));
    largeFile.close();
    model.settings().setImageWatermarkFile(large);
    const ImageWatermarkSettings& after = model.imageWatermarkController().settings();
    ASSERT_TRUE(after.source);
    EXPECT_EQ(after.source->path, large);
    EXPECT_TRUE(after.source->bookmark);
    // The bytes embedded for small.png must be gone too. Left in place, they would pair the new
    // file's path with the old file's picture.
    EXPECT_FALSE(after.source->embeddedData);
    EXPECT_TRUE(after.isEnabled);

    // Clearing drops the source and also turns the watermark off, in the controller and in the
    // stored settings, so that no later start finds a watermark that is on without an image.
    model.settings().clearImageWatermarkFile();
    EXPECT_FALSE(model.imageWatermarkController().settings().source);
    EXPECT_FALSE(model.imageWatermarkController().settings().isEnabled);
    EXPECT_FALSE(
        AppSettingsStore(h.defaults)
            .decoded(QStringLiteral("OverlayImageWatermark"), ImageWatermarkSettings::standard())
            .isEnabled);
}

TEST(SettingsServiceTest, LeavingManualScalingDimsTheImageUnlessTheOpacityWasSet) {
    Harness h;
    AppModel& model = h.make();
    // A reference to the settings the controller holds, so each expectation below sees the edits
    // made above it. A copy taken here would stay at the values of the start.
    const ImageWatermarkSettings& settings = model.imageWatermarkController().settings();
    // No opacity has been set yet, so leaving manual scaling brings it to 0.15.
    model.settings().setImageWatermarkScaleMode(WatermarkScaleMode::fit);
    EXPECT_EQ(settings.opacity, 0.15);
    // Back to manual, so that the change to fill below leaves it a second time. What differs from
    // the first time is the opacity of 0.7 and the flag its setter raised, and that flag is why
    // 0.7 is kept.
    model.settings().setImageWatermarkScaleMode(WatermarkScaleMode::manual);
    model.settings().setImageWatermarkOpacity(0.7);
    EXPECT_TRUE(settings.hasCustomOpacity);
    model.settings().setImageWatermarkScaleMode(WatermarkScaleMode::fill);
    EXPECT_EQ(settings.scaleMode, WatermarkScaleMode::fill);
    EXPECT_EQ(settings.opacity, 0.7);
}

TEST(SettingsServiceTest, TheDefaultWindowSizeIsPublishedAndStored) {
    Harness h;
    AppModel& model = h.make();
    QSignalSpy spy(&model.mainWindow(), &MainWindowService::defaultWindowSizeChanged);
    model.mainWindow().setDefaultWindowSize(DefaultWindowSize::half);
    EXPECT_EQ(model.mainWindow().defaultWindowSize(), DefaultWindowSize::half);
    // The size is stored as a word, so the word is part of the stored format: spelled otherwise,
    // it would no longer match a value stored earlier.
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("DefaultWindowSize")), QStringLiteral("half"));
    EXPECT_EQ(spy.count(), 1);
}

} // namespace

// The rows run one after another on one model, so later rows work on what earlier ones left, and
// each looks at its own field alone. Then the handing over of an equal value and the behaviour
// with an open project are checked.
TEST(SettingsServiceTest, WaveformSettersBoundTheirValueAndKeepItEveryTime) {
    Harness h;
    AppModel& model = h.make();
    WaveformFeatureController& controller = model.waveformController();
    QSignalSpy handed(&controller, &WaveformFeatureController::settingsChanged);
    const struct {
        const char* name;
        std::function<void(AppModel&)> set;
        // Asked twice for each row: of the settings the controller holds and of those a new store
        // reads from the defaults.
        std::function<bool(const WaveformSettings&)> holds;
    } cases[] = {
        {"baseline snapped", [](AppModel& m) { m.settings().setWaveformVerticalPosition(0.49); },
         [](const WaveformSettings& s) { return s.verticalPosition == 0.5; }},
        {"baseline off the targets",
         [](AppModel& m) { m.settings().setWaveformVerticalPosition(0.45); },
         [](const WaveformSettings& s) { return s.verticalPosition == 0.45; }},
        {"height bounded", [](AppModel& m) { m.settings().setWaveformHeight(0.5); },
         [](const WaveformSettings& s) { return s.heightRatio == 0.35; }},
        {"opacity bounded", [](AppModel& m) { m.settings().setWaveformOpacity(0.1); },
         [](const WaveformSettings& s) { return s.opacity == 0.25; }},
        {"backdrop", [](AppModel& m) { m.settings().setWaveformBackdropOpacity(0.3); },
         [](const WaveformSettings& s) { return s.backdropOpacity == 0.3; }},
        {"range",
         [](AppModel& m) {
             m.settings().setWaveformVisibleTimeRange(WaveformVisibleTimeRange::sixSeconds);
         },
         [](const WaveformSettings& s) {
             return s.visibleTimeRange == WaveformVisibleTimeRange::sixSeconds;
         }},
        {"colours", [](AppModel& m) { m.settings().setWaveformSpectralColorsEnabled(false); },
         [](const WaveformSettings& s) { return !s.usesSpectralColors; }},
        {"off", [](AppModel& m) { m.settings().setWaveformEnabled(false); },
         [](const WaveformSettings& s) { return !s.isEnabled; }},
    };
    for (const auto& c : cases) {
        // The bounds the rows show: a position of 0.49 snaps to 0.5 while 0.45 is far enough away
        // to stay, a height of 0.5 comes down to 0.35, and an opacity of 0.1 goes up to 0.25.
        c.set(model);
        EXPECT_TRUE(c.holds(controller.settings())) << c.name;
        EXPECT_TRUE(c.holds(AppSettingsStore(h.defaults).waveformSettings())) << c.name;
    }

    // The same value again is handed over again.
    const qsizetype before = handed.count();
    // The rows above left the opacity at 0.25, so the first call is a change and the second a
    // repetition. Both must be signalled, which gives 2 counted from `before`. The overlay edits
    // differ here: a repetition there is dropped without a signal.
    model.settings().setWaveformOpacity(0.7);
    model.settings().setWaveformOpacity(0.7);
    EXPECT_EQ(handed.count() - before, 2);
    EXPECT_EQ(h.defaults.realValue(QStringLiteral("WaveformOpacity")), 0.7);

    openProject(model);
    // From here on the project is open, so the edit marks it and no key may be touched. The 0.7
    // stored above stays what the defaults hold.
    DefaultsWatch untouched(h.defaults);
    model.settings().setWaveformOpacity(0.9);
    EXPECT_EQ(controller.settings().opacity, 0.9);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_TRUE(untouched.keys.isEmpty());
}

namespace {

// The members are built in the order they stand in. `h` provides the folder, `dataHome` points
// XDG_DATA_HOME into it, and only then does make() build the model. With the model moved up, it
// would be built while the variable still named the data folder of the user running the tests.
class SettingsServicePresetTest : public ::testing::Test {
protected:
    Harness h;
    // Deleted presets go to a Trash inside the test's folder.
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", QFile::encodeName(h.dir.filePath("data"))};
    AppModel& model = h.make();

    QString presetFolder() const { return model.overlayPresetStore().directory(); }

    // Puts a preset file where the store looks for it, making the folder first since a new model
    // does not. The service is not told, so its list stays as it was, and the returned entry lets
    // a test apply the preset without listing it.
    OverlayPresetEntry writePreset(const QString& name, const QByteArray& text) {
        QDir().mkpath(presetFolder());
        const QString path = presetFolder() + "/" + name + ".orsanoverlay";
        QFile file(path);
        // An EXPECT, as the ASSERT macros return without a value and so cannot stand in a function
        // that returns one.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // The file is closed as the function returns, so its text is on disk before the caller
        // uses the entry.
        return {name, path};
    }

    // Keeps the order of the service's list, so the tests check the order as well as the names.
    QStringList names() const {
        QStringList result;
        for (const OverlayPresetEntry& entry : model.settings().overlayPresets()) {
            result << entry.name;
        }
        return result;
    }
};

TEST_F(SettingsServicePresetTest, StartListsThePresetsAndAppliesTheStartUpPreset) {
    writePreset("Dailies", R"({"schemaVersion":1,"timecode":{"fontSize":60}})");
    // Chosen before start(), because the start is when the stored name is looked up and its preset
    // applied.
    model.settings().setStartupOverlayPresetName(QStringLiteral("Dailies"));
    EXPECT_EQ(h.defaults.stringValue("OverlayStartupPreset"), "Dailies");
    // The file is already in the folder, yet the list is empty: it is start() that reads the
    // folder.
    EXPECT_TRUE(model.settings().overlayPresets().empty());
    model.start();
    // The two built-in presets come first, then those from the folder.
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay", "Dailies"}));
    EXPECT_EQ(model.timecodeOverlayController().settings().fontSize, 60);
    EXPECT_EQ(model.settings().currentOverlayPresetName(), "Dailies");
}

TEST_F(SettingsServicePresetTest, WithoutAFolderOnlyTheBuiltInsAreListedAndNothingIsApplied) {
    model.settings().setStartupOverlayPresetName(QStringLiteral("Gone"));
    model.start();
    // "Gone" matches no preset, so the start applies none and no current name is set.
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay"}));
    EXPECT_EQ(model.settings().currentOverlayPresetName(), std::nullopt);
    // Listing must work without the folder and must not create it.
    EXPECT_FALSE(QFileInfo::exists(presetFolder()));
}

TEST_F(SettingsServicePresetTest, SavesTheCurrentSettingsUnderTheSanitisedName) {
    // With both flags off three sections are captured. The first flag adds the waveform and the
    // second the picture: the preset saved below with false and true has a picture and no
    // waveform.
    const auto plain = model.settings().captureOverlayPreset(false, false);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->sections.size(), 3u);
    const auto full = model.settings().captureOverlayPreset(true, true);
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(full->sections.contains("waveform") && full->sections.contains("picture"));

    // Set before the project is opened. Done afterwards, the edit itself would mark the project
    // and the check that saving leaves it unmarked would tell nothing.
    model.settings().setTimecodeOverlayFontSize(50);
    openProject(model);
    // The slash becomes a space in the name shown and in the file name alike, so the name cannot
    // turn into a path through a subfolder "a".
    model.settings().saveOverlayPreset("a/b", false, true);
    EXPECT_EQ(model.settings().currentOverlayPresetName(), "a b");
    EXPECT_TRUE(names().contains("a b"));
    // Saving a preset writes a file of its own and changes nothing in the project.
    EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    const auto saved = model.overlayPresetStore().load(presetFolder() + "/a b.orsanoverlay");
    ASSERT_TRUE(saved.has_value());
    const OverlayPresetPayload payload = saved->payload(OverlayPresetPayload{});
    ASSERT_TRUE(payload.timecode.has_value());
    EXPECT_EQ(payload.timecode->fontSize, 50);
    // The payload carries the picture as JSON and not as decoded adjustments, hence the comparison
    // with an encoded value.
    EXPECT_EQ(payload.picture, JSONValue::encode(PictureAdjustments::standard()));
    EXPECT_FALSE(payload.waveform.has_value());

    // Without its spaces and dots nothing is left of this name. The save is refused with a
    // message, and the preset saved before stays the current one.
    model.settings().saveOverlayPreset(" .. ", false, false);
    EXPECT_EQ(model.mainWindow().errorMessage(), "The preset name is empty.");
    EXPECT_EQ(model.settings().currentOverlayPresetName(), "a b");
}

TEST_F(SettingsServicePresetTest, AppliesOnlyTheSectionsThePresetHas) {
    model.settings().setTimecodeOverlayFontSize(40);
    // A height other than the one at the start, so that it can be seen to survive the preset,
    // whose waveform section names the opacity alone.
    model.settings().setWaveformHeight(0.3);
    // Copies taken before the preset is applied, to show afterwards that the sections it lacks
    // were left alone.
    const TimecodeOverlaySettings timecode = model.timecodeOverlayController().settings();
    const ImageWatermarkSettings image = model.imageWatermarkController().settings();
    const OverlayPresetEntry entry =
        writePreset("Look", R"({"schemaVersion":1,"textWatermark":{"text":"Final","isEnabled":true},
        "waveform":{"opacity":0.9},"picture":{"brightness":0.8,"contrast":1,"saturation":1}})");
    model.settings().applyOverlayPreset(entry);
    EXPECT_EQ(model.textWatermarkController().settings().text, "Final");
    EXPECT_EQ(model.timecodeOverlayController().settings(), timecode);
    EXPECT_EQ(model.imageWatermarkController().settings(), image);
    EXPECT_EQ(model.waveformController().settings().opacity, 0.9);
    // A section may be partial: the opacity comes from the preset and the height stays at the 0.3
    // in force, not at a standard value.
    EXPECT_EQ(model.waveformController().settings().heightRatio, 0.3);
    // Brought into the brightness range like a slider value.
    EXPECT_EQ(model.settings().pictureAdjustments().brightness, 0.5);
    // No project is open, so what a preset brings is stored as an edit would be, and with the
    // bounded 0.5, not the 0.8 of the file.
    EXPECT_EQ(h.defaults.realValue("PictureBrightness"), 0.5);
    EXPECT_EQ(h.defaults.realValue("WaveformOpacity"), 0.9);
    EXPECT_EQ(model.settings().currentOverlayPresetName(), "Look");
    EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);

    // A picture section without all three values is left out without a word.
    model.settings().applyOverlayPreset(
        writePreset("Half", R"({"schemaVersion":1,"picture":{"brightness":0.1}})"));
    // The brightness is still that of the preset before. A partial picture section is not
    // completed from the values in force as a waveform section is, so its 0.1 is not taken.
    EXPECT_EQ(model.settings().pictureAdjustments().brightness, 0.5);
    EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
}

TEST_F(SettingsServicePresetTest, WithAProjectOpenAnAppliedPresetMarksItAndLeavesTheDefaults) {
    openProject(model);
    // Read with the project already open, so that it is the value the preset must leave untouched.
    const std::optional<double> stored = h.defaults.realValue("TCOverlayFontSize");
    model.settings().applyOverlayPreset(writePreset(
        "Big", R"({"schemaVersion":1,"timecode":{"fontSize":70},"waveform":{"opacity":0.8}})"));
    EXPECT_EQ(model.timecodeOverlayController().settings().fontSize, 70);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(h.defaults.realValue("TCOverlayFontSize"), stored);
    // Nothing stored an opacity earlier in this test, so the key must be missing altogether.
    EXPECT_EQ(h.defaults.realValue("WaveformOpacity"), std::nullopt);
}

TEST_F(SettingsServicePresetTest, FailingSectionsAreLeftOutAndNamedTogether) {
    // A working image comes first, so that the preset is seen to take it away. Otherwise the old
    // logo would be drawn with the new preset's settings.
    const QString logo = ImageWatermarkFiles::write(
        QDir(h.dir.path()), "logo.png", ImageWatermarkFiles::encoded(ImageWatermarkFiles::logo()));
    model.settings().setImageWatermarkFile(logo);
    ASSERT_TRUE(model.imageWatermarkController().settings().isEnabled);
    const double fontSize = model.timecodeOverlayController().settings().fontSize;
    // Two faults of different kinds: the timecode section is a string and cannot be read at all,
    // while the image section reads well but points to a file that does not exist. The first is
    // dropped whole and the size stays. Of the second the opacity arrives, without a source and
    // turned off.
    model.settings().applyOverlayPreset(
        writePreset("Broken", R"({"schemaVersion":1,"timecode":"big",
        "imageWatermark":{"opacity":0.3,"source":{"displayName":"gone.png","path":"/nowhere/gone.png"}}})"));
    const ImageWatermarkSettings& image = model.imageWatermarkController().settings();
    EXPECT_FALSE(image.isEnabled);
    EXPECT_FALSE(image.source.has_value());
    EXPECT_EQ(image.opacity, 0.3);
    EXPECT_EQ(model.timecodeOverlayController().settings().fontSize, fontSize);
    ASSERT_TRUE(model.mainWindow().errorMessage().has_value());
    // Both problems share one message, the timecode first and the image last. The check looks at
    // its two ends and leaves the wording of the decoding error between them open.
    EXPECT_TRUE(
        model.mainWindow().errorMessage()->startsWith("The preset was applied without: timecode: "))
        << model.mainWindow().errorMessage()->toStdString();
    EXPECT_TRUE(model.mainWindow().errorMessage()->endsWith("; Image unavailable"))
        << model.mainWindow().errorMessage()->toStdString();
    // A preset applied in part still becomes the current one.
    EXPECT_EQ(model.settings().currentOverlayPresetName(), "Broken");
    EXPECT_EQ(linesStartingWith(h.logLines(), {"overlay preset applied with problems: "}).size(),
              1);
}

// The preset gives its image by name alone, with no path, bookmark or embedded bytes, so the image
// has to be found in the folder the preset lies in.
TEST_F(SettingsServicePresetTest, AnImageBesideThePresetIsDrawnNotOnlyReported) {
    const OverlayPresetEntry entry = writePreset("Branded", R"({"schemaVersion":1,
        "imageWatermark":{"isEnabled":true,"source":{"displayName":"logo.png"}}})");
    // Written after the preset, as writePreset() is what makes the folder, and before the preset
    // is applied, which is when the image is looked for.
    ImageWatermarkFiles::write(QDir(presetFolder()), "logo.png",
                               ImageWatermarkFiles::encoded(ImageWatermarkFiles::logo()));
    model.settings().applyOverlayPreset(entry);
    EXPECT_FALSE(model.mainWindow().errorMessage().has_value())
        << model.mainWindow().errorMessage()->toStdString();
    ImageWatermarkController& controller = model.imageWatermarkController();
    ASSERT_TRUE(controller.settings().source.has_value());
    EXPECT_EQ(controller.status(), ImageWatermarkStatus::ready(true, true));
    // A ready status alone does not show that there is something to draw. The controller is given
    // a picture size and a scale, and then its raster is looked at.
    controller.updateFrame({1920, 1080}, 1.0);
    ASSERT_TRUE(controller.raster().has_value());
    EXPECT_FALSE(controller.raster()->image.isNull());
    EXPECT_TRUE(linesStartingWith(h.logLines(), {"image watermark unavailable"}).isEmpty());
}

TEST_F(SettingsServicePresetTest, RenameAndDeleteFollowTheCurrentAndStartUpNames) {
    model.start();
    model.settings().saveOverlayPreset("Look", false, false);
    model.settings().setStartupOverlayPresetName(QStringLiteral("Look"));
    const OverlayPresetEntry look{"Look", presetFolder() + "/Look.orsanoverlay"};
    // The colon becomes a space, as the slash does when saving, so the new name is "Look 2".
    model.settings().renameOverlayPreset(look, "Look:2");
    EXPECT_EQ(model.settings().currentOverlayPresetName(), "Look 2");
    // The rename takes the current name along and leaves the start-up name at "Look". That is why
    // the start-up name is set again below, before the delete.
    EXPECT_EQ(model.settings().startupOverlayPresetName(), "Look");
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay", "Look 2"}));

    // A built-in preset has no file, so its entry has no path. Renaming it is refused with a
    // message that names it.
    model.settings().renameOverlayPreset({"Default", std::nullopt}, "Mine");
    EXPECT_EQ(model.mainWindow().errorMessage(),
              "\u201CDefault\u201D is a built-in preset and cannot be changed.");

    model.settings().setStartupOverlayPresetName(QStringLiteral("Look 2"));
    // Made after the save and the rename, so the one signal expected below is that of the delete.
    QSignalSpy listed(&model.settings(), &SettingsService::overlayPresetsChanged);
    model.settings().deleteOverlayPreset({"Look 2", presetFolder() + "/Look 2.orsanoverlay"});
    EXPECT_EQ(model.settings().currentOverlayPresetName(), std::nullopt);
    EXPECT_EQ(model.settings().startupOverlayPresetName(), std::nullopt);
    // The key is removed and not left with an empty name, so the next start finds no start-up
    // preset chosen.
    EXPECT_FALSE(h.defaults.contains("OverlayStartupPreset"));
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay"}));
    EXPECT_EQ(listed.count(), 1);
}

TEST_F(SettingsServicePresetTest, AnImportedPresetIsListedAndAppliedAtOnce) {
    model.start();
    const QString outside = h.dir.filePath("Look.orsanoverlay");
    {
        // The block closes the file, so that its text is written out before the import reads it.
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"schemaVersion":1,"timecode":{"fontSize":72}})");
    }
    // The file lies outside the preset folder. One call must bring it into the list, make it
    // current and hand its size of 72 to the controller.
    model.settings().importOverlayPreset(outside);
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay", "Look"}));
    EXPECT_EQ(model.settings().currentOverlayPresetName(), "Look");
    EXPECT_EQ(model.timecodeOverlayController().settings().fontSize, 72);

    const QString bad = h.dir.filePath("bad.orsanoverlay");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Valid JSON, but an array where a preset is an object. The import is refused and the list
        // keeps its three names.
        file.write("[1]");
    }
    model.settings().importOverlayPreset(bad);
    EXPECT_EQ(model.mainWindow().errorMessage(), "The preset could not be read: bad.orsanoverlay.");
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay", "Look"}));
}

TEST_F(SettingsServicePresetTest, APresetFileThatCannotBeReadSaysWhyInTheUsersLanguage) {
    model.start();
    // A folder that bears the extension of a preset: the path exists, so the message must differ
    // from the one for a missing file.
    ASSERT_TRUE(QDir(h.dir.path()).mkdir("Folder.orsanoverlay"));
    const struct {
        const char* language;
        QString path;
        const char* shown;
    } cases[] = {
        {"en", h.dir.filePath("Gone.orsanoverlay"),
         "\u201CGone.orsanoverlay\u201D does not exist."},
        {"ru", h.dir.filePath("Gone.orsanoverlay"), "Файл «Gone.orsanoverlay» не найден."},
        {"en", h.dir.filePath("Folder.orsanoverlay"),
         "\u201CFolder.orsanoverlay\u201D is not a regular file."},
        {"ru", h.dir.filePath("Folder.orsanoverlay"), "«Folder.orsanoverlay» — не обычный файл."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.path.toStdString());
        // The language changes between rows while the model stays the same, so the text has to
        // follow the setting in force when the import fails, not the one at the start.
        ASSERT_TRUE(h.defaults.set("AppLanguage", c.language));
        // Without this, a row whose import raised no error could pass on the message of the row
        // before.
        model.mainWindow().clearErrorMessage();
        model.settings().importOverlayPreset(c.path);
        EXPECT_EQ(model.mainWindow().errorMessage(), QString::fromUtf8(c.shown));
    }
    // None of the failed imports may leave an entry behind, so the built-ins alone are listed.
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay"}));
}

} // namespace

namespace {

const QString glyphRebuildLine = QStringLiteral("timecode overlay glyph cache rebuild ");

TEST(SettingsServiceTimecodeOverlayTest,
     TheControllerStartsFromTheStoredSettingsAndLogsOnceStarted) {
    Harness h;
    TimecodeOverlaySettings stored;
    stored.style = TimecodeOverlayStyle::led;
    stored.fontSize = 48;
    stored.led.glow = 2;
    // Stored before make(), as the controller takes its first settings while the model is built.
    ASSERT_TRUE(stored.writeToUserDefaults(h.defaults));
    AppModel& model = h.make();
    TimecodeOverlayController& controller = model.timecodeOverlayController();
    EXPECT_EQ(controller.settings(), stored);
    EXPECT_EQ(model.projectDocument().currentSession().overlay.timecode, stored);

    // Before the start there is no sink: the rebuild happens, its line goes nowhere.
    ASSERT_TRUE(controller.glyphs(48, 1));
    // Checks that the glyphs were built, so the missing log line is down to the missing sink and
    // not to work that was not done.
    EXPECT_EQ(controller.cache().rebuildCount(), 1);
    model.start();
    EXPECT_TRUE(controller.cache().diagnosticLog());
    // Scale 2 and not 1 again, so that the glyphs kept for scale 1 do not serve and a second
    // rebuild has to happen. This is why the line says count=2 though it is the first one logged.
    ASSERT_TRUE(controller.glyphs(48, 2));
    const QStringList lines = h.logLinesStartingWith(glyphRebuildLine);
    ASSERT_EQ(lines.size(), 1) << h.logLines().join(u'\n').toStdString();
    // The comparison stops after the glyph count, leaving the rest of the line open. The cast
    // gives the hash the signed form in which the line prints it.
    EXPECT_TRUE(lines[0].startsWith(
        glyphRebuildLine +
        QStringLiteral("count=2 style=led params_hash=%1 "
                       "font_size=48 scale=2.0 glyphs=12 ")
            .arg(static_cast<int64_t>(stored.styleParametersHash(TimecodeOverlayStyle::led)))))
        << lines[0].toStdString();
}

// The steps are those of OverlayControllerRoundTrip, which the text watermark test uses as well.
// Only what differs is handed in: the session's field, the key in the defaults, the controller,
// its setter and two edits.
TEST(SettingsServiceTimecodeOverlayTest, AProjectsBurnInSettingsMoveIntoTheControllerAndBackOut) {
    OverlayControllerRoundTrip<TimecodeOverlayController, TimecodeOverlaySettings>{
        &ProjectSession::OverlaySection::timecode,
        QStringLiteral("TCOverlayStyle"),
        &AppModel::timecodeOverlayController,
        [](TimecodeOverlayController& controller, const TimecodeOverlaySettings& settings) {
            controller.setSettings(settings);
        },
        [](TimecodeOverlaySettings& settings) {
            settings.position = OverlayPosition::topLeft;
            settings.nixie.showsMesh = false;
        },
        [](TimecodeOverlaySettings& settings) {
            // Beyond the range, as the largest size is 84, so the settings of this edit change
            // when they are normalised.
            settings.fontSize = 400;
            settings.nixie.glow = 9;
        }}
        .check();
}

} // namespace

namespace {

const QString loadedLine = QStringLiteral("image watermark loaded name=");

// The source has a name and the encoded bytes, but neither a path nor a bookmark. The image can
// thus be loaded from the settings alone, whatever lies on the disk.
ImageWatermarkSettings embeddedLogo() {
    ImageWatermarkSettings settings;
    settings.isEnabled = true;
    settings.scaleMode = WatermarkScaleMode::fit;
    settings.source =
        WatermarkImageSource{QStringLiteral("logo.png"), std::nullopt, std::nullopt,
                             ImageWatermarkFiles::encoded(ImageWatermarkFiles::logo())};
    return settings;
}

TEST(SettingsServiceImageWatermarkTest, TheControllerLoadsTheStoredImageAndLogsItOnceStarted) {
    Harness h;
    ImageWatermarkSettings stored = embeddedLogo();
    // Out of range, as a hand-edited file may hold it.
    stored.sizePercent = 80;
    AppSettingsStore(h.defaults).setImageWatermarkSettings(stored);
    AppModel& model = h.make();
    ImageWatermarkController& controller = model.imageWatermarkController();
    EXPECT_EQ(controller.settings(), stored.normalized());
    // The stored 80 is brought down to 50 while the settings are read, so the controller, and
    // through it the session, do not see the size as stored.
    EXPECT_EQ(controller.settings().sizePercent, 50);
    EXPECT_EQ(controller.status(), ImageWatermarkStatus::ready(true, true));
    EXPECT_EQ(model.projectDocument().currentSession().overlay.imageWatermark, stored.normalized());

    // The image is loaded by now, as the ready status shows, but its line is not in the log.
    // Unlike the glyph rebuild's line, which is lost before the start, this one is written when
    // start() runs, and once.
    EXPECT_TRUE(h.logLinesStartingWith(loadedLine).isEmpty());
    model.start();
    EXPECT_EQ(h.logLinesStartingWith(loadedLine),
              QStringList{QStringLiteral("image watermark loaded name=logo.png canvas=1000x1000 "
                                         "trim=400x100 transparency=true uniform_bg=true")});
}

TEST(SettingsServiceImageWatermarkTest, StoredDataThatDoNotDecodeGiveTheStandardSettings) {
    Harness h;
    // Well-formed JSON whose blend mode does not decode. One bad field turns down the stored
    // settings as a whole, so the controller gets the standard ones and has no image.
    ASSERT_TRUE(h.defaults.set(QStringLiteral("OverlayImageWatermark"),
                               QByteArray(R"({"blendMode":"overlay"})")));
    AppModel& model = h.make();
    EXPECT_EQ(model.imageWatermarkController().settings(), ImageWatermarkSettings::standard());
    EXPECT_EQ(model.imageWatermarkController().status(), ImageWatermarkStatus::noImage());
}

TEST(SettingsServiceImageWatermarkTest, AProjectsImageWatermarkMovesIntoTheControllerAndBackOut) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    ImageWatermarkController& controller = model.imageWatermarkController();
    // Connected before the project is opened, so that the one change counted below covers the
    // whole way from no image to a ready one.
    QSignalSpy statusChanges(&controller, &ImageWatermarkController::statusChanged);

    ProjectSession session = distinctSession();
    session.overlay.imageWatermark = embeddedLogo();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    (void)writeProject(file, session);
    model.projectDocument().openProject(file, AppLanguage::english);
    ASSERT_TRUE(model.projectDocument().document());
    EXPECT_EQ(controller.settings(), embeddedLogo());
    EXPECT_EQ(controller.status(), ImageWatermarkStatus::ready(true, true));
    EXPECT_EQ(statusChanges.count(), 1);
    EXPECT_EQ(h.logLinesStartingWith(loadedLine).size(), 1);

    // What the controller holds is what a save writes, and nothing reaches the user defaults.
    ImageWatermarkSettings edited = controller.settings();
    edited.position = OverlayPosition::topRight;
    edited.marginPercent = 40;
    // Given straight to the controller and not through the service. The session must still have
    // it, so the session is filled from what the controller holds at that moment.
    controller.updateSettings(edited);
    EXPECT_EQ(model.projectDocument().currentSession().overlay.imageWatermark, edited.normalized());
    EXPECT_TRUE(model.projectDocument().saveDocument());
    // Read back from the file, so the check covers the writing too. The expected value is the
    // normalised one, since that is what the controller keeps.
    EXPECT_EQ(readProject(file).session.overlay.imageWatermark, edited.normalized());
    EXPECT_EQ(h.defaults.value(QStringLiteral("OverlayImageWatermark")), std::nullopt);
    // The same source is not loaded again.
    EXPECT_EQ(h.logLinesStartingWith(loadedLine).size(), 1);
}

} // namespace

namespace {

const QString rasterRebuildLine = QStringLiteral("text watermark raster rebuild ");

// Settings with the watermark on and this text, the rest as constructed, so that a test names only
// what it is about.
TextWatermarkSettings shown(const QString& text) {
    TextWatermarkSettings settings;
    settings.isEnabled = true;
    settings.text = text;
    return settings;
}

// The path goes into the media info, where the file name for the {filename} token is taken from. A
// version that was not inspected has none.
PictureVersion movie(const QString& path) {
    PictureVersion result = inspected(QStringLiteral("reel"), FrameRate::fps25(), 60);
    result.mediaInfo->url = path;
    return result;
}

TEST(SettingsServiceTextWatermarkTest, TheControllerStartsFromTheStoredSettingsAndLogsOnceStarted) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        TextWatermarkSettings expected;
    };
    // Two values for the last row below: `wide` is what a hand-edited file would hold, and
    // `clamped` is the same with its size of 40 brought down to 15, so a failure would show
    // whether the text or the size went wrong.
    TextWatermarkSettings wide = shown(QStringLiteral("Dailies"));
    wide.sizePercent = 40;
    TextWatermarkSettings clamped = wide;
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
        Harness h;
        if (c.stored) {
            // Written as raw bytes and not through AppSettingsStore, whose setter takes settings
            // and so could not store the broken rows.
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
    EXPECT_EQ(model.projectDocument().currentSession().overlay.textWatermark,
              controller.settings());

    // Before the start there is no sink: the raster is made, its line goes nowhere.
    controller.updateFrame(QSizeF(1280, 720), 2);
    ASSERT_TRUE(controller.raster());
    EXPECT_TRUE(h.logLinesStartingWith(rasterRebuildLine).isEmpty());
    model.start();
    EXPECT_TRUE(controller.diagnosticLog());
    // A changed text calls for a new raster: the second one, hence count=2 in the first line
    // logged. The frame of 1280x720 at scale 2 was given before the start and must still be in
    // force.
    controller.updateSettings(shown(QStringLiteral("Final Mix")));
    const QStringList lines = h.logLinesStartingWith(rasterRebuildLine);
    ASSERT_EQ(lines.size(), 1) << h.logLines().join(u'\n').toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(rasterRebuildLine + QStringLiteral("count=2 reason=settings "
                                                               "font_size=21.6 lines=1 "
                                                               "frame=1280x720 scale=2.0 ")))
        << lines[0].toStdString();
}

TEST(SettingsServiceTextWatermarkTest, AProjectsTextWatermarkMovesIntoTheControllerAndBackOut) {
    OverlayControllerRoundTrip<TextWatermarkController, TextWatermarkSettings>{
        &ProjectSession::OverlaySection::textWatermark,
        QStringLiteral("OverlayTextWatermark"),
        &AppModel::textWatermarkController,
        [](TextWatermarkController& controller, const TextWatermarkSettings& settings) {
            controller.updateSettings(settings);
        },
        [](TextWatermarkSettings& settings) {
            settings.text = QStringLiteral("Reel {filename}\n{date}");
            settings.position = OverlayPosition::topCenter;
        },
        [](TextWatermarkSettings& settings) {
            // Values chosen to need normalising, a negative margin among them.
            settings.outlineWidth = 12;
            settings.marginPercent = -4;
        }}
        .check();
}

TEST(SettingsServiceTextWatermarkTest, TheFileNameTokenFollowsTheMovieOnScreen) {
    Harness h;
    AppSettingsStore(h.defaults).setTextWatermarkSettings(shown(QStringLiteral("Reel {filename}")));
    AppModel& model = h.make();
    TextWatermarkController& controller = model.textWatermarkController();
    // Nothing on screen yet: the token stays as written.
    EXPECT_EQ(controller.resolvedText(), QStringLiteral("Reel {filename}"));

    // Three slots for three kinds of name: one with two dots, one that is nothing but a dot and an
    // extension, and a version without media info.
    const VideoTimeline twoSlots =
        timeline({slot("01:00:00:00", {movie(QStringLiteral("/movies/R1.v2.mov"))}),
                  slot("01:10:00:00", {movie(QStringLiteral("/movies/.mov"))}),
                  slot("01:20:00:00", {version(QStringLiteral("uninspected"))})});
    publishTimeline(model, twoSlots);
    // Only the last extension goes.
    EXPECT_EQ(controller.resolvedText(), QStringLiteral("Reel R1.v2"));
    EXPECT_EQ(controller.substitutionContext().locale, QLocale::system());

    model.timelineEditor().noteActiveSlotChanged(twoSlots.items[1].id);
    // Here the only dot is the first character. Cut at it, the name would be empty, so it is kept
    // whole.
    EXPECT_EQ(controller.resolvedText(), QStringLiteral("Reel .mov"));

    // A slot whose movie was not read yet has no file name.
    model.timelineEditor().noteActiveSlotChanged(twoSlots.items[2].id);
    // The name is missing, not empty, so the token stays in the text as written. The name of the
    // slot shown before must not linger either.
    EXPECT_EQ(controller.substitutionContext().filename, std::nullopt);
    EXPECT_EQ(controller.resolvedText(), QStringLiteral("Reel {filename}"));
}

} // namespace

namespace {

MediaInfo inspectedAt(const QString& path, MediaTime duration) {
    MediaInfo info = TimelineTestSupport::mediaInfo(FrameRate::fps25(), duration);
    info.url = path;
    return info;
}

// A run is a child object of the controller for as long as it works, so having none left means the
// analyses are over. Called before an analysis was started, this returns at once, so the timeline
// has to be published first.
bool waitForAnalyses(AppModel& model) {
    return waitUntil(
        [&] { return model.waveformController().findChildren<WaveformAnalysisRun*>().isEmpty(); },
        60000);
}

// Three movies reach the waveform from two slots: the active versions of both and the compare
// version of the first. The order of the analyses, the map of the timeline, the cache files and
// the state shown are checked against them.
TEST(SettingsServiceWaveformTest,
     TheHubHandsTheTimelineTheActiveSlotAndTheCompareVersionToTheWaveform) {
    Harness h;
    AppModel& model = h.make();
    model.start();
    const auto reel =
        inspectedAt(AppModelMovieFiles::movieNamed(h.dir, TestMovies::Kind::h264Mov25, "reel1.mov"),
                    MediaTime(125, 25));
    const auto compare = inspectedAt(
        AppModelMovieFiles::movieNamed(h.dir, TestMovies::Kind::h264Mov25, "reel1-b.mov"),
        MediaTime(125, 25));
    const auto silent = inspectedAt(
        AppModelMovieFiles::movieNamed(h.dir, TestMovies::Kind::nineFrames, "silent.mov"),
        MediaTime(9, 25));
    // Kept in variables because the slot refers to its active and compare versions by their ids.
    PictureVersion active = TimelineTestSupport::version("reel1", reel);
    PictureVersion armed = TimelineTestSupport::version("reel1-b", compare);
    PictureSlot first = TimelineTestSupport::slot("01:00:00:00", {active, armed});
    first.setActiveVersion(active.id);
    first.setCompareVersion(armed.id);
    const PictureSlot second =
        TimelineTestSupport::slot("01:00:10:00", {TimelineTestSupport::version("silent", silent)});

    // Drops what the start logged, so that the exact list below holds the lines of publishing the
    // timeline.
    h.clearLog();
    publishTimeline(model, TimelineTestSupport::timeline({first, second}));
    // The focused slot is the first: its compare version is analysed after the two placed ones.
    EXPECT_EQ(h.logLinesStartingWith("waveform analysis preparation"),
              (QStringList{"waveform analysis preparation file=reel1.mov",
                           "waveform analysis preparation file=silent.mov",
                           "waveform analysis preparation file=reel1-b.mov"}));
    // The runs end later, on the event loop, so the states, segments and cache files below can be
    // looked at only after this wait.
    ASSERT_TRUE(waitForAnalyses(model));
    const WaveformFeatureController& waveform = model.waveformController();
    EXPECT_EQ(waveform.state(), WaveformAnalysisState::ready());
    ASSERT_EQ(waveform.timelineMap().segments().size(), 2u);
    EXPECT_EQ(waveform.timelineMap().segments()[0].itemID, first.id);
    // The map counts seconds from midnight of the timecode: 01:00:00:00 is 3600 and 01:00:10:00 is
    // 3610.
    EXPECT_DOUBLE_EQ(waveform.timelineMap().segments()[0].startSeconds, 3600.0);
    EXPECT_DOUBLE_EQ(waveform.timelineMap().segments()[1].startSeconds, 3610.0);
    EXPECT_NE(waveform.timelineMap().segments()[0].analysis, nullptr);
    // The silent movie keeps its segment on the map but has no analysis, so code that walks the
    // segments has to expect a null here.
    EXPECT_EQ(waveform.timelineMap().segments()[1].analysis, nullptr);
    EXPECT_EQ(h.logLinesStartingWith("waveform no audio track").size(), 1);
    // Two writes for three movies: reel1.mov and reel1-b.mov have sound to keep, silent.mov has
    // none. The folder must hold the same number of files.
    EXPECT_EQ(h.logLinesStartingWith("waveform cache write key=").size(), 2);
    EXPECT_EQ(QDir(h.dir.filePath("Waveforms")).entryList({"*.owfc"}).size(), 2);

    // The DAW enters the silent slot: the state shown is its own.
    model.timelineEditor().noteActiveSlotChanged(second.id);
    EXPECT_EQ(waveform.state(), WaveformAnalysisState::noAudio());
    model.timelineEditor().noteActiveSlotChanged(first.id);
    // Coming back shows the first slot's own state again, so the silent slot's state did not
    // replace it.
    EXPECT_EQ(waveform.state(), WaveformAnalysisState::ready());
}

TEST(SettingsServiceWaveformTest, AnAdoptedSessionCarriesTheWaveformSettingsBothWays) {
    Harness h;
    AppModel& fresh = h.make();
    fresh.start();
    EXPECT_EQ(fresh.waveformController().settings(), WaveformSettings::standard());
    EXPECT_EQ(fresh.waveformController().state(), WaveformAnalysisState::disabled());

    ProjectSession session = AppModelProjectFiles::distinctSession();
    // Turned off and with an opacity of its own, so that the adopted settings can be told from the
    // standard ones although the state is disabled before and after.
    session.waveform.isEnabled = false;
    session.waveform.opacity = 0.4;
    const QString file = h.dir.filePath("Reel.orsan");
    (void)AppModelProjectFiles::writeProject(file, session);
    // Leaves only what the opening logs, so the one "waveform disabled" line comes from taking
    // over the session.
    h.clearLog();
    fresh.projectDocument().openProject(file, AppLanguage::english);
    EXPECT_EQ(fresh.waveformController().settings(), session.waveform);
    // The way back: the session put together from the components must have the waveform as the
    // file brought it.
    EXPECT_EQ(fresh.projectDocument().currentSession().waveform, session.waveform);
    EXPECT_EQ(fresh.waveformController().state(), WaveformAnalysisState::disabled());
    EXPECT_EQ(h.logLinesStartingWith("waveform disabled").size(), 1);
}

} // namespace

namespace {

// The settings service alone over the real components it sets: a player engine over scripted
// players, the three overlay controllers, a waveform controller without a cache folder and a
// preset folder of its own. Whether a project is open, and what marking it or an error alert
// does, is the test's.
struct SettingsAlone : ServiceGround {
    VideoPlayerEngine engine{
        [] { return std::make_unique<FakeMoviePlayer>([] { return uint64_t{0}; }); },
        [] { return uint64_t{0}; }};
    TimecodeOverlayController timecodeOverlay{TimecodeOverlaySettings::standard()};
    TextWatermarkController textWatermark{TextWatermarkSettings::standard()};
    ImageWatermarkController imageWatermark{ImageWatermarkSettings::standard()};
    WaveformFeatureController waveform{WaveformSettings::standard(),
                                       WaveformAnalysisConfiguration::standard(),
                                       std::make_unique<WaveformCache>(std::nullopt, 1 << 20)};
    OverlayPresetStore presets{dir.filePath(QStringLiteral("Overlay Presets"))};
    OpenProjectState openProject;
    int projectChanges = 0;
    QStringList errors;

    // The service works on the members of this struct, so the struct must outlive it. The tests
    // declare the struct first, and locals are destroyed in reverse order. Call this once for each
    // struct, as a second call would connect `openProject` again and count each change twice.
    std::unique_ptr<SettingsService> make() {
        auto service = std::make_unique<SettingsService>(
            store, standard, openProject,
            SettingsService::Components{engine, timecodeOverlay, textWatermark, imageWatermark,
                                        waveform, presets},
            ModelLog(logger), FileBookmark::system(), [](const QString&) {});
        QObject::connect(&openProject, &OpenProjectState::projectChangeNoted,
                         [this] { ++projectChanges; });
        // A raised error is only collected here. The tests compare the list, where the whole
        // application would show a message.
        QObject::connect(service.get(), &SettingsService::errorRaised,
                         [this](const QString& message) { errors << message; });
        return service;
    }
};

// Alone: each kind of setting is kept in the user defaults while no project is open and marks
// the project instead while one is, and always reaches the component that uses it.
TEST(SettingsServiceTest, AloneEverySettingIsStoredWithoutAProjectAndMarksOneWithIt) {
    struct Case {
        const char* name;
        std::function<void(SettingsService&)> change;
        // Looks at the component itself and not at the service, which could hold the value without
        // having passed it on.
        std::function<bool(SettingsAlone&)> reachedItsComponent;
    };
    const std::vector<Case> cases{
        {"picture", [](SettingsService& s) { s.updatePictureAdjustments(0.2, std::nullopt, 9.0); },
         [](SettingsAlone& a) {
             // The expected value goes through normalized(), so the row does not repeat the upper
             // bound that 9.0 runs into. The empty contrast stays at 1.0.
             return a.engine.pictureAdjustments() == PictureAdjustments{0.2, 1.0, 9.0}.normalized();
         }},
        {"audio",
         [](SettingsService& s) {
             s.updateVideoAudioSettings(std::nullopt, true, 0.25, std::nullopt);
         },
         [](SettingsAlone& a) {
             return a.engine.audioSettings().isMuted && a.engine.audioSettings().volume == 0.25;
         }},
        {"burn-in", [](SettingsService& s) { s.setTimecodeOverlayOpacity(0.5); },
         [](SettingsAlone& a) { return a.timecodeOverlay.settings().opacity == 0.5; }},
        {"waveform", [](SettingsService& s) { s.setWaveformOpacity(0.4); },
         [](SettingsAlone& a) { return a.waveform.settings().opacity == 0.4; }},
    };
    for (const Case& c : cases) {
        // Each edit runs with both answers to whether a project is open, each time on new
        // components, so nothing stored in one run is there in the next.
        for (const bool projectOpen : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << (projectOpen ? " with" : " without") << " a project");
            SettingsAlone a;
            a.openProject.setOpenProject(projectOpen, std::nullopt);
            const std::unique_ptr<SettingsService> service = a.make();
            // Made after the service, so that anything stored while it is built does not count as
            // the edit's.
            DefaultsWatch watch(a.defaults);
            c.change(*service);
            EXPECT_TRUE(c.reachedItsComponent(a));
            EXPECT_EQ(a.projectChanges, projectOpen ? 1 : 0);
            // Two expectations in one: with a project open no key may change, and without one at
            // least one key must.
            EXPECT_EQ(watch.keys.isEmpty(), projectOpen) << watch.keys.join(u',').toStdString();
            EXPECT_TRUE(a.errors.isEmpty());
        }
    }
}

// Alone: a session's settings are taken without storing or marking anything, and written back
// out as they were taken.
TEST(SettingsServiceTest, AloneAnAdoptedSessionIsNeitherStoredNorMarkedAndComesBackOut) {
    SettingsAlone a;
    // With a project open an ordinary edit would mark it. The count of 0 below therefore shows
    // that adopting a session does not pass for an edit. Otherwise a project would count as
    // changed as soon as it was opened.
    a.openProject.setOpenProject(true, std::nullopt);
    const std::unique_ptr<SettingsService> service = a.make();
    DefaultsWatch watch(a.defaults);
    QSignalSpy audio(service.get(), &SettingsService::videoAudioSettingsChanged);
    // The values differ from the standard ones, so finding them in the components means that they
    // came from this session.
    ProjectSession session;
    session.picture = PictureAdjustments{-0.3, 1.4, 0.6};
    session.audio = VideoAudioSettings{false, true, 0.7, false};
    session.overlay.timecode.opacity = 0.35;

    service->adopt(session);

    EXPECT_TRUE(watch.keys.isEmpty()) << watch.keys.join(u',').toStdString();
    EXPECT_EQ(a.projectChanges, 0);
    // Adopting is silent towards the defaults and the project, but the change of the audio
    // settings is still signalled, once, for whoever shows them.
    EXPECT_EQ(audio.count(), 1);
    EXPECT_EQ(a.engine.pictureAdjustments(), session.picture.normalized());
    EXPECT_EQ(a.engine.audioSettings(), session.audio.normalized());
    EXPECT_EQ(a.timecodeOverlay.settings().opacity, 0.35);
    // A new session and not the adopted one, so that the values found in it can only have been put
    // there by fillSession().
    ProjectSession written;
    service->fillSession(written);
    EXPECT_EQ(written.picture, session.picture.normalized());
    EXPECT_EQ(written.audio, session.audio.normalized());
    EXPECT_EQ(written.overlay.timecode.opacity, 0.35);
}

} // namespace
