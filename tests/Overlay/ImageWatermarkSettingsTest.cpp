/*
 * Checks how image watermark settings and their image source travel to and from JSON, and how
 * out-of-range numbers are pulled back. Decoding is lenient about what is missing and strict about
 * what is wrong: absent or null keys take the standard values, while a value of the wrong type or
 * spelling throws JsonDecodeError for the whole record. Decoding does not clamp, so callers that
 * need usable numbers go through normalized(). Equality and hashing of the source are tested as
 * well, down to the image bytes.
 */
#include "Overlay/ImageWatermarkSettings.h"
#include "Platform/JsonDecodeError.h"
#include "support/Base64Cases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

ImageWatermarkSettings decodedImageSettings(const char* text) {
    return nlohmann::json::parse(text).get<ImageWatermarkSettings>();
}

TEST(ImageWatermarkSettingsTest, ReadsLenientlyFromTheStandard) {
    EXPECT_EQ(decodedImageSettings("{}"), ImageWatermarkSettings::standard());
    EXPECT_EQ(decodedImageSettings(R"({"source":null,"opacity":null,"unknown":[1]})"),
              ImageWatermarkSettings::standard());
    // Decoding keeps the stored 80 as it is; only normalized() brings it down to the upper limit
    // of 50.
    const ImageWatermarkSettings big = decodedImageSettings(R"({"sizePercent":80})");
    EXPECT_EQ(big.sizePercent, 80);
    EXPECT_EQ(big.normalized().sizePercent, 50);
    const ImageWatermarkSettings full = decodedImageSettings(
        R"({"isEnabled":true,"blendMode":"screen","scaleMode":"fill","position":"TR",
            "source":{"displayName":"logo.png","embeddedData":"iVBORw=="}})");
    EXPECT_TRUE(full.isEnabled);
    EXPECT_EQ(full.blendMode, OverlayBlendMode::screen);
    EXPECT_EQ(full.scaleMode, WatermarkScaleMode::fill);
    EXPECT_EQ(full.position, OverlayPosition::topRight);
    ASSERT_TRUE(full.source.has_value());
    EXPECT_EQ(full.source->displayName, "logo.png");
    EXPECT_EQ(full.source->path, std::nullopt);
    // The text iVBORw== stands for the four bytes 89 50 4E 47, which is the literal here.
    EXPECT_EQ(full.source->embeddedData, QByteArray("\x89PNG"));
}

TEST(ImageWatermarkSettingsTest, AWrongValueFailsTheWholeRecord) {
    // Each text carries one fault, so an exception can be traced to it. The number 1 is not taken
    // as a boolean, "bl" fails because position codes are upper case, and a source with a path
    // still needs its displayName.
    for (const char* text :
         {R"({"blendMode":"overlay"})", R"({"scaleMode":"stretch"})", R"({"opacity":"0.5"})",
          R"({"isEnabled":1})", R"({"position":"bl"})", R"({"source":{"path":"/tmp/a.png"}})",
          R"({"source":{"displayName":"a.png","bookmark":"@@@@"}})", "[]"}) {
        EXPECT_THROW(decodedImageSettings(text), JsonDecodeError) << text;
    }
}

TEST(ImageWatermarkSettingsTest, ImageBytesReadOnlyTheBase64TheEncoderWrites) {
    for (const Base64Cases::Case& c : Base64Cases::all()) {
        SCOPED_TRACE(c.name);
        for (const char* key : {"bookmark", "embeddedData"}) {
            const nlohmann::json json = {{"displayName", "logo.png"}, {key, c.text}};
            if (c.bytes) {
                const auto source = json.get<WatermarkImageSource>();
                // The key is a C string, so one side is made a std::string to compare the letters
                // and not the pointers.
                EXPECT_EQ(key == std::string("bookmark") ? source.bookmark : source.embeddedData,
                          c.bytes);
            } else {
                EXPECT_THROW(json.get<WatermarkImageSource>(), JsonDecodeError) << key;
            }
        }
    }
}

TEST(ImageWatermarkSettingsTest, RoundTripsAndLeavesAnAbsentSourceOut) {
    ImageWatermarkSettings settings;
    settings.isEnabled = true;
    // The explicit length 2 keeps the leading zero byte, at which a plain C string would end.
    settings.source = WatermarkImageSource{"logo.heic", "/home/u/logo.heic", QByteArray("bm"),
                                           QByteArray("\x00\x01", 2)};
    settings.opacity = 0.15;
    settings.hasCustomOpacity = true;
    for (const ImageWatermarkSettings& value : {ImageWatermarkSettings::standard(), settings}) {
        const nlohmann::json json = value;
        EXPECT_EQ(json.get<ImageWatermarkSettings>(), value) << json.dump();
    }
    const nlohmann::json standard = ImageWatermarkSettings::standard();
    EXPECT_FALSE(standard.contains("source"));
    // The JSON library prints a whole floating-point number as 12.0, so this text holds only when
    // the size is written as an integer.
    EXPECT_EQ(standard.at("sizePercent").dump(), "12");
    EXPECT_EQ(standard.at("marginPercent").dump(), "2.6");
    const nlohmann::json sourceOnly =
        WatermarkImageSource{"a.png", std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(sourceOnly.dump(), R"({"displayName":"a.png"})");
}

TEST(ImageWatermarkSettingsTest, NormalizedClampsTheThreeNumbers) {
    ImageWatermarkSettings settings;
    settings.sizePercent = 1;
    settings.opacity = 0;
    settings.marginPercent = -3;
    // normalized() returns a changed copy, so settings keeps its raw numbers and can be altered
    // again below.
    const ImageWatermarkSettings low = settings.normalized();
    EXPECT_EQ(low.sizePercent, 2);
    EXPECT_EQ(low.opacity, 0.05);
    EXPECT_EQ(low.marginPercent, 0);
    settings.opacity = 4;
    settings.marginPercent = 11;
    EXPECT_EQ(settings.normalized().opacity, 1);
    EXPECT_EQ(settings.normalized().marginPercent, 10);
    // The standard values must already lie within the limits, or normalizing untouched settings
    // would make them unequal to the standard.
    EXPECT_EQ(ImageWatermarkSettings::standard().normalized(), ImageWatermarkSettings::standard());
}

TEST(ImageWatermarkSettingsTest, SourcesDifferingOnlyInEmbeddedBytesDiffer) {
    const WatermarkImageSource a{"a.png", "/a.png", std::nullopt, QByteArray("one")};
    WatermarkImageSource b = a;
    b.embeddedData = QByteArray("two");
    EXPECT_NE(a, b);
    // The hash has to take in the embedded bytes, since name, path and bookmark are the same in
    // both sources.
    EXPECT_NE(std::hash<WatermarkImageSource>{}(a), std::hash<WatermarkImageSource>{}(b));
    WatermarkImageSource noBytes = a;
    noBytes.embeddedData.reset();
    EXPECT_NE(a, noBytes);
}

} // namespace
