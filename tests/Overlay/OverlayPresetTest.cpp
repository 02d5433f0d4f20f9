/*
 * Feeds JSON texts through OverlayPreset and checks both directions of travel. A text is read into
 * a preset, whose sections are then merged over the current settings to give a payload, and a
 * payload can be made into a preset and written as a text again. The helpers chain these steps:
 * readPreset parses, currentSettings supplies the base for the merge, and apply runs both and
 * gathers the errors that payload hands to its callback. Sections fail one by one, so a test has
 * to look at the payload and at the reports together.
 */
#include "Overlay/OverlayPreset.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A failed read is recorded with the offending text but does not stop the test: the caller goes on
// with a default preset, so later expectations may fail as a consequence.
OverlayPreset readPreset(const char* text) {
    auto preset = OverlayPreset::read(QByteArray(text));
    EXPECT_TRUE(preset.has_value()) << text;
    return preset.value_or(OverlayPreset{});
}

// The base for the merges. Opacity 0.5, the text "Draft", the system font and the logo source are
// what later tests look for when they check that a value was kept or replaced. The waveform and
// picture sections stay unset.
OverlayPresetPayload currentSettings() {
    OverlayPresetPayload current;
    current.timecode = TimecodeOverlaySettings::standard();
    current.timecode->opacity = 0.5;
    current.timecode->custom.fontSource = OverlayFontSource::system("Menlo-Bold");
    current.imageWatermark = ImageWatermarkSettings::standard();
    current.imageWatermark->isEnabled = true;
    current.imageWatermark->source = WatermarkImageSource{"logo.png", "/tmp/logo.png", {}, {}};
    current.textWatermark = TextWatermarkSettings::standard();
    current.textWatermark->text = "Draft";
    current.textWatermark->fontSource = OverlayFontSource::system("Menlo-Bold");
    return current;
}

// The result of one merge: the payload, and each reported section with its error in the order the
// callback received them.
struct Applied {
    OverlayPresetPayload payload;
    std::vector<std::pair<OverlayPresetSection, QString>> reports;
};

// The lambda writes into the local result by reference while payload runs, so the reports are
// complete once the assignment is done.
Applied apply(const char* text, const OverlayPresetPayload& current = currentSettings()) {
    Applied applied;
    applied.payload = readPreset(text).payload(
        current, [&applied](OverlayPresetSection section, const QString& error) {
            applied.reports.emplace_back(section, error);
        });
    return applied;
}

