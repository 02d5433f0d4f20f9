/*
 * Checks how typed settings are read from and written to a small key-value store backed by a file.
 * The tests work in both directions: some put raw values under keys and read them through the
 * typed getters, others call the setters and inspect the keys they leave behind. Both routes share
 * one defaults object, so a raw write is visible to the next getter without rebuilding the
 * settings store. Bad input is expected to end in a clamped number or a default, not in an error.
 * The last test adds timing: a stored timeline can be read back at once but reaches the file only
 * when events are processed.
 */
#include "Model/AppSettingsStore.h"
#include "Overlay/TextWatermarkSettings.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/FileReplacementCounter.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// GoogleTest builds a new fixture for each test, so every test begins with an empty directory and
// no stored keys.
class AppSettingsStoreTest : public ::testing::Test {
protected:
    // Declared first because the members below depend on it in turn: the defaults need its path,
    // and the settings need the defaults. Destruction runs in reverse, so the directory is removed
    // last.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    AppSettingsStore settings{defaults};
};

} // namespace

TEST_F(AppSettingsStoreTest, DefaultsApplyOnlyToAbsentKeysAndNumbersAreClamped) {
    // Nothing is stored yet, so these three reads must give the standard values.
    EXPECT_EQ(settings.waveformSettings(), WaveformSettings::standard());
    EXPECT_EQ(settings.pictureAdjustments(), PictureAdjustments::standard());
    EXPECT_EQ(settings.videoAudioSettings(), VideoAudioSettings::standard());

    // Zero and false are real stored values, not signs of absence. An opacity of 0.0 must
    // therefore come back as the lower limit 0.25, and a stored false must stay false.
    ASSERT_TRUE(defaults.set("WaveformOpacity", 0.0));
    ASSERT_TRUE(defaults.set("WaveformEnabled", false));
    // 15 matches neither of the two ranges used here and reads as ten seconds; the 20 stored
    // further down reads as twenty.
    ASSERT_TRUE(defaults.set("WaveformVisibleTimeRange", 15));
    ASSERT_TRUE(defaults.set("WaveformHeight", 0.5));
    ASSERT_TRUE(defaults.set("PictureBrightness", -2.0));
    ASSERT_TRUE(defaults.set("PictureContrast", 0.0));
    ASSERT_TRUE(defaults.set("VideoAudioVolume", 1.5));
    // Text is accepted for this flag: "YES" reads as true.
    ASSERT_TRUE(defaults.set("VideoAudioMuted", "YES"));
    const WaveformSettings waveform = settings.waveformSettings();
    EXPECT_EQ(waveform.opacity, 0.25);
    EXPECT_FALSE(waveform.isEnabled);
    EXPECT_EQ(waveform.visibleTimeRange, WaveformVisibleTimeRange::tenSeconds);
    EXPECT_EQ(waveform.heightRatio, 0.35);
    // Brightness -2.0 is raised to -0.5 and contrast 0.0 to 0.25. The third number keeps its
    // default of 1.0 because no key was stored for it.
    EXPECT_EQ(settings.pictureAdjustments(), (PictureAdjustments{-0.5, 0.25, 1.0}));
    EXPECT_EQ(settings.videoAudioSettings().volume, 1.0);
    EXPECT_TRUE(settings.videoAudioSettings().isMuted);

    ASSERT_TRUE(defaults.set("WaveformVisibleTimeRange", 20));
    EXPECT_EQ(settings.waveformSettings().visibleTimeRange,
              WaveformVisibleTimeRange::twentySeconds);
}

TEST_F(AppSettingsStoreTest, ANumberThatIsNotFiniteReadsAsAbsent) {
    // A project could never be written with such a value in its session.
    ASSERT_TRUE(defaults.set("VideoAudioVolume", std::nan("")));
    // Range limits alone would not be enough here: infinity would end up on the upper limit, and
    // NaN compares false with both limits, so a plain clamp would pass it through.
    ASSERT_TRUE(defaults.set("PictureContrast", INFINITY));
    EXPECT_EQ(settings.videoAudioSettings().volume, 1.0);
    EXPECT_EQ(settings.pictureAdjustments().contrast, 1.0);
}

