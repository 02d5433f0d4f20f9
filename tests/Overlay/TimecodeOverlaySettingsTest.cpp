/*
 * Checks how the overlay settings are clamped, stored and read back: as one JSON object, as one
 * blob per style, and as separate keys in a defaults file. JSON reading is strict and throws,
 * while the blob and defaults paths are forgiving: a damaged style block returns to its standard
 * values and leaves the others alone. JSON reading keeps out-of-range numbers as they are, whereas
 * make and fromUserDefaults return clamped ones. Most cases start from a default-constructed
 * value, change a few fields and compare whole settings, so an unwanted change in another compared
 * field also fails. The defaults cases use temporary directories, so they do not share files.
 */
#include "Overlay/TimecodeOverlaySettings.h"
#include "Platform/JsonDecodeError.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using Settings = TimecodeOverlaySettings;

// Takes a plain function pointer, so only lambdas without captures can be passed. The result is a
// complete settings value, which lets a caller compare everything and still name just the field it
// expects to differ.
Settings standardWith(void (*change)(Settings&)) {
    Settings settings;
    change(settings);
    return settings;
}

// The standard settings must come through clamping unchanged; otherwise a fresh value would differ
// from the same value after a trip through the defaults.
TEST(TimecodeOverlaySettingsTest, NormalizedClampsEveryNumberAndNothingElse) {
    EXPECT_EQ(Settings::standard().normalized(), Settings::standard());

    // Each number here lies outside its range on one side, and the checks below give the bound it
    // lands on: fontSize 10 rises to 18, led.glow 3 drops to 2, nixie.filamentThickness 0.2 rises
    // to 0.5.
    Settings wild;
    wild.fontSize = 10;
    wild.opacity = 0;
    wild.mono.outlineWidth = 6;
    // Colour components are deliberately outside 0 to 1. Clamping must leave them as they are, so
    // the check below expects 1.5 and -0.2 back unchanged.
    wild.mono.textColor = {1.5, -0.2, 2, 1};
    wild.led.glow = 3;
    wild.led.ghostOpacity = 0.5;
    wild.burnIn.intensity = 0;
    wild.burnIn.warmth = -1;
    wild.nixie.glow = -1;
    wild.nixie.filamentThickness = 0.2;
    wild.custom.strokeWidth = 9;
    wild.custom.glow = 2.5;
    const Settings n = wild.normalized();
    EXPECT_EQ(n.fontSize, 18);
    EXPECT_EQ(n.opacity, 0.25);
    EXPECT_EQ(n.mono.outlineWidth, 5);
    EXPECT_EQ(n.mono.textColor, (RGBAColor{1.5, -0.2, 2, 1}));
    EXPECT_EQ(n.led.glow, 2);
    EXPECT_EQ(n.led.ghostOpacity, 0.3);
    EXPECT_EQ(n.burnIn.intensity, 0.3);
    EXPECT_EQ(n.burnIn.warmth, 0);
    EXPECT_EQ(n.nixie.glow, 0);
    EXPECT_EQ(n.nixie.filamentThickness, 0.5);
    EXPECT_EQ(n.custom.strokeWidth, 5);
    EXPECT_EQ(n.custom.glow, 2);

    // Font size and opacity were tested at their lower bounds above, so this covers the upper
    // ones: 100 becomes 84 and 1.2 becomes 1.
    Settings large;
    large.fontSize = 100;
    large.opacity = 1.2;
    EXPECT_EQ(large.normalized().fontSize, 84);
    EXPECT_EQ(large.normalized().opacity, 1);
}

