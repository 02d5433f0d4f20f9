/*
 * The resolver turns a timeline into placements sorted by start frame plus diagnostics for its
 * slots, and the result answers what plays at a given frame. Frame ranges are half-open
 * throughout: a slot covers its start but not its end. Where slots overlap, the position in the
 * timeline's list decides and not the start time. Small helpers build slots from frame numbers at
 * 25 fps, the default rate of the test timelines. The last test checks the fast lookup against a
 * plain scan over random layouts.
 */
#include "Timeline/TimelineResolver.h"

#include "TimelineTestSupport.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace TimelineTestSupport;
using Kind = TimelineResolution::Kind;

namespace {

// A version whose movie covers exactly `frames` frames of `rate`.
PictureVersion lasting(int64_t frames, const FrameRate& rate = FrameRate::fps25()) {
    // The time of frame number `frames` is also the length of all frames before it: 100 frames at
    // 25 fps give 4 s.
    return version(QStringLiteral("reel"), mediaInfo(rate, rate.timeOfFrame(frames)));
}

// Throws for a count that has no timecode, such as a negative one, so the helper fits valid starts
// only.
QString timecodeAt(int64_t frame, const FrameRate& rate = FrameRate::fps25()) {
    return SMPTETimecode::fromAbsoluteFrames(frame, rate).value().description();
}

// The start is counted in timeline frames at 25 fps, the length in frames of the movie's own rate.
// The two differ as soon as another movie rate is passed.
PictureSlot placed(int64_t start, int64_t frames, const FrameRate& movieRate = FrameRate::fps25()) {
    return slot(timecodeAt(start), {lasting(frames, movieRate)});
}

Kind kindAt(const ResolvedTimeline& resolved, int64_t frame) {
    return resolved.resolve(frame).kind;
}

} // namespace

TEST(TimelineResolverTest, TimelinesWithNothingPlaceableResolveToEmpty) {
    auto invalidStart = placed(0, 100);
    invalidStart.startTimecode = QStringLiteral("1:00:00:00");
    // The second timeline has slots, but none can be placed: one is disabled, one has a movie that
    // was not inspected and so has no length, one has a single-digit hour.
    const std::vector<VideoTimeline> timelines = {
        timeline({}),
        timeline({slot(QStringLiteral("00:00:00:00"), {lasting(100)}, false),
                  slot(QStringLiteral("00:00:00:00"), {version(QStringLiteral("uninspected"))}),
                  invalidStart}),
    };
    for (const auto& candidate : timelines) {
        const auto resolved = TimelineResolver::resolve(candidate);
        EXPECT_TRUE(resolved.placements().empty());
        // Without placements there is no before, after or gap, so the kind is empty for any of
        // these frames, negative ones included.
        for (const int64_t frame : {-1LL, 0LL, 50LL, 90000LL}) {
            EXPECT_EQ(kindAt(resolved, frame), Kind::empty) << frame;
        }
        EXPECT_FALSE(resolved.firstPlacement(0).has_value());
        EXPECT_FALSE(resolved.hasOverlap());
        // Span and end are 0 and not undefined, so callers may use them without asking for
        // placements first.
        EXPECT_EQ(resolved.maximumSpan(), 0);
        EXPECT_EQ(resolved.lastEndFrameExclusive(), 0);
    }
    EXPECT_EQ(ResolvedTimeline::empty(), TimelineResolver::resolve(timeline({})));
    EXPECT_EQ(ResolvedTimeline::empty().frameRate(), FrameRate::fps25());
}