// Fractions are cut towards zero, so 1.9 gives 1 and -1.5 gives -1, not -2. A number too large for
// int64_t, such as 1e300, gives the same error as a missing key, and so do strings, booleans and
// null. Version 7 is read like version 1.
TEST(OverlayPresetTest, ReadsTheVersionOnlyFromANumber) {
    const struct {
        const char* text;
        std::optional<int64_t> version;
    } cases[] = {
        {R"({"schemaVersion":1})", 1},
        {R"({"schemaVersion":7})", 7},
        {R"({"schemaVersion":1.9})", 1},
        {R"({"schemaVersion":-1.5})", -1},
        {R"({"schemaVersion":1e300})", std::nullopt},
        {R"({"schemaVersion":"1"})", std::nullopt},
        {R"({"schemaVersion":true})", std::nullopt},
        {R"({"schemaVersion":null})", std::nullopt},
        {R"({"timecode":{}})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto preset = OverlayPreset::read(QByteArray(c.text));
        if (c.version) {
            ASSERT_TRUE(preset.has_value()) << c.text;
            EXPECT_EQ(preset->schemaVersion, *c.version) << c.text;
        } else {
            ASSERT_FALSE(preset.has_value()) << c.text;
            EXPECT_EQ(preset.error().description(), "The preset has no schemaVersion.") << c.text;
        }
    }
}

// Valid JSON of the wrong shape gives the preset's own error with a fixed text. Text that does not
// parse gives an error without a presetError, and its description is only required not to be
// empty.
TEST(OverlayPresetTest, RefusesAnythingButOneObject) {
    const auto array = OverlayPreset::read("[1]");
    ASSERT_FALSE(array.has_value());
    EXPECT_EQ(array.error().description(), "The preset could not be read: not a JSON object.");
    const auto broken = OverlayPreset::read("{\"schemaVersion\":");
    ASSERT_FALSE(broken.has_value());
    EXPECT_FALSE(broken.error().presetError.has_value());
    EXPECT_FALSE(broken.error().description().isEmpty());
}

// The current settings are full here, yet the payload comes out empty: a section absent from the
// preset is left unset in the result and is not copied from the current value.
TEST(OverlayPresetTest, AVersionOnlyPresetSetsNothing) {
    const Applied applied = apply(R"({"schemaVersion":1})");
    EXPECT_EQ(applied.payload, OverlayPresetPayload{});
    EXPECT_TRUE(applied.reports.empty());
}

TEST(OverlayPresetTest, UnknownMembersSurviveAndTheFieldVersionIsWritten) {
    OverlayPreset preset = readPreset(R"({"schemaVersion":7,"future":{"a":"x/y"}})");
    EXPECT_TRUE(preset.sections.contains("future"));
    // The version has a field of its own. An entry of the same name among the sections must not
    // reach the text, so the 7 from the field is written and "ignored" is dropped.
    preset.sections["schemaVersion"] = JSONValue::string("ignored");
    const auto text = preset.fileText();
    ASSERT_TRUE(text.has_value());
    // Pins the exact layout: two spaces of indentation, "future" before "schemaVersion", slashes
    // escaped, and no newline at the end.
    EXPECT_EQ(*text, "{\n  \"future\": {\n    \"a\": \"x\\/y\"\n  },\n  \"schemaVersion\": 7\n}");
    // Reading puts the version into the field and not among the sections, so the entry added above
    // has to go before the two presets can be equal.
    preset.sections.erase("schemaVersion");
    EXPECT_EQ(readPreset(text->constData()), preset);
    EXPECT_EQ(apply(text->constData()).payload, OverlayPresetPayload{});
}

TEST(OverlayPresetTest, APartialSectionChangesOnlyItsKeys) {
    const OverlayPresetPayload current = currentSettings();
    const Applied applied = apply(R"({"schemaVersion":1,"timecode":{"fontSize":48}})", current);
    // The expected value is the full current timecode with one field changed, so a merge that
    // reset another field to its default would fail the comparison.
    TimecodeOverlaySettings expected = *current.timecode;
    expected.fontSize = 48;
    EXPECT_EQ(applied.payload.timecode, expected);
    EXPECT_FALSE(applied.payload.imageWatermark.has_value());
    EXPECT_TRUE(applied.reports.empty());

    // Without a current value the section stands alone and the strict timecode reading refuses it.
    OverlayPresetPayload none;
    const Applied alone = apply(R"({"schemaVersion":1,"timecode":{"fontSize":48}})", none);
    EXPECT_FALSE(alone.payload.timecode.has_value());
    ASSERT_EQ(alone.reports.size(), 1u);
    EXPECT_EQ(alone.reports[0].first, OverlayPresetSection::timecode);
}

// The timecode is a string where an object is needed, so it stays unset and gives the one report,
// while the sections after it are still applied.
TEST(OverlayPresetTest, ABrokenSectionIsReportedAndTheOthersApply) {
    const Applied applied = apply(R"({"schemaVersion":1,"timecode":"big",
        "imageWatermark":{"opacity":0.3},"textWatermark":{"text":"Final"},
        "waveform":{"opacity":0.9},"picture":[1]})");
    EXPECT_FALSE(applied.payload.timecode.has_value());
    ASSERT_EQ(applied.reports.size(), 1u);
    EXPECT_EQ(applied.reports[0].first, OverlayPresetSection::timecode);
    EXPECT_EQ(OverlayPresetSections::name(applied.reports[0].first), "timecode");
    ASSERT_TRUE(applied.payload.imageWatermark.has_value());
    EXPECT_EQ(applied.payload.imageWatermark->opacity, 0.3);
    ASSERT_TRUE(applied.payload.textWatermark.has_value());
    EXPECT_EQ(applied.payload.textWatermark->text, "Final");
    // Waveform and picture come through as plain JSON values. The picture is an array here and is
    // passed on without a report.
    EXPECT_EQ(applied.payload.waveform, JSONValue::object({{"opacity", JSONValue::floating(0.9)}}));
    EXPECT_EQ(applied.payload.picture, JSONValue::array({JSONValue::integer(1)}));
}

