/*
 * Checks how a timeline becomes a ruler with cards and ticks at a given width in points. layout()
 * resolves the timeline and builds the geometry in one call, so a test states only its slots, the
 * width, the snap step and, for a drag, an extent that the ruler has to contain. Without such an
 * extent the range starts and ends on whole hours and covers at least two of them, and the
 * expected positions follow from the frames per point that this gives. Input that cannot be laid
 * out has to give a geometry without cards or ticks.
 */
#include "Navigator/PictureNavigatorGeometry.h"

#include "Timeline/TimelineResolver.h"
#include "Timeline/TimelineTestSupport.h"

#include <gtest/gtest.h>

using namespace TimelineTestSupport;
using Level = PictureNavigatorGeometry::Tick::Level;

namespace {

PictureNavigatorGeometry
layout(const VideoTimeline& timeline, double width,
       PictureNavigatorSnap snap = PictureNavigatorSnap::tenMinutes,
       std::optional<PictureNavigatorGeometry::FrameRange> containing = std::nullopt) {
    return PictureNavigatorGeometry(timeline, TimelineResolver::resolve(timeline), width, snap,
                                    containing);
}

// Only hour ticks carry a label, so the result is the list of hours from left to right.
std::vector<QString> labels(const PictureNavigatorGeometry& geometry) {
    std::vector<QString> result;
    for (const auto& tick : geometry.ticks) {
        if (tick.label) {
            result.push_back(*tick.label);
        }
    }
    return result;
}

const FrameRate kRate = FrameRate::fps25();
// Frames in one hour at kRate: 90000.
constexpr int64_t kHour = 25 * 3600;

} // namespace

TEST(PictureNavigatorGeometryTest, OneSlotSpansTwoWholeHoursOfRuler) {
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot(QStringLiteral("01:30:00:00"), {inspected(QStringLiteral("Reel 1"), kRate, 600)})});
    const PictureNavigatorGeometry geometry = layout(timeline, 720);
    EXPECT_EQ(geometry.rangeStartFrame, 90000);
    // The slot ends at 01:40, so rounding up to the hour alone would stop at 02:00 (180000). The
    // two-hour minimum moves the end to 03:00.
    EXPECT_EQ(geometry.rangeEndFrame, 270000);
    ASSERT_EQ(geometry.cards.size(), 1u);
    const auto& card = geometry.cards.front();
    // 180000 frames over 720 points are 250 frames per point. The card starts 45000 frames into
    // the range, so x = 180, and its 15000 frames are 60 points wide.
    EXPECT_DOUBLE_EQ(card.x, 180.0);
    EXPECT_DOUBLE_EQ(card.width, 60.0);
    EXPECT_EQ(card.startFrame, 135000);
    EXPECT_EQ(card.frameSpan, 15000);
    EXPECT_FALSE(card.isUnavailable);
    // Compared by address: the lookup returns a pointer into the geometry's own cards, so it is
    // valid only as long as they are.
    EXPECT_EQ(geometry.card(timeline.items[0].id), &card);
    EXPECT_EQ(geometry.card(QUuid::createUuid()), nullptr);

    ASSERT_EQ(geometry.ticks.size(), 13u);
    // Two hours hold twelve steps of ten minutes, and both ends get a tick, which makes 13. Every
    // sixth one falls on an hour.
    for (size_t i = 0; i < geometry.ticks.size(); ++i) {
        EXPECT_DOUBLE_EQ(geometry.ticks[i].x, 720.0 * static_cast<double>(i) / 12) << i;
        EXPECT_EQ(geometry.ticks[i].level, i % 6 == 0 ? Level::hour : Level::tenMinutes) << i;
    }
    EXPECT_EQ(labels(geometry), (std::vector<QString>{"01h", "02h", "03h"}));
}

TEST(PictureNavigatorGeometryTest, AnEndOnTheHourIsNotRoundedFurther) {
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot(QStringLiteral("00:30:00:00"), {inspected(QStringLiteral("Reel 1"), kRate, 5400)})});
    const PictureNavigatorGeometry geometry = layout(timeline, 720, PictureNavigatorSnap::oneHour);
    EXPECT_EQ(geometry.rangeStartFrame, 0);
    // 00:30 plus 5400 seconds is exactly 02:00. Rounding up must leave such an end alone instead
    // of adding an empty hour.
    EXPECT_EQ(geometry.rangeEndFrame, 2 * kHour);
    EXPECT_EQ(labels(geometry), (std::vector<QString>{"00h", "01h", "02h"}));
    EXPECT_EQ(geometry.ticks.size(), 3u);
}

