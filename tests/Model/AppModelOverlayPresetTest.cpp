/*
 * Runs overlay presets through a whole model: listing, capturing, saving, applying, renaming,
 * deleting and importing them. Tests put preset files into the store's folder or save through the
 * model, then read the outcome from the overlay controllers, the user defaults, the error message
 * and the log. The list of presets is filled by start() and refreshed by the model's own
 * operations, so tests that check the list first call start() or save. Whether a project is open
 * decides if applied values reach the user defaults.
 */
#include "Model/AppModel.h"

#include "Model/AppModelTestSupport.h"
#include "support/ImageWatermarkFiles.h"
#include "support/LogLines.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// The model exists before a test body runs but is not started, so each test chooses what is on
// disk and in the defaults before it calls start().
class AppModelOverlayPresetTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in order of declaration, dataHome takes
    // its path from h.dir, and h.make() should run with the variable already set.
    Harness h;
    // Deleted presets go to a Trash inside the test's folder.
    ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", QFile::encodeName(h.dir.filePath("data"))};
    AppModel& model = h.make();

    QString presetFolder() const { return model.overlayPresetStore().directory(); }

    // Creates the folder on demand, so a test that never calls this can check that the model
    // leaves it absent. The file is closed on return, which puts the text on disk before the
    // caller uses the entry. The model is not told about the new file.
    OverlayPresetEntry writePreset(const QString& name, const QByteArray& text) {
        QDir().mkpath(presetFolder());
        const QString path = presetFolder() + "/" + name + ".orsanoverlay";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return {name, path};
    }

    QStringList names() const {
        QStringList result;
        for (const OverlayPresetEntry& entry : model.overlayPresets()) {
            result << entry.name;
        }
        return result;
    }
};

TEST_F(AppModelOverlayPresetTest, StartListsThePresetsAndAppliesTheStartUpPreset) {
    writePreset("Dailies", R"({"schemaVersion":1,"timecode":{"fontSize":60}})");
    model.setStartupOverlayPresetName(QStringLiteral("Dailies"));
    EXPECT_EQ(h.defaults.stringValue("OverlayStartupPreset"), "Dailies");
    // Neither the file on disk nor the chosen start-up name fills the list; that waits for
    // start().
    EXPECT_TRUE(model.overlayPresets().empty());
    model.start();
    // The built-in presets come before those from the folder.
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay", "Dailies"}));
    EXPECT_EQ(model.timecodeOverlayController().settings().fontSize, 60);
    EXPECT_EQ(model.currentOverlayPresetName(), "Dailies");
}

TEST_F(AppModelOverlayPresetTest, WithoutAFolderOnlyTheBuiltInsAreListedAndNothingIsApplied) {
    model.setStartupOverlayPresetName(QStringLiteral("Gone"));
    model.start();
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay"}));
    EXPECT_EQ(model.currentOverlayPresetName(), std::nullopt);
    // Looking for presets must not create the folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(presetFolder()));
}

TEST_F(AppModelOverlayPresetTest, SavesTheCurrentSettingsUnderTheSanitisedName) {
    // Without the two optional sections a capture holds three; the flags add waveform and picture.
    const auto plain = model.captureOverlayPreset(false, false);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->sections.size(), 3u);
    const auto full = model.captureOverlayPreset(true, true);
    ASSERT_TRUE(full.has_value());
    EXPECT_TRUE(full->sections.contains("waveform") && full->sections.contains("picture"));

    // Set before the project opens, so an unsaved change seen further down could come only from
    // saving the preset.
    model.setTimecodeOverlayFontSize(50);
    openProject(model);
    // The slash cannot be part of a file name and becomes a space, so "a/b" is stored as "a b".
    // The flags leave the waveform out and put the picture in, as the payload checks below
    // confirm.
    model.saveOverlayPreset("a/b", false, true);
    EXPECT_EQ(model.currentOverlayPresetName(), "a b");
    EXPECT_TRUE(names().contains("a b"));
    EXPECT_FALSE(model.document()->hasUnsavedChanges);
    const auto saved = model.overlayPresetStore().load(presetFolder() + "/a b.orsanoverlay");
    ASSERT_TRUE(saved.has_value());
    const OverlayPresetPayload payload = saved->payload(OverlayPresetPayload{});
    ASSERT_TRUE(payload.timecode.has_value());
    EXPECT_EQ(payload.timecode->fontSize, 50);
    EXPECT_EQ(payload.picture, JSONValue::encode(PictureAdjustments::standard()));
    EXPECT_FALSE(payload.waveform.has_value());

    // Nothing is left of this name once it is sanitised, so the save is refused and the earlier
    // preset stays current.
    model.saveOverlayPreset(" .. ", false, false);
    EXPECT_EQ(model.errorMessage(), "The preset name is empty.");
    EXPECT_EQ(model.currentOverlayPresetName(), "a b");
}

