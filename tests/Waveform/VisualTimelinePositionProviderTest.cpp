/*
 * Checks how a provider turns the snapshot it was last given, plus a host clock reading, into a
 * position in seconds. A snapshot is either unavailable, standing at a position, or playing from
 * an anchor at a rate. Setting one replaces the former state and signals the change, and reading a
 * position afterwards uses just that snapshot. The tests also pin down when two snapshots count as
 * equal.
 */
#include "Waveform/VisualTimelinePositionProvider.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// Host times count nanoseconds: 500'000'000 past this anchor moves a position by half a second at
// rate 1. Being well above zero, it leaves room for a reading just before the anchor.
constexpr uint64_t kAnchorHost = 5'000'000'000ULL;

TEST(VisualTimelinePositionProviderTest, StartsUnavailableAndGivesNoPosition) {
    VisualTimelinePositionProvider provider;
    EXPECT_TRUE(provider.snapshot().isUnavailable());
    EXPECT_EQ(provider.assetTimeSeconds(0), std::nullopt);
    EXPECT_EQ(provider.assetTimeSeconds(kAnchorHost), std::nullopt);
}

TEST(VisualTimelinePositionProviderTest, ReadsPositionsAtHostTimes) {
    // 250 frames at 25 fps = 10 s; one host second at rate 2 takes 9 s to 11 s.
    const MediaTime tenSeconds(250, 25);
    struct Case {
        VisualTimelineSnapshot snapshot;
        uint64_t host;
        std::optional<double> expected;
    };
    // A standing position ignores the host time, even at its largest value. A playing one is the
    // anchor position plus elapsed seconds times the rate: 225 / 25 = 9 s, and one second at rate
    // 2 gives 11 s. One nanosecond before the anchor the position holds at 10 s; an unsigned
    // difference taken there would wrap to an enormous time. Times that are not finite numbers
    // give no position.
    const Case cases[] = {
        {VisualTimelineSnapshot::positioned(250, tenSeconds), 0, 10.0},
        {VisualTimelineSnapshot::positioned(250, tenSeconds), UINT64_MAX, 10.0},
        {VisualTimelineSnapshot::playing(250, tenSeconds, kAnchorHost, 1.0),
         kAnchorHost + 500'000'000, 10.5},
        {VisualTimelineSnapshot::playing(250, tenSeconds, kAnchorHost, 1.0), kAnchorHost, 10.0},
        {VisualTimelineSnapshot::playing(250, tenSeconds, kAnchorHost, 1.0), kAnchorHost - 1, 10.0},
        {VisualTimelineSnapshot::playing(225, MediaTime(225, 25), kAnchorHost, 2.0),
         kAnchorHost + 1'000'000'000, 11.0},
        {VisualTimelineSnapshot::playing(250, MediaTime::invalid(), kAnchorHost, 1.0),
         kAnchorHost + 1, std::nullopt},
        {VisualTimelineSnapshot::playing(250, MediaTime::indefinite(), kAnchorHost, 1.0),
         kAnchorHost + 1, std::nullopt},
        {VisualTimelineSnapshot::positioned(250, MediaTime::invalid()), 0, std::nullopt},
        {VisualTimelineSnapshot::positioned(250, MediaTime::positiveInfinity()), 0, std::nullopt},
    };
    VisualTimelinePositionProvider provider;
    for (const Case& c : cases) {
        provider.setSnapshot(c.snapshot);
        const std::optional<double> got = provider.assetTimeSeconds(c.host);
        // Presence is compared first, because the value check below dereferences both optionals.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << "host " << c.host;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected) << "host " << c.host;
        }
    }
}

TEST(VisualTimelinePositionProviderTest, SnapshotsCompareTimesAsInstants) {
    using S = VisualTimelineSnapshot;
    // 250 / 25 and 500 / 50 are both 10 s, so the timescale does not matter. The frame number
    // does, as the next line shows with 250 against 251 at the same instant.
    EXPECT_EQ(S::positioned(250, MediaTime(250, 25)), S::positioned(250, MediaTime(500, 50)));
    EXPECT_NE(S::positioned(250, MediaTime(250, 25)), S::positioned(251, MediaTime(250, 25)));
    EXPECT_EQ(S::playing(1, MediaTime(1, 25), 10, 1.0), S::playing(1, MediaTime(2, 50), 10, 1.0));
    // The host anchor is part of the value: one nanosecond of difference makes two playing
    // snapshots unequal.
    EXPECT_NE(S::playing(1, MediaTime(1, 25), 10, 1.0), S::playing(1, MediaTime(1, 25), 11, 1.0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN rate equals nothing, itself included, so a snapshot holding one differs even from an
    // identically built one.
    EXPECT_NE(S::playing(1, MediaTime(1, 25), 10, nan), S::playing(1, MediaTime(1, 25), 10, nan));
    // Standing at frame 0 is a known position and must not be confused with having none.
    EXPECT_NE(S::positioned(0, MediaTime(0, 25)), S::unavailable());
    EXPECT_EQ(S::unavailable(), S::unavailable());
}

TEST(VisualTimelinePositionProviderTest, NotifiesOnEveryAssignmentEvenWhenEqual) {
    VisualTimelinePositionProvider provider;
    std::vector<VisualTimelineSnapshot> notified;
    // Connected without a receiver object, the lambda runs inside setSnapshot itself, so the list
    // is complete as soon as the call returns.
    QObject::connect(&provider, &VisualTimelinePositionProvider::snapshotChanged,
                     [&](const VisualTimelineSnapshot& s) { notified.push_back(s); });
    const VisualTimelineSnapshot standing =
        VisualTimelineSnapshot::positioned(25, MediaTime(25, 25));
    provider.setSnapshot(standing);
    provider.setSnapshot(standing);
    provider.setSnapshot(VisualTimelineSnapshot::unavailable());
    // Three assignments give three notifications, although the second repeats the first. A
    // listener that wants changes alone has to compare for itself.
    ASSERT_EQ(notified.size(), 3u);
    EXPECT_EQ(notified[1], standing);
    EXPECT_EQ(provider.snapshot(), VisualTimelineSnapshot::unavailable());
}

} // namespace