TEST(TimelineResolverTest, OverlappingSlotsAllPlaceAndTheEarlierListSlotPlays) {
    auto a = placed(0, 100);
    // A covers frames 0 to 99 and B covers 50 to 149, so both claim 50 to 99.
    auto b = placed(50, 100);
    const auto resolved = TimelineResolver::resolve(timeline({a, b}));

    // An answer holds the slot, the time since its start and the movie frame. Both slots cover 60,
    // and A is listed first.
    EXPECT_EQ(resolved.resolve(60), TimelineResolution::item(a.id, MediaTime(60, 25), 60));
    // Frame 100 is the first one outside A. B started at 50, so it is at its own frame 50.
    EXPECT_EQ(resolved.resolve(100), TimelineResolution::item(b.id, MediaTime(50, 25), 50));
    EXPECT_EQ(kindAt(resolved, 150), Kind::afterLast);
    EXPECT_EQ(kindAt(resolved, -1), Kind::beforeFirst);
    EXPECT_EQ(resolved.diagnostics(a.id).overlappingItemIDs, std::vector<QUuid>{b.id});
    EXPECT_EQ(resolved.diagnostics(b.id).overlappingItemIDs, std::vector<QUuid>{a.id});
    EXPECT_TRUE(resolved.hasOverlap());

    const auto reversed = TimelineResolver::resolve(timeline({b, a}));
    // The same two ranges, listed the other way round, give B at this frame.
    EXPECT_EQ(reversed.resolve(60).id, b.id);
    // Placements stay sorted by start whatever the list order.
    EXPECT_EQ(reversed.placements().front().id, a.id);
    // The index is the place in the timeline's list, kept because sorting by start loses it and
    // the choice between overlapping slots needs it.
    EXPECT_EQ(reversed.placements().front().itemIndex, 1);
}

TEST(TimelineResolverTest, TouchingSlotsAndGaps) {
    auto first = placed(0, 100);
    auto touching = placed(100, 100);
    const auto touched = TimelineResolver::resolve(timeline({first, touching}));
    // One slot ends at 100 exclusive and the next starts there, so they share no frame. Frame 99
    // belongs to the first and 100 to the second.
    EXPECT_FALSE(touched.hasOverlap());
    EXPECT_EQ(touched.resolve(100), TimelineResolution::item(touching.id, MediaTime(0, 25), 0));
    EXPECT_EQ(touched.resolve(99).id, first.id);

    auto later = placed(200, 100);
    const auto gapped = TimelineResolver::resolve(timeline({first, later}));
    // The gap runs from 100 to 199, both included. From 300, the end of the last slot, the answer
    // is after the last and no longer a gap.
    EXPECT_EQ(kindAt(gapped, 100), Kind::gap);
    EXPECT_EQ(kindAt(gapped, 199), Kind::gap);
    EXPECT_EQ(gapped.resolve(200), TimelineResolution::item(later.id, MediaTime(0, 25), 0));
    EXPECT_EQ(kindAt(gapped, 300), Kind::afterLast);
    EXPECT_EQ(gapped.firstStartFrame(), 0);
    EXPECT_EQ(gapped.lastEndFrameExclusive(), 300);
}

TEST(TimelineResolverTest, StartTextIsParsedExactlyAsStored) {
    auto hour = slot(QStringLiteral("01:00:00:00"), {lasting(10)});
    // The leading space alone makes this start invalid; text is not trimmed before parsing. The
    // slot drops out of the placements while its neighbour still plays.
    auto padded = slot(QStringLiteral(" 01:00:00:00"), {lasting(10)});
    const auto resolved = TimelineResolver::resolve(timeline({hour, padded}));
    ASSERT_EQ(resolved.placements().size(), 1U);
    EXPECT_EQ(resolved.placements().front().startFrame, 90000);
    EXPECT_FALSE(resolved.diagnostics(hour.id).hasInvalidStartTimecode);
    // Comparing the whole structure shows that no other flag is raised along with this one.
    TimelineItemDiagnostics expected;
    expected.hasInvalidStartTimecode = true;
    EXPECT_EQ(resolved.diagnostics(padded.id), expected);
}