TEST_F(AppSettingsStoreTest, DecodedFallsBackWhenTheKeyIsAbsentOrTheBytesDoNotDecode) {
    // The caller's own fallback must come back, so it is given a recognisable text to compare
    // against.
    TextWatermarkSettings fallback;
    fallback.text = "fallback";
    EXPECT_EQ(settings.decoded("OverlayTextWatermark", fallback), fallback);
    // Well-formed JSON with the wrong type in one field: the whole value is given up for the
    // fallback, not just that field.
    ASSERT_TRUE(defaults.set("OverlayTextWatermark", QByteArray(R"({"isEnabled": "yes"})")));
    EXPECT_EQ(settings.decoded("OverlayTextWatermark", fallback), fallback);
    // An object holding a single field is enough to decode; the other fields may be missing.
    ASSERT_TRUE(defaults.set("OverlayTextWatermark", QByteArray(R"({"isEnabled": true})")));
    EXPECT_TRUE(settings.decoded("OverlayTextWatermark", fallback).isEnabled);
    // Bytes after a NUL are not JSON, even after a whole value.
    ASSERT_TRUE(defaults.set("OverlayTextWatermark",
                             QByteArray(R"({"isEnabled": true})") + QByteArray(1, '\0') + "x"));
    EXPECT_EQ(settings.decoded("OverlayTextWatermark", fallback), fallback);
    // Text in place of data is not the stored form.
    ASSERT_TRUE(defaults.set("OverlayTextWatermark", R"({"isEnabled": true})"));
    EXPECT_EQ(settings.decoded("OverlayTextWatermark", fallback), fallback);
}

TEST_F(AppSettingsStoreTest, StoredTextsAndBlobsReadAsTheirValuesOrTheDefaults) {
    // One row is a key, the raw value put under it and a check on the resulting store. An empty
    // stored value means the key is never set, which differs from storing an empty text.
    struct Case {
        const char* name;
        QString key;
        std::optional<UserDefaults::Value> stored;
        std::function<bool(const AppSettingsStore&)> holds;
    };
    // Each of these helpers returns a check that captures the expected value by copy, because the
    // check runs in the loop below, long after the helper has returned.
    const auto kind = [](ImportSchemeKind expected) {
        return [expected](const AppSettingsStore& s) { return s.importSchemeKind() == expected; };
    };
    const auto preset = [](std::optional<QString> expected) {
        return [expected](const AppSettingsStore& s) {
            return s.startupOverlayPresetName() == expected;
        };
    };
    const auto style = [](TimecodeOverlayStyle expected) {
        return [expected](const AppSettingsStore& s) {
            return s.timecodeOverlaySettings().style == expected;
        };
    };
    const auto noTimeline = [](const AppSettingsStore& s) { return !s.videoTimeline(); };
    // Matching is exact, including case: "BackToBack" falls back to hourGrid although "backToBack"
    // is accepted. "manual" falls back as well, so it is never read as a stored kind.
    const std::vector<Case> cases{
        {"scheme absent", "ImportSchemeKind", std::nullopt, kind(ImportSchemeKind::hourGrid)},
        {"scheme grid", "ImportSchemeKind", "hourGrid", kind(ImportSchemeKind::hourGrid)},
        {"scheme current", "ImportSchemeKind", "fromCurrentTC",
         kind(ImportSchemeKind::fromCurrentTC)},
        {"scheme back to back", "ImportSchemeKind", "backToBack",
         kind(ImportSchemeKind::backToBack)},
        {"scheme manual", "ImportSchemeKind", "manual", kind(ImportSchemeKind::hourGrid)},
        {"scheme other case", "ImportSchemeKind", "BackToBack", kind(ImportSchemeKind::hourGrid)},
        {"scheme not text", "ImportSchemeKind", int64_t{2}, kind(ImportSchemeKind::hourGrid)},
        {"preset absent", "OverlayStartupPreset", std::nullopt, preset(std::nullopt)},
        {"preset empty", "OverlayStartupPreset", "", preset(std::nullopt)},
        {"preset named", "OverlayStartupPreset", "Dailies", preset(QStringLiteral("Dailies"))},
        {"preset not text", "OverlayStartupPreset", true, preset(std::nullopt)},
        {"style other case", "TCOverlayStyle", "Classic",
         style(TimecodeOverlaySettings::standard().style)},
        {"style led", "TCOverlayStyle", "led", style(TimecodeOverlayStyle::led)},
        {"timeline absent", "VideoTimeline", std::nullopt, noTimeline},
        {"timeline corrupt", "VideoTimeline", QByteArray("{\"slots\": 7"), noTimeline},
        {"timeline as text", "VideoTimeline", "{}", noTimeline},
    };
    // Every row gets its own directory and file, so a key set by one row cannot satisfy or spoil
    // the next. The fixture's own defaults stay untouched.
    for (const Case& c : cases) {
        QTemporaryDir caseDir;
        UserDefaults caseDefaults(caseDir.filePath("defaults.plist"));
        if (c.stored) {
            ASSERT_TRUE(caseDefaults.set(c.key, *c.stored)) << c.name;
        }
        // EXPECT lets the remaining rows run after a failure, and the row's name in the message
        // tells which one failed.
        EXPECT_TRUE(c.holds(AppSettingsStore(caseDefaults))) << c.name;
    }
}