// The tuned value mixes a fractional number, several enums, a flag and a font source that carries
// bytes, so each kind of member has to survive the trip through JSON.
TEST(TimecodeOverlaySettingsTest, JsonRoundTripsAndWritesTheElevenMembers) {
    Settings tuned;
    tuned.isEnabled = false;
    tuned.style = TimecodeOverlayStyle::nixie;
    tuned.fontSize = 48.5;
    tuned.position = OverlayPosition::topCenter;
    tuned.burnIn.weight = BurnInWeight::ultraLight;
    tuned.custom.fontSource = OverlayFontSource::file(QByteArray("bookmark"));
    tuned.custom.weight = OverlayFontWeight::black;
    tuned.nixie.showsMesh = false;
    for (const Settings& settings : {Settings::standard(), tuned}) {
        const nlohmann::json json = settings;
        EXPECT_EQ(json.get<Settings>(), settings) << json.dump();
    }
    const nlohmann::json json = Settings::standard();
    // Eleven is five plain members (isEnabled, style, fontSize, opacity, position) plus one object
    // for each of the six styles. A new top-level member has to raise this number.
    EXPECT_EQ(json.size(), 11u);
    // An unset font source is left out rather than written as null, although the reader accepts
    // both forms.
    EXPECT_FALSE(json.at("custom").contains("fontSource"));
    // The field can hold fractions such as 48.5, and the JSON library would print a floating-point
    // 36 as 36.0. The text 36 therefore requires whole values to be stored as integers.
    EXPECT_EQ(json.at("fontSize").dump(), "36");
    EXPECT_EQ(json.at("style"), "classic");
    EXPECT_EQ(json.at("position"), "BR");
    EXPECT_EQ(json.at("burnIn").at("weight"), "light");
}

// Unknown members are ignored at the top level and inside a style block, so settings with
// additional members still load. Known members get no such leniency.
TEST(TimecodeOverlaySettingsTest, ReadingIsStrictButIgnoresUnknownMembers) {
    const nlohmann::json good = Settings::standard();
    nlohmann::json extra = good;
    extra["future"] = 1;
    extra["led"]["sparkle"] = true;
    EXPECT_EQ(extra.get<Settings>(), Settings::standard());
    // A null font source has to read the same as a missing one, which is the form the writer
    // produces.
    nlohmann::json nullFont = good;
    nullFont["custom"]["fontSource"] = nullptr;
    EXPECT_EQ(nullFont.get<Settings>(), Settings::standard());

    // Works on a fresh copy each time, so every entry in the list below has exactly one defect and
    // a missing exception points to that defect.
    const auto broken = [&](auto change) {
        nlohmann::json copy = good;
        change(copy);
        return copy;
    };
    // The defects cover a missing number, a missing block, a missing member inside a block or
    // colour, a wrong JSON type and an unknown enum text. No type is converted: the text 36 is not
    // a number and 1 is not a boolean. Enum texts are case-sensitive, so Bold is refused.
    const nlohmann::json failures[] = {
        broken([](auto& j) { j.erase("opacity"); }),
        broken([](auto& j) { j.erase("nixie"); }),
        broken([](auto& j) { j["mono"].erase("outlineColor"); }),
        broken([](auto& j) { j["style"] = "neon"; }),
        broken([](auto& j) { j["fontSize"] = "36"; }),
        broken([](auto& j) { j["isEnabled"] = 1; }),
        broken([](auto& j) { j["burnIn"]["weight"] = "heavy"; }),
        broken([](auto& j) { j["custom"]["weight"] = "Bold"; }),
        broken([](auto& j) { j["led"]["indicatorColor"].erase("alpha"); }),
    };
    for (const nlohmann::json& json : failures) {
        EXPECT_THROW(json.get<Settings>(), JsonDecodeError) << json.dump();
    }
    // Reading keeps out-of-range numbers for the owner to normalise.
    nlohmann::json big = good;
    // The largest size after clamping is 84, so getting 200 back shows that reading did not clamp.
    big["fontSize"] = 200;
    EXPECT_EQ(big.get<Settings>().fontSize, 200);
}

