/*
 * Checks the rounding of a frame to the nearest minute, ten minutes or hour of timecode, and the
 * JSON form of the three steps. The grid is counted in whole frames per timecode second, so
 * fractional rates use their timecode base. Results are never expected below 0.
 */
#include "Navigator/PictureNavigatorSnap.h"
#include "Platform/JsonDecodeError.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using PictureNavigatorSnaps::snap;

TEST(PictureNavigatorSnapTest, RoundsToTheTimecodeGrid) {
    struct Case {
        PictureNavigatorSnap step;
        FrameRate rate;
        int64_t frame;
        int64_t expected;
    };
    const int64_t tenMinutes25 = 600 * 25;
    const int64_t hour30 = 3600 * 30;
    // At 24 fps a minute is 1440 frames, so 719 goes down and the exact half, 720, goes up. With a
    // base of 0 there is no grid: 12345 comes back unchanged, but -5 still becomes 0.
    const Case cases[] = {
        {PictureNavigatorSnap::oneMinute, FrameRate::fps24(), 719, 0},
        {PictureNavigatorSnap::oneMinute, FrameRate::fps24(), 720, 1440},
        {PictureNavigatorSnap::oneMinute, FrameRate::fps24(), 1440, 1440},
        {PictureNavigatorSnap::tenMinutes, FrameRate::fps25(), tenMinutes25 / 2 - 1, 0},
        {PictureNavigatorSnap::tenMinutes, FrameRate::fps25(), tenMinutes25 / 2, tenMinutes25},
        {PictureNavigatorSnap::tenMinutes, FrameRate::fps25(), -40, 0},
        // 29.97 counts 30 frames per timecode second.
        {PictureNavigatorSnap::oneHour, FrameRate::fps29_97(), hour30 / 2 - 1, 0},
        {PictureNavigatorSnap::oneHour, FrameRate::fps29_97(), hour30 / 2, hour30},
        {PictureNavigatorSnap::oneHour, FrameRate::fps23_976(), 3 * 3600 * 24 + 5, 3 * 3600 * 24},
        {PictureNavigatorSnap::oneHour, FrameRate{30000, 1001, 0}, 12345, 12345},
        {PictureNavigatorSnap::oneHour, FrameRate{30000, 1001, 0}, -5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(snap(c.step, c.frame, c.rate), c.expected) << c.frame;
    }
    // Near the largest frame the next grid line does not exist; the one below is kept.
    const int64_t top = std::numeric_limits<int64_t>::max();
    EXPECT_LE(snap(PictureNavigatorSnap::oneMinute, top, FrameRate::fps25()), top);
    // Adding half a minute, 750 frames, to the largest int64_t would overflow, and a wrapped sum
    // would show up here as a negative result.
    EXPECT_GT(snap(PictureNavigatorSnap::oneMinute, top, FrameRate::fps25()), 0);
}

TEST(PictureNavigatorSnapTest, ReadsOnlyItsThreeRawTexts) {
    EXPECT_EQ(nlohmann::json("oneHour").get<PictureNavigatorSnap>(), PictureNavigatorSnap::oneHour);
    for (PictureNavigatorSnap value : PictureNavigatorSnaps::allCases) {
        EXPECT_EQ(nlohmann::json(value).get<PictureNavigatorSnap>(), value);
    }
    // The match is exact, so a difference in case or a missing letter is an error, not a fallback
    // to some default step.
    for (const char* text : {"onehour", "", "tenMinute"}) {
        EXPECT_THROW(nlohmann::json(text).get<PictureNavigatorSnap>(), JsonDecodeError) << text;
    }
    // A wrong JSON type has to fail with the same exception as an unknown text, so callers need to
    // catch only one.
    EXPECT_THROW(nlohmann::json(1).get<PictureNavigatorSnap>(), JsonDecodeError);
}

} // namespace