TEST_F(AppSettingsStoreTest, SettersWriteWhatTheGettersReadBack) {
    // The numbers must lie inside the limits applied on reading, or the round trip would change
    // them: height 0.3 is below its ceiling of 0.35, and opacity 0.8 is above its floor of 0.25.
    WaveformSettings waveform;
    waveform.isEnabled = false;
    waveform.usesSpectralColors = false;
    waveform.opacity = 0.8;
    waveform.heightRatio = 0.3;
    waveform.visibleTimeRange = WaveformVisibleTimeRange::sixSeconds;
    waveform.verticalPosition = 0.25;
    waveform.backdropOpacity = 0.4;
    settings.setWaveformSettings(waveform);
    EXPECT_EQ(settings.waveformSettings(), waveform);
    // The range is kept as seconds, an integer.
    EXPECT_EQ(defaults.value("WaveformVisibleTimeRange"), UserDefaults::Value(int64_t{6}));

    VideoAudioSettings audio{true, true, 0.35, true};
    settings.setVideoAudioSettings(audio);
    EXPECT_EQ(settings.videoAudioSettings(), audio);

    TimecodeOverlaySettings timecode;
    timecode.style = TimecodeOverlayStyle::nixie;
    timecode.fontSize = 48;
    timecode.nixie.glow = 1.5;
    settings.setTimecodeOverlaySettings(timecode);
    EXPECT_EQ(settings.timecodeOverlaySettings(), timecode);

    TextWatermarkSettings text;
    text.isEnabled = true;
    // The dash and the Cyrillic letters check that text outside ASCII survives being stored as
    // bytes.
    text.text = "{filename} — проверка";
    settings.setTextWatermarkSettings(text);
    EXPECT_EQ(settings.decoded("OverlayTextWatermark", TextWatermarkSettings::standard()), text);

    VideoTimeline timeline;
    timeline.frameRate = FrameRate::fps24();
    timeline.isFrameRateEstablished = true;
    settings.setVideoTimeline(timeline);
    EXPECT_EQ(settings.videoTimeline(), timeline);

    // The raw key is compared with the shared text table, so a size whose stored text differs from
    // its table entry fails here.
    for (const DefaultWindowSize size : DefaultWindowSizes::allCases) {
        settings.setDefaultWindowSize(size);
        EXPECT_EQ(defaults.stringValue("DefaultWindowSize"), DefaultWindowSizes::texts.text(size));
    }
}

TEST_F(AppSettingsStoreTest, OnlyEmbeddedImagesUpToFourMebibytesAreKept) {
    struct Case {
        qsizetype bytes;
        bool kept;
    };
    // 4 MiB = 4,194,304 bytes.
    const std::vector<Case> cases{
        {0, true}, {4'194'304, true}, {4'194'305, false}, {5'000'000, false}};
    // The limit is inclusive and counts the image's own bytes: 4,194,304 is kept and one byte more
    // is dropped. An image of zero bytes is still an image, so it must read back as present and
    // empty.
    for (const Case& c : cases) {
        ImageWatermarkSettings watermark;
        watermark.isEnabled = true;
        watermark.source = WatermarkImageSource{"logo.png", QStringLiteral("/images/logo.png"),
                                                QByteArray("bookmark"), QByteArray(c.bytes, 'x')};
        settings.setImageWatermarkSettings(watermark);
        const ImageWatermarkSettings read =
            settings.decoded("OverlayImageWatermark", ImageWatermarkSettings::standard());
        ASSERT_TRUE(read.source.has_value()) << c.bytes;
        EXPECT_EQ(read.source->embeddedData.has_value(), c.kept) << c.bytes;
        // Whole values can be compared only when the image was kept; otherwise the value read back
        // lacks the bytes that the original still holds.
        if (c.kept) {
            EXPECT_EQ(read, watermark) << c.bytes;
        }
        // Name, path and bookmark stay either way.
        EXPECT_EQ(read.source->displayName, "logo.png") << c.bytes;
        EXPECT_EQ(read.source->path, QStringLiteral("/images/logo.png")) << c.bytes;
        EXPECT_EQ(read.source->bookmark, QByteArray("bookmark")) << c.bytes;
        EXPECT_TRUE(read.isEnabled) << c.bytes;
    }
}

