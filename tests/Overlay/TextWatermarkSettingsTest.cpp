/*
 * Checks how watermark settings are read from and written to JSON, how normalized brings values
 * into range, and when there is anything to draw. These are separate steps: decoding keeps
 * out-of-range numbers as they are, and normalized is what limits them.
 */
#include "Overlay/TextWatermarkSettings.h"
#include "Platform/JsonDecodeError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The text must be well-formed JSON, so that an exception comes from reading the settings and not
// from the parser.
TextWatermarkSettings decodedTextSettings(const char* text) {
    return nlohmann::json::parse(text).get<TextWatermarkSettings>();
}

TEST(TextWatermarkSettingsTest, ReadsLenientlyAndRoundTrips) {
    EXPECT_EQ(decodedTextSettings("{}"), TextWatermarkSettings::standard());
    // A null counts as a missing key and gives the default.
    EXPECT_EQ(decodedTextSettings(R"({"fontSource":null,"text":null})"),
              TextWatermarkSettings::standard());
    TextWatermarkSettings settings;
    settings.isEnabled = true;
    settings.text = "Draft {date}\nОрсан";
    settings.fontSource = OverlayFontSource::system("Menlo-Bold");
    settings.weight = OverlayFontWeight::black;
    settings.scaleMode = TextWatermarkScaleMode::fit;
    // The red of 1.2 and the outline width of 7 lie outside the usual ranges on purpose: they must
    // survive the round trip unchanged.
    settings.color = {1.2, 0.5, 0, 0.5};
    settings.outlineWidth = 7;
    for (const TextWatermarkSettings& value : {TextWatermarkSettings::standard(), settings}) {
        const nlohmann::json json = value;
        EXPECT_EQ(json.get<TextWatermarkSettings>(), value) << json.dump();
    }
    const nlohmann::json standard = TextWatermarkSettings::standard();
    // An unset font source is left out of the JSON rather than written as null.
    EXPECT_FALSE(standard.contains("fontSource"));
    EXPECT_EQ(standard.at("weight"), "semibold");
    EXPECT_EQ(standard.at("outlineWidth").dump(), "1.5");
    // Leniency ends at missing or null keys. A value that is present but wrong throws, and a
    // colour with only red is not completed from defaults.
    for (const char* text : {R"({"scaleMode":"fill"})", R"({"text":5})", R"({"weight":"Bold"})",
                             R"({"color":{"red":1}})", R"({"fontSource":{}})"}) {
        EXPECT_THROW(decodedTextSettings(text), JsonDecodeError) << text;
    }
}

TEST(TextWatermarkSettingsTest, NormalizedCutsTextToTwoHundredCharacters) {
    const QString e = QString::fromUtf8("e\xCC\x81"); // e + combining acute
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xBA\xF0\x9F\x87\xA6"); // one flag
    struct Case {
        QString text;
        QString expected;
    };
    // A character here is what a reader sees as one, not a UTF-16 unit. The accented e takes two
    // units, so 200 of them keep 400. The flag takes four, so 199 letters and a flag are 203 units
    // yet exactly 200 characters, and just the b is cut. Spaces are not trimmed.
    const Case cases[] = {
        {QString(250, 'a'), QString(200, 'a')},
        {QString(200, 'a'), QString(200, 'a')},
        {QString(200, 'a') + ' ', QString(200, 'a')},
        {e.repeated(201), e.repeated(200)},
        {QString(199, 'a') + flag + "b", QString(199, 'a') + flag},
        {"  short  ", "  short  "},
        {"", ""},
    };
    for (const Case& c : cases) {
        TextWatermarkSettings settings;
        settings.text = c.text;
        EXPECT_EQ(settings.normalized().text, c.expected) << c.text.size();
    }
}

// The size is held between 1 and 15; for the other numbers the end that is crossed here is
// checked. Colour components of 2 and -1 pass through untouched.
TEST(TextWatermarkSettingsTest, NormalizedClampsNumbersButNotColours) {
    TextWatermarkSettings settings;
    settings.sizePercent = 0.5;
    settings.outlineWidth = 7;
    settings.opacity = 0;
    settings.marginPercent = 12;
    settings.color = {2, -1, 0, 1};
    const TextWatermarkSettings n = settings.normalized();
    EXPECT_EQ(n.sizePercent, 1);
    EXPECT_EQ(n.outlineWidth, 5);
    EXPECT_EQ(n.opacity, 0.05);
    EXPECT_EQ(n.marginPercent, 10);
    EXPECT_EQ(n.color, settings.color);
    settings.sizePercent = 16;
    EXPECT_EQ(settings.normalized().sizePercent, 15);
}

TEST(TextWatermarkSettingsTest, DrawsOnlyEnabledTextThatIsNotBlank) {
    struct Case {
        bool enabled;
        QString text;
        bool draws;
    };
    // Spaces and line breaks alone count as blank, while a placeholder counts as text before it is
    // resolved.
    const Case cases[] = {
        {true, "   ", false},    {true, "\n", false},     {true, "", false},
        {false, "Draft", false}, {true, " Draft ", true}, {true, "{filename}", true},
    };
    for (const Case& c : cases) {
        TextWatermarkSettings settings;
        settings.isEnabled = c.enabled;
        settings.text = c.text;
        EXPECT_EQ(settings.drawsAnything(), c.draws) << c.text.toStdString();
    }
}

} // namespace
