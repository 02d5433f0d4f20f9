/*
 * Checks how the evaluator picks what the video surface shows from a resolved timeline, the number
 * of slots and an optional DAW timecode. The decisions run in order: no slots, then no placements,
 * then the position against the placements, with the first placement standing in when the timecode
 * is missing or at another rate. In these cases variable-rate diagnostics only ever replace the
 * ready state. The last test covers equality of the state values themselves.
 */
#include "Playback/VideoSurfaceStateEvaluator.h"

#include <gtest/gtest.h>

namespace {

// value() needs a successful parse, so the literal must be valid at the given rate. The rate stays
// part of the timecode, so the same digits can be tried at different rates.
SMPTETimecode timecode(const char* text, const FrameRate& rate = FrameRate::fps25()) {
    return SMPTETimecode::parse(QString::fromLatin1(text), rate).value();
}

// start and span are frame counts at 25 fps and the end is exclusive: start 0 with span 100 covers
// frames 0 to 99.
TimelinePlacement placement(const QUuid& id, int64_t index, int64_t start, int64_t span) {
    return TimelinePlacement{id, index, start, span, FrameRate::fps25()};
}

TimelineItemDiagnostics variableRate() {
    TimelineItemDiagnostics diagnostics;
    diagnostics.isVariableFrameRate = true;
    return diagnostics;
}

const QUuid first = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));
const QUuid second = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000002}"));

// 25 fps: 01:00:00:00 is frame 90 000; 2 500 frames end before 01:01:40:00.
ResolvedTimeline oneHourSlot(bool isVariableRate) {
    QHash<QUuid, TimelineItemDiagnostics> diagnostics;
    diagnostics.insert(first, isVariableRate ? variableRate() : TimelineItemDiagnostics{});
    return ResolvedTimeline(FrameRate::fps25(), {placement(first, 0, 90'000, 2'500)}, diagnostics);
}

} // namespace

