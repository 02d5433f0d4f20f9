#include "Model/AppSettingsStore.h"
#include "Overlay/TextWatermarkSettings.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class AppSettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.plist")};
    AppSettingsStore settings{defaults};
};

} // namespace

TEST_F(AppSettingsStoreTest, DefaultsApplyOnlyToAbsentKeysAndNumbersAreClamped) {
    EXPECT_EQ(settings.waveformSettings(), WaveformSettings::standard());
    EXPECT_EQ(settings.pictureAdjustments(), PictureAdjustments::standard());
    EXPECT_EQ(settings.videoAudioSettings(), VideoAudioSettings::standard());

    ASSERT_TRUE(defaults.set("WaveformOpacity", 0.0));
    ASSERT_TRUE(defaults.set("WaveformEnabled", false));
    ASSERT_TRUE(defaults.set("WaveformVisibleTimeRange", 15));
    ASSERT_TRUE(defaults.set("WaveformHeight", 0.5));
    ASSERT_TRUE(defaults.set("PictureBrightness", -2.0));
    ASSERT_TRUE(defaults.set("PictureContrast", 0.0));
    ASSERT_TRUE(defaults.set("VideoAudioVolume", 1.5));
    ASSERT_TRUE(defaults.set("VideoAudioMuted", "YES"));
    const WaveformSettings waveform = settings.waveformSettings();
    EXPECT_EQ(waveform.opacity, 0.25);
    EXPECT_FALSE(waveform.isEnabled);
    EXPECT_EQ(waveform.visibleTimeRange, WaveformVisibleTimeRange::tenSeconds);
    EXPECT_EQ(waveform.heightRatio, 0.35);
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
    ASSERT_TRUE(defaults.set("PictureContrast", INFINITY));
    EXPECT_EQ(settings.videoAudioSettings().volume, 1.0);
    EXPECT_EQ(settings.pictureAdjustments().contrast, 1.0);
}

TEST_F(AppSettingsStoreTest, DecodedFallsBackWhenTheKeyIsAbsentOrTheBytesDoNotDecode) {
    TextWatermarkSettings fallback;
    fallback.text = "fallback";
    EXPECT_EQ(settings.decoded("OverlayTextWatermark", fallback), fallback);
    ASSERT_TRUE(defaults.set("OverlayTextWatermark", QByteArray(R"({"isEnabled": "yes"})")));
    EXPECT_EQ(settings.decoded("OverlayTextWatermark", fallback), fallback);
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
