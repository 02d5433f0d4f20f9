#include "Platform/Movie/PlaybackAnchor.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaybackAnchor, MapsHostTimesToItemTimesAndBack) {
    const PlaybackAnchor anchor{MediaTime(3, 25), 5'000'000'000, 1.0};
    // Before the anchor the item waits at the anchor time.
    EXPECT_EQ(anchor.itemTimeAt(4'000'000'000), MediaTime(3, 25));
    EXPECT_EQ(anchor.itemTimeAt(5'000'000'000), MediaTime(3, 25));
    // 3/25 s + 0.5 s, exactly.
    EXPECT_EQ(anchor.itemTimeAt(5'500'000'000), MediaTime(31, 50));
    EXPECT_EQ(anchor.hostTimeFor(MediaTime(31, 50)), 5'500'000'000u);
    EXPECT_EQ(anchor.hostTimeFor(MediaTime::zero()), 5'000'000'000u);

    // 1001/24000 and nanoseconds have no common timescale in 32 bits: the item time is
    // rounded to the nanosecond, and a frame start is reached within a nanosecond of
    // its host time, never before it.
    const PlaybackAnchor ntsc{MediaTime(1001, 24000), 0, 1.0};
    EXPECT_NEAR(ntsc.itemTimeAt(500'000'000).seconds(), 13001.0 / 24000.0, 1e-9);
    const uint64_t frameStartHost = ntsc.hostTimeFor(MediaTime(13013, 24000));
    EXPECT_GE(MediaTime::compare(ntsc.itemTimeAt(frameStartHost + 1), MediaTime(13013, 24000)), 0);
    EXPECT_LT(MediaTime::compare(ntsc.itemTimeAt(frameStartHost - 1), MediaTime(13013, 24000)), 0);

    // Half speed: one host second moves the item half a second.
    const PlaybackAnchor slow{MediaTime(0, 1), 0, 0.5};
    EXPECT_EQ(slow.itemTimeAt(1'000'000'000), MediaTime(1, 2));
    EXPECT_EQ(slow.hostTimeFor(MediaTime(1, 2)), 1'000'000'000u);
}

} // namespace
