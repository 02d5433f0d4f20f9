/*
 * Checks waveform settings on their way to and from JSON, the clamping of values held in memory,
 * the snapping of the baseline and the built-in palette. The decoding tests mostly build their
 * text through one helper, which supplies four base keys and appends the members under test. The
 * limits met while decoding return in the test of normalized(), so a changed bound has to be
 * changed in both tests.
 */
#include "Waveform/WaveformModels.h"
#include "Platform/JsonDecodeError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The members follow heightRatio directly, so the text must be empty or begin with a comma. The
// base values 0.5 and 0.2 lie within their bounds and decode unclamped.
WaveformSettings decoded(const std::string& members) {
    return nlohmann::json::parse(
               R"({"isEnabled":true,"usesSpectralColors":false,"opacity":0.5,"heightRatio":0.2)" +
               members + "}")
        .get<WaveformSettings>();
}

TEST(WaveformModelsTest, WritesTheSevenKeysAsTheFilesShowThem) {
    // The library sorts object keys by name and dumps a double zero as 0.0, so the bare 0 here
    // requires whole numbers to be written as integers.
    EXPECT_EQ(nlohmann::json(WaveformSettings::standard()).dump(),
              R"({"backdropOpacity":0,"heightRatio":0.22,"isEnabled":true,"opacity":0.6,)"
              R"("usesSpectralColors":true,"verticalPosition":0.5,"visibleTimeRange":10})");
    // These values sit on or inside the bounds, because one outside would be clamped on reading
    // and fail the round trip.
    WaveformSettings settings;
    settings.isEnabled = false;
    settings.opacity = 1;
    settings.heightRatio = 0.35;
    settings.visibleTimeRange = WaveformVisibleTimeRange::twentySeconds;
    settings.verticalPosition = 0.75;
    settings.backdropOpacity = 0.4;
    for (const WaveformSettings& value : {WaveformSettings::standard(), settings}) {
        EXPECT_EQ(nlohmann::json(value).get<WaveformSettings>(), value);
    }
}

TEST(WaveformModelsTest, ReadsOptionalKeysAndBoundsTheNumbers) {
    const WaveformSettings minimal = decoded("");
    EXPECT_EQ(minimal.visibleTimeRange, WaveformVisibleTimeRange::tenSeconds);
    EXPECT_EQ(minimal.verticalPosition, 0.5);
    EXPECT_EQ(minimal.backdropOpacity, 0);
    EXPECT_FALSE(minimal.usesSpectralColors);

    struct Case {
        const char* members;
        double WaveformSettings::*field;
        double expected;
    };
    // A number outside its range moves to the nearer end: opacity 0.1 becomes 0.25, heightRatio
    // 0.5 becomes 0.35. A null acts like an absent key, so verticalPosition becomes 0.5.
    const Case cases[] = {
        {R"(,"opacity":0.1)", &WaveformSettings::opacity, 0.25},
        {R"(,"opacity":2.0)", &WaveformSettings::opacity, 1.0},
        {R"(,"heightRatio":0.5)", &WaveformSettings::heightRatio, 0.35},
        {R"(,"heightRatio":0.05)", &WaveformSettings::heightRatio, 0.12},
        {R"(,"verticalPosition":-1)", &WaveformSettings::verticalPosition, 0},
        {R"(,"verticalPosition":null)", &WaveformSettings::verticalPosition, 0.5},
        {R"(,"backdropOpacity":3)", &WaveformSettings::backdropOpacity, 1},
    };
    for (const Case& c : cases) {
        // The later duplicate key wins in the reader, so the case's value applies.
        EXPECT_EQ(decoded(c.members).*c.field, c.expected) << c.members;
    }
    // Within settings, an unsupported whole number such as 15 falls back to ten seconds, while a
    // string or a fraction throws.
    EXPECT_EQ(decoded(R"(,"visibleTimeRange":15)").visibleTimeRange,
              WaveformVisibleTimeRange::tenSeconds);
    EXPECT_EQ(decoded(R"(,"visibleTimeRange":20)").visibleTimeRange,
              WaveformVisibleTimeRange::twentySeconds);
    EXPECT_EQ(decoded(R"(,"visibleTimeRange":null)").visibleTimeRange,
              WaveformVisibleTimeRange::tenSeconds);
    EXPECT_THROW(decoded(R"(,"visibleTimeRange":"20")"), JsonDecodeError);
    EXPECT_THROW(decoded(R"(,"visibleTimeRange":6.5)"), JsonDecodeError);
    EXPECT_THROW(
        nlohmann::json::parse(R"({"isEnabled":true,"usesSpectralColors":true,"heightRatio":0.2})")
            .get<WaveformSettings>(),
        JsonDecodeError);
    EXPECT_THROW(
        nlohmann::json::parse(
            R"({"isEnabled":"yes","usesSpectralColors":true,"opacity":1,"heightRatio":0.2})")
            .get<WaveformSettings>(),
        JsonDecodeError);

    EXPECT_EQ(nlohmann::json(6).get<WaveformVisibleTimeRange>(),
              WaveformVisibleTimeRange::sixSeconds);
    // Decoded on its own, the range has no fallback, so the same 15 throws.
    EXPECT_THROW(nlohmann::json(15).get<WaveformVisibleTimeRange>(), JsonDecodeError);
    EXPECT_EQ(WaveformVisibleTimeRanges::fromRawValue(7), std::nullopt);
}

