/*
 * Checks how audio settings are read from and written to JSON, and how playback contexts map to
 * texts. Reading goes through decoded(), which parses and converts in one step, so a conversion
 * error reaches the test unchanged. Volumes are clamped to 0 to 1 on reading.
 */
#include "Playback/VideoAudioSettings.h"
#include "Platform/JsonDecodeError.h"
#include "Playback/VideoAudioPlaybackContext.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

VideoAudioSettings decoded(const char* text) {
    return nlohmann::json::parse(text).get<VideoAudioSettings>();
}

TEST(VideoAudioSettingsTest, ReadsScrubAsOptionalAndClampsTheVolume) {
    struct Case {
        const char* text;
        VideoAudioSettings expected;
    };
    // An absent or null playsDuringScrub reads as false; volume 1.7 becomes 1.0 and -0.2 becomes
    // 0.0.
    const Case cases[] = {
        {R"({"isEnabled":true,"isMuted":false,"volume":0.5})", {true, false, 0.5, false}},
        {R"({"isEnabled":true,"isMuted":false,"volume":0.5,"playsDuringScrub":null})",
         {true, false, 0.5, false}},
        {R"({"isEnabled":false,"isMuted":true,"volume":1.7,"playsDuringScrub":true})",
         {false, true, 1.0, true}},
        {R"({"isEnabled":false,"isMuted":false,"volume":-0.2})", {false, false, 0.0, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.text), c.expected) << c.text;
    }
    // The value written back is the clamped one.
    EXPECT_EQ(nlohmann::json(decoded(R"({"isEnabled":true,"isMuted":false,"volume":1.7})"))
                  .at("volume")
                  .dump(),
              "1");
    // Each text breaks one rule: volume missing, isMuted missing, a string for a boolean, a number
    // for playsDuringScrub, which may be null but not of another type.
    for (const char* text :
         {R"({"isEnabled":true,"isMuted":false})", R"({"isEnabled":true,"volume":1})",
          R"({"isEnabled":"true","isMuted":false,"volume":1})",
          R"({"isEnabled":true,"isMuted":false,"volume":1,"playsDuringScrub":1})"}) {
        EXPECT_THROW(decoded(text), JsonDecodeError) << text;
    }
}

TEST(VideoAudioSettingsTest, RoundTripsAndComparesEveryField) {
    // playsDuringScrub is true because a missing one reads as false, so losing it in writing would
    // break the round trip.
    const VideoAudioSettings settings{true, true, 0.35, true};
    const nlohmann::json json = settings;
    EXPECT_EQ(json.size(), 4u);
    EXPECT_EQ(json.get<VideoAudioSettings>(), settings);
    VideoAudioSettings other = settings;
    other.playsDuringScrub = false;
    EXPECT_NE(other, settings);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ((VideoAudioSettings{false, false, 3.0, false}.normalized().volume), 1.0);
}

TEST(VideoAudioSettingsTest, PlaybackContextsMatchTheirTextExactly) {
    for (VideoAudioPlaybackContext context : VideoAudioPlaybackContexts::allCases) {
        EXPECT_EQ(VideoAudioPlaybackContexts::texts.fromText(
                      VideoAudioPlaybackContexts::texts.text(context)),
                  context);
    }
    // Matching is case-sensitive, and unknown text gives nullopt, not a default context.
    EXPECT_EQ(VideoAudioPlaybackContexts::texts.fromText("Playing"), std::nullopt);
    EXPECT_EQ(VideoAudioPlaybackContexts::texts.fromText(""), std::nullopt);
}

} // namespace