TEST_F(AppModelOverlayPresetTest, AppliesOnlyTheSectionsThePresetHas) {
    model.setTimecodeOverlayFontSize(40);
    model.setWaveformHeight(0.3);
    // Snapshots of two sections the preset lacks, to compare with after it is applied.
    const TimecodeOverlaySettings timecode = model.timecodeOverlayController().settings();
    const ImageWatermarkSettings image = model.imageWatermarkController().settings();
    // The waveform section gives only an opacity, so the height of 0.3 set above has to survive:
    // values missing within a section keep their current setting.
    const OverlayPresetEntry entry =
        writePreset("Look", R"({"schemaVersion":1,"textWatermark":{"text":"Final","isEnabled":true},
        "waveform":{"opacity":0.9},"picture":{"brightness":0.8,"contrast":1,"saturation":1}})");
    model.applyOverlayPreset(entry);
    EXPECT_EQ(model.textWatermarkController().settings().text, "Final");
    EXPECT_EQ(model.timecodeOverlayController().settings(), timecode);
    EXPECT_EQ(model.imageWatermarkController().settings(), image);
    EXPECT_EQ(model.waveformController().settings().opacity, 0.9);
    EXPECT_EQ(model.waveformController().settings().heightRatio, 0.3);
    // Brought into the brightness range like a slider value.
    EXPECT_EQ(model.pictureAdjustments().brightness, 0.5);
    // With no project open, applied values are written to the user defaults, and the brightness is
    // stored as the limited 0.5, not the 0.8 from the file.
    EXPECT_EQ(h.defaults.realValue("PictureBrightness"), 0.5);
    EXPECT_EQ(h.defaults.realValue("WaveformOpacity"), 0.9);
    EXPECT_EQ(model.currentOverlayPresetName(), "Look");
    EXPECT_EQ(model.errorMessage(), std::nullopt);

    // A picture section without all three values is left out without a word.
    model.applyOverlayPreset(
        writePreset("Half", R"({"schemaVersion":1,"picture":{"brightness":0.1}})"));
    // Still the 0.5 from the preset before; the 0.1 was not taken on its own.
    EXPECT_EQ(model.pictureAdjustments().brightness, 0.5);
    EXPECT_EQ(model.errorMessage(), std::nullopt);
}

TEST_F(AppModelOverlayPresetTest, WithAProjectOpenAnAppliedPresetMarksItAndLeavesTheDefaults) {
    openProject(model);
    // Read after the project is open, so the later comparison covers only what applying the preset
    // does.
    const std::optional<double> stored = h.defaults.realValue("TCOverlayFontSize");
    model.applyOverlayPreset(writePreset(
        "Big", R"({"schemaVersion":1,"timecode":{"fontSize":70},"waveform":{"opacity":0.8}})"));
    EXPECT_EQ(model.timecodeOverlayController().settings().fontSize, 70);
    EXPECT_TRUE(model.document()->hasUnsavedChanges);
    EXPECT_EQ(h.defaults.realValue("TCOverlayFontSize"), stored);
    EXPECT_EQ(h.defaults.realValue("WaveformOpacity"), std::nullopt);
}

TEST_F(AppModelOverlayPresetTest, FailingSectionsAreLeftOutAndNamedTogether) {
    const QString logo = ImageWatermarkFiles::write(
        QDir(h.dir.path()), "logo.png", ImageWatermarkFiles::encoded(ImageWatermarkFiles::logo()));
    // Starts from a working, enabled watermark, so that the failed image visibly switches it off
    // and removes its source.
    model.setImageWatermarkFile(logo);
    ASSERT_TRUE(model.imageWatermarkController().settings().isEnabled);
    const double fontSize = model.timecodeOverlayController().settings().fontSize;
    // The two sections fail differently. A string in place of the timecode object drops that whole
    // section and the font size stays, whereas the image section loses only its missing file and
    // still applies the opacity of 0.3.
    model.applyOverlayPreset(writePreset("Broken", R"({"schemaVersion":1,"timecode":"big",
        "imageWatermark":{"opacity":0.3,"source":{"displayName":"gone.png","path":"/nowhere/gone.png"}}})"));
    const ImageWatermarkSettings& image = model.imageWatermarkController().settings();
    EXPECT_FALSE(image.isEnabled);
    EXPECT_FALSE(image.source.has_value());
    EXPECT_EQ(image.opacity, 0.3);
    EXPECT_EQ(model.timecodeOverlayController().settings().fontSize, fontSize);
    ASSERT_TRUE(model.errorMessage().has_value());
    // Only the two ends of the message are checked; the reason why the timecode did not decode
    // stands between them and is left open.
    EXPECT_TRUE(model.errorMessage()->startsWith("The preset was applied without: timecode: "))
        << model.errorMessage()->toStdString();
    EXPECT_TRUE(model.errorMessage()->endsWith("; Image unavailable"))
        << model.errorMessage()->toStdString();
    EXPECT_EQ(model.currentOverlayPresetName(), "Broken");
    // Both failures share a single log line, as they share one message.
    EXPECT_EQ(linesStartingWith(h.logLines(), {"overlay preset applied with problems: "}).size(),
              1);
}