TEST_F(AppSettingsStoreTest, AnEmbeddedImageIsStoredAsTheWholeValuesTextOnEveryWrite) {
    // Builds the reference by serialising the whole value in one go. The stored bytes must equal
    // it exactly, so escaping, key order and spacing count, not just the decoded meaning.
    const auto plainText = [](const ImageWatermarkSettings& value) {
        nlohmann::json json;
        to_json(json, value);
        return QByteArray::fromStdString(json.dump());
    };
    ImageWatermarkSettings watermark;
    watermark.isEnabled = true;
    watermark.source = WatermarkImageSource{"logo.png", QStringLiteral("/images/logo.png"),
                                            QByteArray("bookmark"), QByteArray(3000, 'x')};
    struct Case {
        const char* name;
        std::function<void(ImageWatermarkSettings&)> edit;
    };
    // The edits pile up on one watermark and go to the same key, so the order of rows matters:
    // opacity 0.3 from the second row is still set in the last. Replacing 3000 bytes with 3000
    // others catches a writer that judges the image unchanged by its size.
    const std::vector<Case> cases{
        {"first write", [](ImageWatermarkSettings&) {}},
        {"the same image, another opacity", [](ImageWatermarkSettings& w) { w.opacity = 0.3; }},
        {"other bytes of the same size",
         [](ImageWatermarkSettings& w) { w.source->embeddedData = QByteArray(3000, 'y'); }},
        {"a name that spells the stand-in",
         [](ImageWatermarkSettings& w) { w.source->displayName = R"("embeddedData":"LQ==")"; }},
        {"one byte",
         [](ImageWatermarkSettings& w) { w.source->embeddedData = QByteArray(1, '\0'); }},
        {"no bytes", [](ImageWatermarkSettings& w) { w.source->embeddedData.reset(); }},
    };
    for (const Case& c : cases) {
        c.edit(watermark);
        settings.setImageWatermarkSettings(watermark);
        // Checked after every write, because text left over from the previous image would show up
        // only on a later one.
        EXPECT_EQ(defaults.dataValue("OverlayImageWatermark"), plainText(watermark)) << c.name;
        EXPECT_EQ(settings.decoded("OverlayImageWatermark", ImageWatermarkSettings::standard()),
                  watermark)
            << c.name;
    }
}

TEST_F(AppSettingsStoreTest, ManualSchemeKeepsTheStoredKindButStoresStartAndStep) {
    // Stores a kind first, so that the manual call below has something it could wrongly overwrite.
    settings.setImportScheme(ImportSchemeKind::backToBack, "02:00:00:00", "00:30:00:00");
    EXPECT_EQ(defaults.stringValue("ImportSchemeKind"), QStringLiteral("backToBack"));

    settings.setImportScheme(ImportSchemeKind::manual, "03:00:00:00", "01:00:00:00");
    EXPECT_EQ(defaults.stringValue("ImportSchemeKind"), QStringLiteral("backToBack"));
    EXPECT_EQ(defaults.stringValue("ImportSchemeStart"), QStringLiteral("03:00:00:00"));
    EXPECT_EQ(defaults.stringValue("ImportSchemeStep"), QStringLiteral("01:00:00:00"));
    // Start and step now come from the manual call while the kind is still the earlier one, so the
    // three keys need not describe the same choice.
    EXPECT_EQ(settings.importSchemeKind(), ImportSchemeKind::backToBack);

    // With nothing stored before, manual stores no kind at all.
    QTemporaryDir freshDir;
    UserDefaults fresh(freshDir.filePath("defaults.plist"));
    // The temporary store writes through to the defaults it was given, so the keys can be checked
    // after it is gone.
    AppSettingsStore(fresh).setImportScheme(ImportSchemeKind::manual, "01:00:00:00", "01:00:00:00");
    EXPECT_FALSE(fresh.contains("ImportSchemeKind"));
    EXPECT_TRUE(fresh.contains("ImportSchemeStart"));
}