TEST(TimelineResolverTest, SlotsThatCannotPlayAreReportedThroughDiagnostics) {
    auto disabled = slot(QStringLiteral("00:00:00:00"),
                         {version(QStringLiteral("vfr"),
                                  mediaInfo(FrameRate::fps24(), MediaTime(100, 24),
                                            MediaInfo::TimingReliability::variableFrameRate))},
                         false);
    // A length that is zero or invalid gives the slot nothing to cover, so it gets no placement.
    // Its diagnostics nevertheless stay at their defaults, so a missing placement cannot be
    // explained from them in these two cases.
    auto zeroLength =
        slot(QStringLiteral("00:00:00:00"),
             {version(QStringLiteral("zero"), mediaInfo(FrameRate::fps25(), MediaTime(0, 25)))});
    auto invalidLength = slot(
        QStringLiteral("00:00:00:00"),
        {version(QStringLiteral("invalid"), mediaInfo(FrameRate::fps25(), MediaTime::invalid()))});
    auto uninspected = slot(QStringLiteral("00:00:00:00"), {version(QStringLiteral("new"))});
    auto plays = placed(500, 10);
    const auto resolved = TimelineResolver::resolve(
        timeline({disabled, zeroLength, invalidLength, uninspected, plays}));

    ASSERT_EQ(resolved.placements().size(), 1U);
    // Four slots start at frame 0, yet the answer is before the first: only the slot at 500 was
    // placed, and slots without a placement do not count.
    EXPECT_EQ(kindAt(resolved, 0), Kind::beforeFirst);

    // Findings add up. Being disabled does not stop the resolver from also reporting the different
    // rate and the variable frame rate.
    TimelineItemDiagnostics disabledExpected;
    disabledExpected.isDisabled = true;
    disabledExpected.mismatchedFrameRate = FrameRate::fps24();
    disabledExpected.isVariableFrameRate = true;
    EXPECT_EQ(resolved.diagnostics(disabled.id), disabledExpected);
    EXPECT_EQ(resolved.diagnostics(zeroLength.id), TimelineItemDiagnostics{});
    EXPECT_EQ(resolved.diagnostics(invalidLength.id), TimelineItemDiagnostics{});
    TimelineItemDiagnostics unavailable;
    unavailable.isUnavailable = true;
    EXPECT_EQ(resolved.diagnostics(uninspected.id), unavailable);
    // An unknown ID gives default diagnostics, the same as for a slot without findings, so this
    // query cannot tell whether a slot exists.
    EXPECT_EQ(resolved.diagnostics(QUuid::createUuid()), TimelineItemDiagnostics{});
    // Diagnostics exist for all five slots, although just one of them has a placement.
    EXPECT_EQ(resolved.diagnosticsByID().size(), 5);
}

TEST(TimelineResolverTest, MoviesAtAnotherRateSpanTimelineFramesAndMapToTheirOwnFrames) {
    // 10 s at 24 fps, given in 600ths: 250 frames at 25 fps.
    auto film = slot(
        QStringLiteral("00:00:10:00"),
        {version(QStringLiteral("film"), mediaInfo(FrameRate::fps24(), MediaTime(6001, 600)))});
    const auto resolved = TimelineResolver::resolve(timeline({film}));
    ASSERT_EQ(resolved.placements().size(), 1U);
    // ⌈6001 × 25 ÷ 600⌉ = ⌈250.04⌉.
    EXPECT_EQ(resolved.placements().front().frameSpan, 251);
    EXPECT_EQ(resolved.diagnostics(film.id).mismatchedFrameRate, FrameRate::fps24());
    // The slot starts at 10 s × 25 = 250, so this is 25 frames or 1 s into it. The time is counted
    // in timeline frames, while the local frame is the movie's own: 25 × 24 ÷ 25 = 24.
    EXPECT_EQ(resolved.resolve(250 + 25), TimelineResolution::item(film.id, MediaTime(25, 25), 24));

    // Local frame = ⌊d × 24 ÷ 25⌋ at 25 over 24, ⌊d × 1001 × 24000 ÷ (30000 × 1001)⌋ at 29.97
    // over 23.976.
    struct Case {
        FrameRate timelineRate;
        FrameRate movieRate;
        int64_t sinceStart;
        int64_t localFrame;
    };
    // Rounding down at 25 over 24: 24 × 24 ÷ 25 = 23.04 gives 23, and 26 × 24 ÷ 25 = 24.96 gives
    // 24. Timeline frames 25 and 26 therefore show the same movie frame.
    const Case cases[] = {
        {FrameRate::fps25(), FrameRate::fps24(), 24, 23},
        {FrameRate::fps25(), FrameRate::fps24(), 25, 24},
        {FrameRate::fps25(), FrameRate::fps24(), 26, 24},
        {FrameRate::fps29_97(), FrameRate::fps23_976(), 30, 24},
        {FrameRate::fps25(), FrameRate::fps25(), 7, 7},
    };
    for (const auto& c : cases) {
        // Needs no placements, because the mapping uses just the timeline rate and the placement
        // handed in.
        const ResolvedTimeline empty(c.timelineRate, {}, {});
        // Starts at frame 1000, so a mapping that forgets to subtract the start gives a wrong
        // frame in each of the cases.
        const TimelinePlacement placement{QUuid::createUuid(), 0, 1000, 500, c.movieRate};
        EXPECT_EQ(empty.localFrame(placement, 1000 + c.sinceStart), c.localFrame)
            << c.timelineRate.shortName().toStdString() << " " << c.sinceStart;
    }
}