TEST(WaveformModelsTest, NormalizedAppliesTheDecodingBounds) {
    WaveformSettings settings;
    settings.opacity = 0;
    settings.heightRatio = 1;
    settings.verticalPosition = 1.5;
    settings.backdropOpacity = -0.5;
    const WaveformSettings n = settings.normalized();
    EXPECT_EQ(n.opacity, 0.25);
    EXPECT_EQ(n.heightRatio, 0.35);
    EXPECT_EQ(n.verticalPosition, 1);
    EXPECT_EQ(n.backdropOpacity, 0);
    EXPECT_EQ(WaveformSettings::standard().normalized(), WaveformSettings::standard());
}

TEST(WaveformModelsTest, BaselineSnapsWithinTwoHundredthsOfATarget) {
    // As doubles, 0.27 − 0.25 comes out slightly above 0.02, so comparing that difference with
    // 0.02 needs a tolerance. 0.271 is 0.021 away and stays put; 1.3 and −0.2 end at the limits 1
    // and 0.
    const std::pair<double, double> cases[] = {
        {0.27, 0.25}, {0.271, 0.271}, {0.48, 0.5}, {0.77, 0.75}, {1.3, 1.0},
        {-0.2, 0.0},  {0.375, 0.375}, {0.5, 0.5},  {0.9, 0.9},   {0.23, 0.25},
    };
    for (const auto& [position, expected] : cases) {
        EXPECT_DOUBLE_EQ(WaveformBaselineSnap::snapped(position), expected) << position;
    }
}

TEST(WaveformModelsTest, BuiltInPaletteHasFiveOrderedStops) {
    const WaveformPalette& palette = WaveformPalette::orsan();
    EXPECT_EQ(palette.version, 1);
    ASSERT_EQ(palette.stops.size(), 5u);
    for (size_t i = 1; i < palette.stops.size(); ++i) {
        EXPECT_LT(palette.stops[i - 1].position, palette.stops[i].position);
    }
    EXPECT_EQ(palette.stops.front(), (WaveformPalette::Stop{0.0f, 0.96f, 0.25f, 0.12f}));
    EXPECT_EQ(palette.stops.back(), (WaveformPalette::Stop{1.0f, 0.10f, 0.68f, 0.94f}));
    // The literal is a float because 0.96 as a double is a different value and would compare
    // unequal.
    EXPECT_EQ(palette.neutralBlue, 0.96f);
}

} // namespace