TEST_F(AppSettingsStoreTest, AnEmptyOrMissingStartupPresetNameRemovesTheKey) {
    settings.setStartupOverlayPresetName(QStringLiteral("Dailies"));
    EXPECT_EQ(settings.startupOverlayPresetName(), QStringLiteral("Dailies"));
    // A present but empty name and no name at all are different arguments; both must remove the
    // key.
    settings.setStartupOverlayPresetName(QString());
    EXPECT_FALSE(defaults.contains("OverlayStartupPreset"));
    // Set again so that the second removal has a key to remove.
    settings.setStartupOverlayPresetName(QStringLiteral("Dailies"));
    settings.setStartupOverlayPresetName(std::nullopt);
    EXPECT_FALSE(defaults.contains("OverlayStartupPreset"));
}

TEST_F(AppSettingsStoreTest, TheTimecodeOverlaySetterRemovesNoStyleBlob) {
    // A style whose block cannot be written (a number that is not finite) has no blob in the
    // settings; what was stored for it stays.
    ASSERT_TRUE(defaults.set("TCOverlayStyleParams.custom", QByteArray("kept")));
    TimecodeOverlaySettings timecode;
    timecode.custom.strokeWidth = std::nan("");
    // Confirms the precondition: if this style did produce a blob, the setter would overwrite the
    // stored bytes and the test would prove nothing.
    ASSERT_FALSE(timecode.styleParameterBlobs().contains(TimecodeOverlayStyle::custom));
    settings.setTimecodeOverlaySettings(timecode);
    EXPECT_EQ(defaults.dataValue("TCOverlayStyleParams.custom"), QByteArray("kept"));
    // Shows that the setter did write the blobs it had, so the kept value above is not the result
    // of a call that did nothing.
    EXPECT_TRUE(defaults.contains("TCOverlayStyleParams.classic"));
}

// The timeline is stored after every edit and every finished inspection, hundreds of times in
// one turn at launch; the file takes the last of them in one write when the turn ends.
TEST_F(AppSettingsStoreTest, TimelinesStoredInOneTurnReachTheFileInOneWrite) {
    using namespace TimelineTestSupport;
    // Stored before the counter starts, so this write is not counted and the file already exists
    // to be watched.
    ASSERT_TRUE(defaults.set("AppLanguage", "en"));
    FileReplacementCounter writes(defaults.filePath());
    ASSERT_TRUE(writes.isWatching());

    const VideoTimeline first =
        timeline({slot(QStringLiteral("01:00:00:00"), {version(QStringLiteral("A"))})});
    const VideoTimeline second =
        timeline({slot(QStringLiteral("01:00:00:00"), {version(QStringLiteral("A"))}),
                  slot(QStringLiteral("02:00:00:00"), {version(QStringLiteral("B"))})});
    settings.setVideoTimeline(first);
    settings.setVideoTimeline(second);
    // The newest timeline must be readable at once, although the file has not been touched yet.
    EXPECT_EQ(settings.videoTimeline(), second);
    EXPECT_EQ(writes.count(), 0);
    {
        // A second defaults object on the same path sees only what is in the file: the language is
        // there, the timeline is not.
        UserDefaults fileSoFar(defaults.filePath());
        EXPECT_EQ(fileSoFar.stringValue("AppLanguage"), QStringLiteral("en"));
        EXPECT_FALSE(AppSettingsStore(fileSoFar).videoTimeline());
    }

    // Handling events ends the turn and lets the delayed write happen. Two stores give one
    // replacement of the file, holding the second timeline.
    QCoreApplication::processEvents();
    EXPECT_EQ(writes.count(), 1);
    UserDefaults reread(defaults.filePath());
    EXPECT_EQ(AppSettingsStore(reread).videoTimeline(), second);
}