TEST(TimelineResolverTest, OverlapListsFollowTheTimelineListOrderOnce) {
    // Listed C, A, B; sorted by start A, B, C.
    auto c = placed(20, 100);
    auto a = placed(0, 100);
    auto b = placed(10, 100);
    const auto resolved = TimelineResolver::resolve(timeline({c, a, b}));
    // B starts before C, but C is listed first and so comes first here. Each partner appears once,
    // and a slot does not appear in its own list.
    EXPECT_EQ(resolved.diagnostics(a.id).overlappingItemIDs, (std::vector<QUuid>{c.id, b.id}));
    EXPECT_EQ(resolved.diagnostics(b.id).overlappingItemIDs, (std::vector<QUuid>{c.id, a.id}));
    EXPECT_EQ(resolved.diagnostics(c.id).overlappingItemIDs, (std::vector<QUuid>{a.id, b.id}));
    // On the shared frames the first listed slot plays, whatever its start.
    EXPECT_EQ(resolved.resolve(50).id, c.id);
    // C starts at 20 and does not cover frame 15, so the choice is between A and B, and A is
    // listed earlier.
    EXPECT_EQ(resolved.resolve(15).id, a.id);
}

TEST(TimelineResolverTest, TimecodeAtAnotherRateResolvesToEmpty) {
    auto only = placed(0, 1000);
    const auto resolved = TimelineResolver::resolve(timeline({only}));
    const auto at25 = SMPTETimecode::parse(QStringLiteral("00:00:01:00"), FrameRate::fps25());
    const auto at24 = SMPTETimecode::parse(QStringLiteral("00:00:01:00"), FrameRate::fps24());
    EXPECT_EQ(resolved.resolve(*at25).id, only.id);
    // A timecode at another rate is not converted, although it names the same second. Callers must
    // build it at the rate of the timeline.
    EXPECT_EQ(resolved.resolve(*at24).kind, Kind::empty);
}

TEST(TimelineResolverTest, NeighbourQueries) {
    auto first = placed(0, 10);
    // Same start as the first slot; the list order decides which of the two comes first among the
    // placements.
    auto sameStartLater = placed(0, 5);
    auto last = placed(100, 10);
    const auto resolved = TimelineResolver::resolve(timeline({first, sameStartLater, last}));
    EXPECT_EQ(resolved.firstPlacement(0)->id, first.id);
    // The query looks for starts at or after the frame. The first slot still plays at frame 1, but
    // it started earlier and is passed over.
    EXPECT_EQ(resolved.firstPlacement(1)->id, last.id);
    EXPECT_EQ(resolved.firstPlacement(100)->id, last.id);
    EXPECT_FALSE(resolved.firstPlacement(101).has_value());
    // Steps through the sorted placements by ID and not by frame, so a second slot with the same
    // start is not skipped.
    EXPECT_EQ(resolved.placementAfter(first.id)->id, sameStartLater.id);
    EXPECT_EQ(resolved.placementAfter(sameStartLater.id)->id, last.id);
    EXPECT_FALSE(resolved.placementAfter(last.id).has_value());
    // An unknown ID gives the same empty answer as the last placement.
    EXPECT_FALSE(resolved.placementAfter(QUuid::createUuid()).has_value());
}

