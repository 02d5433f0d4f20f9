#include "Import/ImportPlannerDuration.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(ImportPlannerDurationTest, SecondsRoundHalfAwayFromZeroIntoHoursMinutesSeconds) {
    struct Case {
        std::optional<double> seconds;
        QString text;
    };
    const std::vector<Case> cases{
        {std::nullopt, QStringLiteral("\u2014")},
        {0.0, "0:00:00"},
        {0.4, "0:00:00"},
        {0.5, "0:00:01"},
        {59.5, "0:01:00"},
        // 3725 s = 1 h 2 min 5 s.
        {3725.4, "1:02:05"},
        {36000, "10:00:00"},
        // Hours are not padded and run past a day.
        {90061, "25:01:01"},
        {360000, "100:00:00"},
        // Lengths are never negative; should one come, the sign goes in front.
        {-61, "-0:01:01"},
        {-0.4, "0:00:00"},
        // Not a length any file has: shown as no value rather than as a wrong number.
        {std::numeric_limits<double>::quiet_NaN(), QStringLiteral("\u2014")},
        {std::numeric_limits<double>::infinity(), QStringLiteral("\u2014")},
        {1e300, QStringLiteral("\u2014")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImportPlannerDuration::text(c.seconds), c.text)
            << (c.seconds ? *c.seconds : -1.0);
    }
}