TEST(PictureNavigatorGeometryTest, CardsTellTheirSlotsState) {
    PictureSlot twoVersions =
        slot(QStringLiteral("01:00:00:00"), {inspected(QStringLiteral("A"), kRate, 600),
                                             inspected(QStringLiteral("B"), kRate, 1)});
    // The slots are deliberately out of time order, because cards follow the order of the items.
    // The unreadable timecode gets no card, so later cards sit one index lower than their items.
    const VideoTimeline timeline = TimelineTestSupport::timeline({
        slot(QStringLiteral("01:20:00:00"), {version(QStringLiteral("Missing"))}),
        twoVersions,
        slot(QStringLiteral("01:05:00:00"), {inspected(QStringLiteral("Short"), kRate, 1)}, false),
        slot(QStringLiteral("not a timecode"), {inspected(QStringLiteral("Lost"), kRate, 60)}),
        slot(QStringLiteral("01:08:00:00"), {inspected(QStringLiteral("Over"), kRate, 600)}),
    });
    const PictureNavigatorGeometry geometry = layout(timeline, 720);
    ASSERT_EQ(geometry.cards.size(), 4u);
    const auto& missing = geometry.cards[0];
    EXPECT_TRUE(missing.isUnavailable);
    // Without an inspected length the card has no span to scale, so it gets a fixed width of 12
    // points.
    EXPECT_DOUBLE_EQ(missing.width, 12.0);
    EXPECT_EQ(missing.frameSpan, 0);
    const auto& two = geometry.cards[1];
    EXPECT_EQ(two.versionCount, 2);
    // Version A runs from 01:00 to 01:10 and so reaches past the 01:08 start of the last slot.
    // Version B's single second would not.
    EXPECT_TRUE(two.isOverlapping);
    const auto& shortOne = geometry.cards[2];
    EXPECT_TRUE(shortOne.isDisabled);
    // It lies inside version A's ten minutes, yet a disabled slot does not count as overlapping.
    EXPECT_FALSE(shortOne.isOverlapping);
    // One second is 25 frames, or 0.1 points at 250 frames per point; the minimum width of 3
    // points keeps it visible.
    EXPECT_DOUBLE_EQ(shortOne.width, 3.0);
    EXPECT_EQ(geometry.cards[3].slotID, timeline.items[4].id);
    EXPECT_TRUE(geometry.cards[3].isOverlapping);
}

TEST(PictureNavigatorGeometryTest, NothingToLayOutGivesTheEmptyGeometry) {
    const VideoTimeline bad = TimelineTestSupport::timeline(
        {slot(QStringLiteral("xx"), {inspected(QStringLiteral("A"), kRate, 60)})});
    const VideoTimeline good = TimelineTestSupport::timeline(
        {slot(QStringLiteral("01:00:00:00"), {inspected(QStringLiteral("A"), kRate, 60)})});
    struct Case {
        const VideoTimeline* timeline;
        double width;
        double expectedWidth;
    };
    // A usable width survives even when there is nothing to place, while zero, negative and NaN
    // widths all become 0. The null pointer stands for a timeline without slots.
    const Case cases[] = {{&bad, 500, 500},
                          {&good, 0, 0},
                          {&good, -4, 0},
                          {&good, std::numeric_limits<double>::quiet_NaN(), 0},
                          {nullptr, 300, 300}};
    const VideoTimeline empty = TimelineTestSupport::timeline({});
    for (const Case& c : cases) {
        const PictureNavigatorGeometry geometry = layout(c.timeline ? *c.timeline : empty, c.width);
        EXPECT_EQ(geometry.width, c.expectedWidth) << c.width;
        EXPECT_TRUE(geometry.cards.empty());
        EXPECT_TRUE(geometry.ticks.empty());
        EXPECT_EQ(geometry.rangeStartFrame, 0);
        EXPECT_EQ(geometry.rangeEndFrame, 0);
        // With an empty range there is no scale, so any frame maps to 0 instead of an undefined
        // quotient.
        EXPECT_EQ(geometry.x(500), 0.0);
    }
}

TEST(PictureNavigatorGeometryTest, TheDraggedExtentWidensTheRulerWithoutHourAlignment) {
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot(QStringLiteral("01:30:00:00"), {inspected(QStringLiteral("A"), kRate, 600)})});
    struct Case {
        int64_t lower, upper, start, end;
    };
    // The slot alone gives 90000 to 270000. A lower bound of -5000 stops at 0, bounds outside the
    // range are taken exactly as given (50000 and 300001), and an extent that lies inside changes
    // nothing.
    const Case cases[] = {
        {-5000, 100000, 0, 270000},
        {50000, 300001, 50000, 300001},
        {100000, 200000, 90000, 270000},
    };
    for (const Case& c : cases) {
        const auto geometry =
            layout(timeline, 720, PictureNavigatorSnap::tenMinutes, {{c.lower, c.upper}});
        EXPECT_EQ(geometry.rangeStartFrame, c.start) << c.lower;
        EXPECT_EQ(geometry.rangeEndFrame, c.end) << c.upper;
    }
}