// Blobs are keyed by style, so a missing or damaged one can be replaced by that style's standard
// block without touching the rest.
TEST(TimecodeOverlaySettingsTest, RebuildsFromBlobsStyleByStyle) {
    Settings tuned;
    tuned.led.indicatorColor = {1, 0, 0, 1};
    tuned.led.isSlanted = false;
    tuned.nixie.glow = 1.7;
    const auto blobs = tuned.styleParameterBlobs();
    ASSERT_EQ(blobs.size(), 6u);

    // With no blobs at all, every style block takes its standard values. The other arguments equal
    // the standard ones except for the style, so the style is the single expected difference.
    const Settings empty =
        Settings::make(true, TimecodeOverlayStyle::led, 36, 0.9, OverlayPosition::bottomRight, {});
    EXPECT_EQ(empty, standardWith([](Settings& s) { s.style = TimecodeOverlayStyle::led; }));

    // One intact blob, one cut off in the middle of its JSON, and four styles missing. The led
    // block must survive while nixie falls back, and make clamps the plain numbers as well: 200
    // becomes 84 and 0.1 becomes 0.25.
    const Settings mixed =
        Settings::make(false, TimecodeOverlayStyle::mono, 200, 0.1, OverlayPosition::center,
                       {{TimecodeOverlayStyle::led, blobs.at(TimecodeOverlayStyle::led)},
                        {TimecodeOverlayStyle::nixie, QByteArray("{\"glow\":")}});
    EXPECT_EQ(mixed.led, tuned.led);
    EXPECT_EQ(mixed.nixie, NixieStyleSettings::standard());
    EXPECT_EQ(mixed.fontSize, 84);
    EXPECT_EQ(mixed.opacity, 0.25);
    EXPECT_FALSE(mixed.isEnabled);
    EXPECT_EQ(mixed.position, OverlayPosition::center);

    // A full set of intact blobs has to rebuild the value exactly, including the plain members
    // passed beside them.
    const Settings all = Settings::make(tuned.isEnabled, tuned.style, tuned.fontSize, tuned.opacity,
                                        tuned.position, blobs);
    EXPECT_EQ(all, tuned);

    // JSON has no way to write infinity, so the burnIn block yields no blob. It is left out of the
    // map instead of being stored in a form that cannot be read, which leaves five of the six.
    Settings unwritable;
    unwritable.burnIn.warmth = std::numeric_limits<double>::infinity();
    const auto partial = unwritable.styleParameterBlobs();
    EXPECT_EQ(partial.size(), 5u);
    EXPECT_EQ(partial.count(TimecodeOverlayStyle::burnIn), 0u);
}

// One field is set in each of the six style blocks, so an unrelated block that was wrongly reset
// would show up in the comparison.
TEST(TimecodeOverlaySettingsTest, BrokenBlobInUserDefaultsCostsOnlyThatStyle) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("defaults.plist");
    Settings tuned;
    tuned.style = TimecodeOverlayStyle::custom;
    tuned.fontSize = 60;
    tuned.position = OverlayPosition::topLeft;
    tuned.classic.isInverted = true;
    tuned.mono.hasOutline = false;
    tuned.led.glow = 0.5;
    tuned.burnIn.warmth = 0.25;
    tuned.nixie.showsTubes = false;
    tuned.custom.fontSource = OverlayFontSource::system("Menlo-Regular");
    {
        UserDefaults defaults(path);
        ASSERT_TRUE(tuned.writeToUserDefaults(defaults));
    }
    {
        // A second object on the same path does the reading, so the values cannot simply come from
        // the object that wrote them.
        UserDefaults defaults(path);
        EXPECT_EQ(Settings::fromUserDefaults(defaults), tuned);
    }
    // One broken blob per style family: each falls back alone. Bytes after a NUL break the
    // blob as much as a typo does.
    for (TimecodeOverlayStyle style : TimecodeOverlayStyles::allCases) {
        UserDefaults defaults(path);
        const QString key = "TCOverlayStyleParams." + TimecodeOverlayStyles::texts.text(style);
        // The intact bytes are kept so that they can be put back at the end of the pass.
        const std::optional<QByteArray> good = defaults.dataValue(key);
        ASSERT_TRUE(good.has_value());
        Settings expected = tuned;
        // Only the block of the broken style goes back to its defaults in the expected value. A
        // new style needs its own case here, or the expectation would stay equal to the tuned
        // settings.
        switch (style) {
        case TimecodeOverlayStyle::classic:
            expected.classic = {};
            break;
        case TimecodeOverlayStyle::mono:
            expected.mono = {};
            break;
        case TimecodeOverlayStyle::led:
            expected.led = {};
            break;
        case TimecodeOverlayStyle::burnIn:
            expected.burnIn = {};
            break;
        case TimecodeOverlayStyle::nixie:
            expected.nixie = {};
            break;
        case TimecodeOverlayStyle::custom:
            expected.custom = {};
            break;
        }
        // The first blob stops in the middle of a word. The second is the complete valid blob
        // followed by a NUL and an x; QByteArray keeps its own length, so a reader that stopped at
        // the NUL would wrongly accept it.
        for (const QByteArray& broken :
             {QByteArray("{\"isInverted\": tru"), *good + QByteArray(1, '\0') + "x"}) {
            ASSERT_TRUE(defaults.set(key, broken).has_value());
            EXPECT_EQ(Settings::fromUserDefaults(defaults), expected)
                << TimecodeOverlayStyles::texts.text(style).toStdString() << " "
                << broken.toStdString();
        }
        // Without this step the next pass would start with two damaged styles, while its expected
        // value allows for one.
        ASSERT_TRUE(defaults.set(key, *good).has_value());
    }
}

