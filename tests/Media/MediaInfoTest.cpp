/*
 * Checks MediaInfo as a plain value: how it words durations and timing verdicts, and how it
 * survives JSON. One filled record feeds both JSON tests: the first sends it out and back and
 * expects an equal record, the second damages one field at a time and expects JsonDecodeError. The
 * tests share no state, so their order does not matter.
 */
#include "Media/MediaInfo.h"

#include "Platform/JsonDecodeError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// The duration is 240 frames of 1001/24000 s, or 10.01 s. Width and height differ, so swapping
// them would break equality, and the path carries a space and non-ASCII letters.
MediaInfo sample() {
    MediaInfo info;
    info.url = QStringLiteral("/media/Фильм 1.mov");
    info.frameRate = FrameRate::fps23_976();
    info.duration = MediaTime(240240, 24000);
    info.width = 1080;
    info.height = 1920;
    info.trackTimeScale = 24000;
    info.nominalFrameRate = 23.976F;
    info.minimumFrameDuration = MediaTime(1001, 24000);
    info.codec = QStringLiteral("apcn");
    info.timingReliability = MediaInfo::TimingReliability::metadataOnly;
    info.warning = MediaInfo::warningText(info.timingReliability);
    return info;
}

} // namespace

TEST(MediaInfoTest, DurationDescription) {
    struct Case {
        MediaTime duration;
        const char* text;
    };
    // Fractions are cut, not rounded: 37259/10 is 3725.9 s, shown as 1 h 2 min 5 s. Hours run past
    // 99 without wrapping, and only positive infinity reads as unknown.
    const Case cases[] = {
        {MediaTime(37259, 10), "01:02:05"},
        {MediaTime(360000, 1), "100:00:00"},
        {MediaTime(599, 600), "00:00:00"},
        {MediaTime(-5, 1), "00:00:00"},
        {MediaTime::positiveInfinity(), "Unknown"},
        {MediaTime::negativeInfinity(), "00:00:00"},
        {MediaTime::indefinite(), "00:00:00"},
        {MediaTime::invalid(), "00:00:00"},
        {MediaTime(5, 0), "00:00:00"},
    };
    MediaInfo info;
    for (const auto& c : cases) {
        info.duration = c.duration;
        EXPECT_EQ(info.durationDescription(), QString::fromLatin1(c.text)) << c.text;
    }
}

TEST(MediaInfoTest, TimingVerdictTextsAndWarnings) {
    using R = MediaInfo::TimingReliability;
    for (const auto r : {R::constantVerified, R::metadataOnly, R::variableFrameRate}) {
        EXPECT_EQ(MediaInfo::timingReliabilityFromText(MediaInfo::text(r)), r);
    }
    EXPECT_EQ(MediaInfo::text(R::variableFrameRate), QStringLiteral("variableFrameRate"));
    // A mere prefix of "constantVerified" must not match.
    EXPECT_FALSE(MediaInfo::timingReliabilityFromText(QStringLiteral("constant")));
    EXPECT_FALSE(MediaInfo::warningText(R::constantVerified));
    EXPECT_EQ(MediaInfo::warningText(R::metadataOnly),
              QStringLiteral("Frame rate comes from track metadata; sample timing could not be "
                             "fully verified."));
    EXPECT_EQ(MediaInfo::warningText(R::variableFrameRate),
              QStringLiteral("Variable frame rate detected. Frame-accurate positioning cannot be "
                             "guaranteed."));
}

TEST(MediaInfoTest, JsonRoundTrip) {
    auto info = sample();
    EXPECT_EQ(nlohmann::json::parse(nlohmann::json(info).dump()).get<MediaInfo>(), info);
    // An invalid minimum duration keeps its key with a null value, while an empty codec or warning
    // drops its key; decoding has to accept both forms.
    info.minimumFrameDuration = MediaTime::invalid();
    info.codec.reset();
    info.timingReliability = MediaInfo::TimingReliability::constantVerified;
    info.warning.reset();
    const nlohmann::json json = info;
    EXPECT_TRUE(json.at("minimumFrameDuration").is_null());
    EXPECT_FALSE(json.contains("codec"));
    EXPECT_FALSE(json.contains("warning"));
    EXPECT_EQ(json.get<MediaInfo>(), info);
    // Times compare as instants.
    auto scaled = info;
    // 10010/1000 and 240240/24000 are both 10.01 s.
    scaled.duration = MediaTime(10010, 1000);
    EXPECT_EQ(scaled, info);
}

TEST(MediaInfoTest, DocumentsThatDoNotDescribeAnInspectedMovieFail) {
    const nlohmann::json good = sample();
    // A null duration is refused here, unlike a null minimum frame duration. 5000000000 exceeds
    // 2147483647, the largest signed 32-bit value.
    const std::vector<std::pair<const char*, nlohmann::json>> damaged = {
        {"duration", nullptr},
        {"duration", {{"value", 0}, {"timescale", 600}}},
        {"duration", "indefinite"},
        {"duration", {{"value", 10}, {"timescale", 5000000000LL}}},
        {"timingReliability", "sometimes"},
        {"width", 1.5},
        {"trackTimeScale", 5000000000LL},
        {"frameRate", {{"numerator", 25}}},
        {"url", 5},
    };
    for (const auto& [key, value] : damaged) {
        // A fresh copy keeps each failure down to a single damaged field.
        auto json = good;
        json[key] = value;
        EXPECT_THROW(json.get<MediaInfo>(), JsonDecodeError) << key << " " << value.dump();
    }
    auto missing = good;
    missing.erase("height");
    EXPECT_THROW(missing.get<MediaInfo>(), JsonDecodeError);
}