// The quick lookup and overlap search must agree with the plain definitions: of all
// placements covering the frame, the one earliest in the list; every other placement sharing
// a frame, in list order. Random layouts with long and short, overlapping and
// separated slotList exercise the search and the early end of the backward walk.
TEST(TimelineResolverTest, LookupAgreesWithAFullScanOnRandomLayouts) {
    // A fixed seed makes the layouts the same in each run, so a failure can be repeated by its
    // round number.
    QRandomGenerator random(20240305);
    for (int round = 0; round < 200; ++round) {
        std::vector<PictureSlot> slotList;
        // The upper bound is exclusive, so a layout has 1 to 11 slots.
        const int count = random.bounded(1, 12);
        for (int i = 0; i < count; ++i) {
            // About one slot in four is long, 100 to 299 frames against 1 to 29. A long early slot
            // can still cover a frame after several short ones have started and ended, which a
            // search that stops too soon would miss.
            const bool isLong = random.bounded(4) == 0;
            slotList.push_back(placed(random.bounded(0, 400),
                                      isLong ? random.bounded(100, 300) : random.bounded(1, 30)));
        }
        const auto resolved = TimelineResolver::resolve(timeline(slotList));
        for (const auto& a : resolved.placements()) {
            std::vector<QUuid> overlapping;
            // The outer loop runs over the list, which puts the expected IDs in list order;
            // looping over the placements alone would give them by start.
            for (const auto& listed : slotList) {
                for (const auto& b : resolved.placements()) {
                    // Two half-open ranges share a frame exactly when each starts before the other
                    // ends. Ranges that merely touch fail this test.
                    if (b.id == listed.id && b.id != a.id && a.startFrame < b.endFrameExclusive() &&
                        b.startFrame < a.endFrameExclusive()) {
                        overlapping.push_back(b.id);
                    }
                }
            }
            ASSERT_EQ(resolved.diagnostics(a.id).overlappingItemIDs, overlapping);
        }
        // Starts reach 399 and lengths 299, so no slot ends later than 698. The range from -2 to
        // 719 therefore includes frames before and after any layout.
        for (int64_t frame = -2; frame < 720; ++frame) {
            std::optional<TimelinePlacement> expected;
            for (const auto& p : resolved.placements()) {
                // Keeps the covering placement with the smallest list index, whatever order the
                // placements are visited in.
                if (p.startFrame <= frame && frame < p.endFrameExclusive() &&
                    (!expected || p.itemIndex < expected->itemIndex)) {
                    expected = p;
                }
            }
            const auto answer = resolved.resolve(frame);
            if (expected) {
                // Movie and timeline both run at 25 fps here, so the local frame is simply the
                // distance from the start.
                ASSERT_EQ(answer, TimelineResolution::item(
                                      expected->id, MediaTime(frame - expected->startFrame, 25),
                                      frame - expected->startFrame))
                    << "round " << round << " frame " << frame;
            } else if (frame < resolved.firstStartFrame()) {
                ASSERT_EQ(answer.kind, Kind::beforeFirst);
            } else if (frame >= resolved.lastEndFrameExclusive()) {
                ASSERT_EQ(answer.kind, Kind::afterLast);
            } else {
                // What remains lies between the first start and the last end with no slot covering
                // it.
                ASSERT_EQ(answer.kind, Kind::gap) << "round " << round << " frame " << frame;
            }
        }
    }
}