TEST(TimecodeOverlaySettingsTest, UnknownTextsTakeStandardValuesAndOtherTypesTheirPlainReading) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        UserDefaults defaults(dir.filePath("unknown.plist"));
        ASSERT_TRUE(defaults.set("TCOverlayStyle", "neon").has_value());
        ASSERT_TRUE(defaults.set("TCOverlayPosition", "br").has_value());
        // The stored 12 is below the range and comes back as 18, so clamping applies here too,
        // next to texts that name no style or position.
        ASSERT_TRUE(defaults.set("TCOverlayFontSize", 12).has_value());
        EXPECT_EQ(Settings::fromUserDefaults(defaults),
                  standardWith([](Settings& s) { s.fontSize = 18; }));
    }
    // Written by hand as text or integers: present keys are read, never replaced by the
    // standard value.
    struct Case {
        // These three are variants because the same key may hold a text, an integer, a
        // floating-point number or a boolean, and each row stores a different mix.
        UserDefaults::Value enabled;
        UserDefaults::Value fontSize;
        UserDefaults::Value opacity;
        bool expectedEnabled;
        double expectedFontSize;
        double expectedOpacity;
    };
    // The text large is not a number, yet it ends at the lower bound of 18 and not at the standard
    // 36, because the key is present. NaN is the exception and gives 36. Clamping explains the
    // rest: opacity 1.5 becomes 1 and 0.0 becomes 0.25.
    const Case cases[] = {
        {QString("NO"), QString("40"), QString("0.5"), false, 40, 0.5},
        {int64_t{0}, int64_t{60}, int64_t{1}, false, 60, 1},
        {QString("YES"), QString("large"), QString("1.5"), true, 18, 1},
        {false, std::numeric_limits<double>::quiet_NaN(), 0.0, false, 36, 0.25},
    };
    // The counter is raised while the file name is built, so a failure that prints 1 belongs to
    // the first row and typed-0.plist. A separate file per row keeps values from one row out of
    // the next.
    int row = 0;
    for (const Case& c : cases) {
        UserDefaults defaults(dir.filePath(QString("typed-%1.plist").arg(row++)));
        ASSERT_TRUE(defaults.set("TCOverlayEnabled", c.enabled).has_value());
        ASSERT_TRUE(defaults.set("TCOverlayFontSize", c.fontSize).has_value());
        ASSERT_TRUE(defaults.set("TCOverlayOpacity", c.opacity).has_value());
        const Settings read = Settings::fromUserDefaults(defaults);
        EXPECT_EQ(read.isEnabled, c.expectedEnabled) << row;
        EXPECT_EQ(read.fontSize, c.expectedFontSize) << row;
        EXPECT_EQ(read.opacity, c.expectedOpacity) << row;
    }
}

// The hash of one style may depend on that style's block alone. Changing led must leave the mono
// hash as it was, and a change to a number, a font source or a flag must alter the hash of the
// block that holds it.
TEST(TimecodeOverlaySettingsTest, StyleHashFollowsOnlyItsOwnBlock) {
    Settings a;
    Settings b = a;
    b.led.glow = 1.5;
    EXPECT_EQ(a.styleParametersHash(TimecodeOverlayStyle::mono),
              b.styleParametersHash(TimecodeOverlayStyle::mono));
    EXPECT_NE(a.styleParametersHash(TimecodeOverlayStyle::led),
              b.styleParametersHash(TimecodeOverlayStyle::led));
    Settings c = a;
    c.custom.fontSource = OverlayFontSource::system("Menlo");
    EXPECT_NE(a.styleParametersHash(TimecodeOverlayStyle::custom),
              c.styleParametersHash(TimecodeOverlayStyle::custom));
    Settings d = a;
    d.classic.showsPlate = false;
    EXPECT_NE(a.styleParametersHash(TimecodeOverlayStyle::classic),
              d.styleParametersHash(TimecodeOverlayStyle::classic));
}

} // namespace