TEST_F(AppModelOverlayPresetTest, AnImageBesideThePresetIsDrawnNotOnlyReported) {
    // The source has a name but no path, so the image can be found only by looking for that name
    // in the preset's own folder.
    const OverlayPresetEntry entry = writePreset("Branded", R"({"schemaVersion":1,
        "imageWatermark":{"isEnabled":true,"source":{"displayName":"logo.png"}}})");
    ImageWatermarkFiles::write(QDir(presetFolder()), "logo.png",
                               ImageWatermarkFiles::encoded(ImageWatermarkFiles::logo()));
    model.applyOverlayPreset(entry);
    // The message is dereferenced only if the check fails, which is exactly when there is one.
    EXPECT_FALSE(model.errorMessage().has_value()) << model.errorMessage()->toStdString();
    ImageWatermarkController& controller = model.imageWatermarkController();
    ASSERT_TRUE(controller.settings().source.has_value());
    EXPECT_EQ(controller.status(), ImageWatermarkStatus::ready(true, true));
    // A ready status does not yet prove that anything is drawn, so the controller is given a frame
    // size and its raster is examined.
    controller.updateFrame({1920, 1080}, 1.0);
    ASSERT_TRUE(controller.raster().has_value());
    EXPECT_FALSE(controller.raster()->image.isNull());
    EXPECT_TRUE(linesStartingWith(h.logLines(), {"image watermark unavailable"}).isEmpty());
}

TEST_F(AppModelOverlayPresetTest, RenameAndDeleteFollowTheCurrentAndStartUpNames) {
    model.start();
    model.saveOverlayPreset("Look", false, false);
    model.setStartupOverlayPresetName(QStringLiteral("Look"));
    const OverlayPresetEntry look{"Look", presetFolder() + "/Look.orsanoverlay"};
    model.renameOverlayPreset(look, "Look:2");
    EXPECT_EQ(model.currentOverlayPresetName(), "Look 2");
    // A rename moves the current name along but leaves the stored start-up name as it was.
    EXPECT_EQ(model.startupOverlayPresetName(), "Look");
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay", "Look 2"}));

    // A built-in preset has no file, hence the empty path, and renaming it is refused with a
    // message.
    model.renameOverlayPreset({"Default", std::nullopt}, "Mine");
    EXPECT_EQ(model.errorMessage(),
              "\u201CDefault\u201D is a built-in preset and cannot be changed.");

    // Set again by hand because the rename kept "Look"; deletion clears the start-up choice when
    // it names the deleted preset.
    model.setStartupOverlayPresetName(QStringLiteral("Look 2"));
    // Created after the rename, so it counts the deletion alone, which must announce the list
    // once.
    QSignalSpy listed(&model, &AppModel::overlayPresetsChanged);
    model.deleteOverlayPreset({"Look 2", presetFolder() + "/Look 2.orsanoverlay"});
    EXPECT_EQ(model.currentOverlayPresetName(), std::nullopt);
    EXPECT_EQ(model.startupOverlayPresetName(), std::nullopt);
    EXPECT_FALSE(h.defaults.contains("OverlayStartupPreset"));
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay"}));
    EXPECT_EQ(listed.count(), 1);
}

TEST_F(AppModelOverlayPresetTest, AnImportedPresetIsListedAndAppliedAtOnce) {
    model.start();
    const QString outside = h.dir.filePath("Look.orsanoverlay");
    {
        // The inner scope closes the file, so its text is on disk before the import reads it.
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"schemaVersion":1,"timecode":{"fontSize":72}})");
    }
    model.importOverlayPreset(outside);
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay", "Look"}));
    EXPECT_EQ(model.currentOverlayPresetName(), "Look");
    EXPECT_EQ(model.timecodeOverlayController().settings().fontSize, 72);

    const QString bad = h.dir.filePath("bad.orsanoverlay");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Valid JSON, but an array where a preset is an object. The import reports the file by
        // name and adds nothing to the list.
        file.write("[1]");
    }
    model.importOverlayPreset(bad);
    EXPECT_EQ(model.errorMessage(), "The preset could not be read: bad.orsanoverlay.");
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay", "Look"}));
}

TEST_F(AppModelOverlayPresetTest, APresetFileThatCannotBeReadSaysWhyInTheUsersLanguage) {
    model.start();
    // A folder with a preset's extension exists but cannot be read as a file, which gives a
    // different reason from a missing path.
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
        // Changed on a model that is already running, so the message has to follow the language
        // stored at the moment of the import.
        ASSERT_TRUE(h.defaults.set("AppLanguage", c.language));
        // Keeps a message from the previous case from being taken for this one's.
        model.clearErrorMessage();
        model.importOverlayPreset(c.path);
        EXPECT_EQ(model.errorMessage(), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(names(), QStringList({"Default", "No Overlay"}));
}

} // namespace