TEST(PictureNavigatorGeometryTest, TicksAreNeverCloserThanThreePointsNorFinerThanTheSnap) {
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot(QStringLiteral("00:10:00:00"), {inspected(QStringLiteral("A"), kRate, 60)})});
    // Two hours: a minute needs 360 points, ten minutes 36 points for 3 points per tick.
    struct Case {
        PictureNavigatorSnap snap;
        double width;
        size_t tickCount;
        Level finest;
    };
    // At 359 points a minute would take 2.99 points, so the ruler falls back to ten minutes; at 35
    // points those take 2.92, which leaves hours. Hours are the last resort and stay even at a
    // width of 1, where the ticks are half a point apart.
    const Case cases[] = {
        {PictureNavigatorSnap::oneMinute, 360, 121, Level::minute},
        {PictureNavigatorSnap::oneMinute, 359, 13, Level::tenMinutes},
        {PictureNavigatorSnap::oneMinute, 35, 3, Level::hour},
        {PictureNavigatorSnap::tenMinutes, 2000, 13, Level::tenMinutes},
        {PictureNavigatorSnap::oneHour, 5000, 3, Level::hour},
        {PictureNavigatorSnap::oneHour, 1, 3, Level::hour},
    };
    for (const Case& c : cases) {
        const auto geometry = layout(timeline, c.width, c.snap);
        ASSERT_EQ(geometry.ticks.size(), c.tickCount) << c.width;
        Level finest = Level::hour;
        for (const auto& tick : geometry.ticks) {
            // Taking the maximum relies on Level being declared from coarse to fine: hour, then
            // ten minutes, then minute.
            finest = std::max(finest, tick.level);
            EXPECT_EQ(tick.label.has_value(), tick.level == Level::hour);
        }
        EXPECT_EQ(finest, c.finest) << c.width;
        // The range ends on an hour here, so the last tick has to sit on the right edge.
        EXPECT_DOUBLE_EQ(geometry.ticks.back().x, c.width);
    }
}

TEST(PictureNavigatorGeometryTest, HourLabelsPrintTheWholeHourNumber) {
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot(QStringLiteral("99:00:00:00"), {inspected(QStringLiteral("A"), kRate, 7200)})});
    // The hour number neither wraps after 99 nor is cut to two digits.
    EXPECT_EQ(labels(layout(timeline, 100, PictureNavigatorSnap::oneHour)),
              (std::vector<QString>{"99h", "100h", "101h"}));
}

TEST(PictureNavigatorGeometryTest, ALengthPastTheLargestFrameIsUnknown) {
    // The largest int64_t number of seconds times 25 frames does not fit into int64_t, so the
    // length has to be treated like a missing one.
    PictureVersion endless =
        version(QStringLiteral("Endless"),
                mediaInfo(kRate, MediaTime(std::numeric_limits<int64_t>::max(), 1)));
    const VideoTimeline timeline =
        TimelineTestSupport::timeline({slot(QStringLiteral("01:00:00:00"), {endless})});
    const auto geometry = layout(timeline, 720);
    ASSERT_EQ(geometry.cards.size(), 1u);
    EXPECT_TRUE(geometry.cards[0].isUnavailable);
    EXPECT_EQ(geometry.cards[0].frameSpan, 0);
    EXPECT_DOUBLE_EQ(geometry.cards[0].width, 12.0);
    // The unknown length adds nothing to the range: it starts at 01:00 and ends at the two-hour
    // minimum.
    EXPECT_EQ(geometry.rangeEndFrame, 3 * kHour);
}

TEST(PictureNavigatorGeometryTest, AHugeButRepresentableLengthKeepsTheRulerBounded) {
    // A damaged inspection result of some million years.
    PictureVersion vast =
        version(QStringLiteral("Vast"), mediaInfo(kRate, MediaTime(int64_t{1} << 50, 1)));
    const VideoTimeline timeline =
        TimelineTestSupport::timeline({slot(QStringLiteral("00:00:00:00"), {vast})});
    const auto geometry = layout(timeline, 720, PictureNavigatorSnap::oneHour);
    ASSERT_FALSE(geometry.ticks.empty());
    // 2^50 seconds are about 3 × 10^11 hours. One tick for each would exhaust memory, so the count
    // has to stay limited even at the coarsest level.
    EXPECT_LE(geometry.ticks.size(), 20001u);
    EXPECT_EQ(geometry.ticks.front().label, QStringLiteral("00h"));
    // The range itself is not cut: at 25 fps the length is 25 × 2^50 frames, which still fits into
    // int64_t.
    EXPECT_GT(geometry.rangeEndFrame, int64_t{1} << 50);
}

TEST(PictureNavigatorGeometryTest, ADamagedRateWithoutTimecodeBaseLaysOutNothing) {
    FrameRate damaged = kRate;
    // A base of 0 leaves no frames per timecode second, so neither hours nor tick steps have a
    // length in frames.
    damaged.timecodeBase = 0;
    const VideoTimeline timeline = TimelineTestSupport::timeline(
        {slot(QStringLiteral("00:00:10:00"), {inspected(QStringLiteral("A"), kRate, 60)})},
        damaged);
    const auto geometry = layout(timeline, 720, PictureNavigatorSnap::oneMinute);
    EXPECT_TRUE(geometry.cards.empty());
    EXPECT_TRUE(geometry.ticks.empty());
}
