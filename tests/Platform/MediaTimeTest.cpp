/*
 * Pins down arithmetic on times held as a value over a timescale: exact comparison, the order of
 * the special times, sums on a common timescale, and rounding when the scale changes.
 */
#include "Platform/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(MediaTime, ComparesRationalsExactlyAcrossTimescales) {
    // 1001/24000 s against 1/24 s: 1001 × 24 = 24024 > 24000.
    EXPECT_GT(MediaTime(1001, 24000), MediaTime(1, 24));
    // Equality goes by the time, not the fields: both are 10 s.
    EXPECT_EQ(MediaTime(6000, 600), MediaTime(10, 1));
    // Large values whose cross products overflow 64 bits still compare exactly.
    const int64_t big = std::numeric_limits<int64_t>::max() - 1;
    // With equal values, the larger timescale gives the shorter time.
    EXPECT_LT(MediaTime(big, 1000000000), MediaTime(big, 999999999));
}

TEST(MediaTime, OrdersSpecialTimes) {
    EXPECT_LT(MediaTime::negativeInfinity(), MediaTime(-5, 1));
    EXPECT_LT(MediaTime(5, 1), MediaTime::positiveInfinity());
    EXPECT_LT(MediaTime::positiveInfinity(), MediaTime::indefinite());
    // Invalid sorts last, after indefinite, which itself follows positive infinity.
    EXPECT_LT(MediaTime::indefinite(), MediaTime::invalid());
    EXPECT_EQ(MediaTime::invalid(), MediaTime());
    EXPECT_FALSE(MediaTime::indefinite().isNumeric());
    // A zero timescale still counts as valid, but its seconds are NaN.
    EXPECT_TRUE(MediaTime(3, 0).isValid());
    EXPECT_TRUE(std::isnan(MediaTime(3, 0).seconds()));
}

TEST(MediaTime, AddsExactlyOnCommonTimescale) {
    // 1001/24000 + 1/25 = 1001/24000 + 960/24000.
    const MediaTime sum = MediaTime::add(MediaTime(1001, 24000), MediaTime(1, 25));
    EXPECT_EQ(sum.value(), 1961);
    EXPECT_EQ(sum.timescale(), 24000);
    // Infinity minus itself has no meaningful result, so it turns invalid, while a finite time
    // plus an infinity stays infinite.
    EXPECT_FALSE(MediaTime::subtract(MediaTime::positiveInfinity(), MediaTime::positiveInfinity())
                     .isValid());
    EXPECT_TRUE(
        MediaTime::add(MediaTime(1, 1), MediaTime::negativeInfinity()).isNegativeInfinity());
}

TEST(MediaTime, ConvertsScaleWithTheAskedRounding) {
    // 1001/24000 s at timescale 600 is 25.025 units.
    EXPECT_EQ(MediaTime(1001, 24000).convertedToScale(600).value(), 25);
    EXPECT_EQ(MediaTime(1001, 24000)
                  .convertedToScale(600, MediaTime::Rounding::towardPositiveInfinity)
                  .value(),
              26);
    // -1/2 s is a tie at timescale 1; the default rounding takes it away from zero, to -1.
    EXPECT_EQ(MediaTime(-1, 2).convertedToScale(1).value(), -1);
    EXPECT_EQ(MediaTime(7, 600).text(), QStringLiteral("7/600"));
}
