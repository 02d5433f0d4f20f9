/*
 * Checks how lengths are written as hours, minutes and seconds, and how a file's length is shown
 * as a difference from the active file of its slot. Both turn an optional number of seconds into
 * text; a missing length becomes a dash in the first and no text at all in the second.
 */
#include "Import/ImportPlannerDuration.h"
#include "ImportPlanFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(ImportPlannerDurationTest, SecondsRoundHalfAwayFromZeroIntoHoursMinutesSeconds) {
    struct Case {
        std::optional<double> seconds;
        QString text;
    };
    // Rounding comes before the split into fields, so 59.5 carries over to 0:01:00 and never shows
    // 60 seconds. The sign follows the rounded value: -0.4 becomes zero and loses it.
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

TEST(ImportPlannerDurationTest, DeltaIsTheSignedDifferenceToTheActiveFileFromOneSecondOn) {
    using namespace ImportPlanFixtures;
    struct Case {
        std::optional<double> other;
        std::optional<double> active;
        std::optional<QString> delta;
    };
    // The one-second limit applies to the unrounded difference: 0.9 would round to 1 but gives
    // nothing, while exactly 1.0 is shown. Negative results use the true minus sign U+2212, not
    // the hyphen of the plain length text.
    const std::vector<Case> cases{
        {112.6, 100.0, QStringLiteral("+0:00:13")},
        {39.0, 100.0, QStringLiteral("\u22120:01:01")},
        {97.4, 100.0, QStringLiteral("\u22120:00:03")},
        {100.9, 100.0, std::nullopt},
        {101.0, 100.0, QStringLiteral("+0:00:01")},
        {98.6, 100.0, QStringLiteral("\u22120:00:01")},
        {std::nullopt, 100.0, std::nullopt},
        {100.0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A pending row stands for an unknown length, as it has no duration.
        const auto inspection = [](std::optional<double> seconds) {
            return seconds ? ready(*seconds) : ImportPlanRow::Inspection::pending();
        };
        ImportPlanRow other = row(QStringLiteral("b.mov"), inspection(c.other));
        ImportPlanRow active = row(QStringLiteral("a.mov"), inspection(c.active));
        const ImportPlanSlot slot = newSlot({other, active});
        // The difference is measured against the active file, so the expected values hold only if
        // the last row is active.
        ASSERT_EQ(slot.activeVersionID, active.id);
        EXPECT_EQ(ImportPlannerDuration::delta(other, slot), c.delta)
            << c.other.value_or(-1) << " " << c.active.value_or(-1);
        EXPECT_EQ(ImportPlannerDuration::delta(active, slot), std::nullopt);
    }
}