TEST(VideoSurfaceStateEvaluatorTest, DawPositionAroundOnePlacedSlot) {
    const VideoSurfaceStateEvaluator evaluator;
    struct Case {
        const char* dawTimecode;
        bool isVariableRate;
        VideoSurfaceState expected;
    };
    // Only a position inside the slot is affected by the variable-rate flag, so the flagged rows
    // at 00:00:00:00 and 23:00:00:00 still give beforeStart and afterEnd. afterEnd carries the
    // last frame in the slot, not the exclusive end: 90 000 + 2 500 - 1 = 92 499, which is
    // 01:01:39:24.
    const std::vector<Case> cases{
        {"00:59:59:24", false, VideoSurfaceState::beforeStart(timecode("01:00:00:00"))},
        {"00:00:00:00", true, VideoSurfaceState::beforeStart(timecode("01:00:00:00"))},
        {"01:00:00:00", false, VideoSurfaceState::ready()},
        {"01:01:39:24", false, VideoSurfaceState::ready()},
        {"01:01:39:24", true, VideoSurfaceState::variableFrameRate()},
        {"01:01:40:00", false, VideoSurfaceState::afterEnd(timecode("01:01:39:24"))},
        {"23:00:00:00", true, VideoSurfaceState::afterEnd(timecode("01:01:39:24"))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(evaluator.evaluate(oneHourSlot(c.isVariableRate), 1, timecode(c.dawTimecode)),
                  c.expected)
            << c.dawTimecode << " gave "
            << evaluator.evaluate(oneHourSlot(c.isVariableRate), 1, timecode(c.dawTimecode))
                   .description()
                   .toStdString();
    }
}

TEST(VideoSurfaceStateEvaluatorTest, SlotCountAndPlacementsComeBeforeThePosition) {
    const VideoSurfaceStateEvaluator evaluator;
    // No slots at all: nothing to show, whatever the DAW says or the resolution holds.
    EXPECT_EQ(evaluator.evaluate(oneHourSlot(false), 0, timecode("01:00:00:00")),
              VideoSurfaceState::noVideo());
    EXPECT_EQ(evaluator.evaluate(ResolvedTimeline::empty(), 0, std::nullopt),
              VideoSurfaceState::noVideo());
    // Slots that are all disabled or cannot be placed.
    EXPECT_EQ(evaluator.evaluate(ResolvedTimeline::empty(), 3, timecode("01:00:00:00")),
              VideoSurfaceState::gap());
    // With no placement there is no first one to fall back on, so a missing timecode gives the
    // same gap as a valid one.
    EXPECT_EQ(evaluator.evaluate(ResolvedTimeline::empty(), 3, std::nullopt),
              VideoSurfaceState::gap());
}

TEST(VideoSurfaceStateEvaluatorTest, GapBetweenPlacementsAndVariableRateWhileStandingOnIt) {
    QHash<QUuid, TimelineItemDiagnostics> diagnostics;
    diagnostics.insert(first, TimelineItemDiagnostics{});
    diagnostics.insert(second, variableRate());
    // At 25 fps the slots cover frames 0 to 99 and 200 to 299, leaving 100 to 199 empty. The four
    // positions below are the edges: 00:00:03:24 is frame 99, 00:00:04:00 is 100, 00:00:07:24 is
    // 199 and 00:00:08:00 is 200.
    const ResolvedTimeline timeline(FrameRate::fps25(),
                                    {placement(first, 0, 0, 100), placement(second, 1, 200, 100)},
                                    diagnostics);
    const VideoSurfaceStateEvaluator evaluator;
    EXPECT_EQ(evaluator.evaluate(timeline, 2, timecode("00:00:03:24")), VideoSurfaceState::ready());
    EXPECT_EQ(evaluator.evaluate(timeline, 2, timecode("00:00:04:00")), VideoSurfaceState::gap());
    EXPECT_EQ(evaluator.evaluate(timeline, 2, timecode("00:00:07:24")), VideoSurfaceState::gap());
    EXPECT_EQ(evaluator.evaluate(timeline, 2, timecode("00:00:08:00")),
              VideoSurfaceState::variableFrameRate());
}

TEST(VideoSurfaceStateEvaluatorTest, WithoutAUsableTimecodeTheFirstPlacementDecides) {
    // The first placement (by start) has variable-rate timing, the later one not; a position
    // that would fall in the gap or on the second slot is not looked at.
    QHash<QUuid, TimelineItemDiagnostics> diagnostics;
    diagnostics.insert(first, variableRate());
    diagnostics.insert(second, TimelineItemDiagnostics{});
    // Index order is the reverse of start order here, so a choice by index would take the second
    // slot and give ready; the expected variableFrameRate shows that start decides.
    const ResolvedTimeline timeline(FrameRate::fps25(),
                                    {placement(first, 1, 0, 100), placement(second, 0, 200, 100)},
                                    diagnostics);
    const VideoSurfaceStateEvaluator evaluator;

    EXPECT_EQ(evaluator.evaluate(timeline, 2, std::nullopt),
              VideoSurfaceState::variableFrameRate());
    // 24 fps on a 25 fps timeline is not resolved.
    EXPECT_EQ(evaluator.evaluate(timeline, 2, timecode("00:00:08:10", FrameRate::fps24())),
              VideoSurfaceState::variableFrameRate());
    // Same numbers, other counting base: rates must match in all four fields.
    const FrameRate oddBase = FrameRate::make(25, 1, 30, FrameRate::CountingMode::nonDropFrame);
    // Resolved, 00:00:08:10 would be frame 8 * 25 + 10 = 210, on the second slot, and give ready.
    // variableFrameRate therefore shows that the position was set aside because of the counting
    // base of 30.
    EXPECT_EQ(evaluator.evaluate(timeline, 2, timecode("00:00:08:10", oddBase)),
              VideoSurfaceState::variableFrameRate());
    // The same position at the timeline's rate is resolved.
    EXPECT_EQ(evaluator.evaluate(timeline, 2, timecode("00:00:08:10")), VideoSurfaceState::ready());
}

TEST(VideoSurfaceStateTest, EqualityComparesPayloadsRatesIncluded) {
    const SMPTETimecode at25 = timecode("01:00:00:00");
    SMPTETimecode otherBase = at25;
    otherBase.frameRate.timecodeBase = 24;
    EXPECT_NE(VideoSurfaceState::beforeStart(at25), VideoSurfaceState::beforeStart(otherBase));
    EXPECT_NE(VideoSurfaceState::beforeStart(at25), VideoSurfaceState::afterEnd(at25));
    EXPECT_EQ(VideoSurfaceState::unsupported(std::nullopt),
              VideoSurfaceState::unsupported(std::nullopt));
    // An optional holding a null QString still has a value, so it differs from nullopt.
    EXPECT_NE(VideoSurfaceState::unsupported(QString()),
              VideoSurfaceState::unsupported(std::nullopt));
    EXPECT_NE(VideoSurfaceState::unsupported(QStringLiteral("a")),
              VideoSurfaceState::unsupported(QStringLiteral("b")));
    EXPECT_EQ(VideoSurfaceState{}, VideoSurfaceState::noVideo());
}