// A null source clears the current one and a missing key keeps it. An object replaces it entirely:
// with only a displayName the old path "/tmp/logo.png" is gone, and with only a path the result is
// no source at all, again without a report.
TEST(OverlayPresetTest, AnImageSourceIsReplacedWholeOrKept) {
    const OverlayPresetPayload current = currentSettings();
    const struct {
        const char* text;
        std::optional<WatermarkImageSource> source;
    } cases[] = {
        {R"({"schemaVersion":1,"imageWatermark":{"source":null}})", std::nullopt},
        {R"({"schemaVersion":1,"imageWatermark":{"opacity":0.2}})", current.imageWatermark->source},
        {R"({"schemaVersion":1,"imageWatermark":{"source":{"path":"/x.png"}}})", std::nullopt},
        {R"({"schemaVersion":1,"imageWatermark":{"source":{"displayName":"b.png"}}})",
         WatermarkImageSource{"b.png", {}, {}, {}}},
    };
    for (const auto& c : cases) {
        const Applied applied = apply(c.text, current);
        ASSERT_TRUE(applied.payload.imageWatermark.has_value()) << c.text;
        EXPECT_EQ(applied.payload.imageWatermark->source, c.source) << c.text;
        EXPECT_TRUE(applied.reports.empty()) << c.text;
    }
}

// Both current fonts are system fonts and both presets name a file. Merging key by key inside
// fontSource would mix the two kinds, so the merge stops at that level, while its neighbours
// "Draft" and opacity 0.5 are kept.
TEST(OverlayPresetTest, AFontSourceReplacesTheCurrentOneWhole) {
    const Applied applied = apply(R"({"schemaVersion":1,
        "textWatermark":{"fontSource":{"file":{"bookmark":"AAEC"}}},
        "timecode":{"custom":{"fontSource":{"file":{"bookmark":"AAEC"}}}}})");
    EXPECT_TRUE(applied.reports.empty());
    // Base64 "AAEC" stands for the bytes 0, 1, 2. The explicit length is needed because the
    // leading zero byte would otherwise end the string at once.
    const OverlayFontSource file = OverlayFontSource::file(QByteArray("\x00\x01\x02", 3));
    ASSERT_TRUE(applied.payload.textWatermark.has_value());
    EXPECT_EQ(applied.payload.textWatermark->fontSource, file);
    EXPECT_EQ(applied.payload.textWatermark->text, "Draft");
    ASSERT_TRUE(applied.payload.timecode.has_value());
    EXPECT_EQ(applied.payload.timecode->custom.fontSource, file);
    EXPECT_EQ(applied.payload.timecode->opacity, 0.5);
}

TEST(OverlayPresetTest, IsMadeFromAPayloadAndReadsBackTheSame) {
    OverlayPresetPayload payload = currentSettings();
    payload.imageWatermark->source->embeddedData = QByteArray("\x89PNG", 4);
    payload.waveform = JSONValue::object({{"opacity", JSONValue::floating(0.7)}});
    const auto preset = OverlayPreset::make(payload);
    ASSERT_TRUE(preset.has_value());
    EXPECT_EQ(preset->schemaVersion, 1);
    // Three sections come from currentSettings and the fourth is the waveform; the unset picture
    // adds none.
    EXPECT_EQ(preset->sections.size(), 4u);
    const auto text = preset->fileText();
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains("\"\\/tmp\\/logo.png\""));
    EXPECT_EQ(readPreset(text->constData()), *preset);
    // Merging over an empty payload works here because make writes whole sections. A partial
    // timecode would be refused in the same place.
    EXPECT_EQ(preset->payload(OverlayPresetPayload{}), payload);
}

TEST(OverlayPresetTest, ErrorsHaveTheirTexts) {
    const struct {
        OverlayPresetError error;
        const char* text;
    } cases[] = {
        {OverlayPresetError::malformed("a.orsanoverlay"),
         "The preset could not be read: a.orsanoverlay."},
        {OverlayPresetError::builtInIsReadOnly("Default"),
         "\u201CDefault\u201D is a built-in preset and cannot be changed."},
        {OverlayPresetError::alreadyExists("Look"),
         "A preset called \u201CLook\u201D already exists."},
        {OverlayPresetError::missingSchemaVersion(), "The preset has no schemaVersion."},
        {OverlayPresetError::nameEmpty(), "The preset name is empty."},
    };
    // The expected texts contain curly quotes outside ASCII, so they are converted from UTF-8
    // explicitly.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.errorDescription(), QString::fromUtf8(c.text));
    }
}

} // namespace
