// Every mouse move of a navigator card drag runs one drag step and lays the strip out again
// over the timeline as it would be after the move, resolved afresh for its overlap colours; at
// the pointer's rate this must stay far below a display frame.
#include "Navigator/PictureNavigatorGeometry.h"
#include "ReelTimelineFixture.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/TimelineResolver.h"
#include "UI/Navigator/PictureNavigatorStripLayout.h"

#include <benchmark/benchmark.h>

namespace {

struct DragFixture {
    explicit DragFixture(int slotCount)
        : timeline(reelTimeline(slotCount, ReelRates::uniform)) {
        inputs.timeline = timeline;
        inputs.resolved = TimelineResolver::resolve(timeline);
        palette.accent = QColor(10, 132, 255);
        palette.primary = Qt::white;
        palette.secondary = QColor(255, 255, 255, 140);
        palette.textBackground = Qt::black;
        palette.red = Qt::red;
        palette.orange = QColor(255, 159, 10);
        resting = PictureNavigatorGeometry(timeline, inputs.resolved, width, inputs.snap);
        // The middle card is dragged.
        session = PictureNavigatorDragSession::starting(resting.cards[resting.cards.size() / 2],
                                                        inputs.snap, timeline.frameRate);
    }

    static constexpr double width = 1200;
    VideoTimeline timeline;
    PictureNavigatorStripLayout::Inputs inputs;
    PictureNavigatorStripLayout::Palette palette;
    PictureNavigatorGeometry resting;
    PictureNavigatorDragSession session;
};

// The drag step, the landing timeline's resolution and the geometry over it.
void BM_DragStepGeometry(benchmark::State& state) {
    DragFixture fixture(static_cast<int>(state.range(0)));
    double travel = 0;
    for (auto _ : state) {
        travel = travel > 300 ? -300 : travel + 7;
        fixture.session.drag(travel, fixture.resting, true);
        const VideoTimeline landing =
            PictureNavigatorStripLayout::landingTimeline(fixture.timeline, fixture.session);
        const PictureNavigatorGeometry geometry(
            fixture.timeline, TimelineResolver::resolve(landing), fixture.width,
            fixture.inputs.snap,
            PictureNavigatorGeometry::FrameRange{
                std::min(fixture.session.freeFrame, fixture.session.snappedFrame),
                std::max(fixture.session.freeFrame, fixture.session.snappedFrame) +
                    fixture.session.frameSpan});
        benchmark::DoNotOptimize(geometry.cards.data());
    }
}
BENCHMARK(BM_DragStepGeometry)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// The same with everything the strip decides to draw: colours, labels and help of every card.
void BM_DragStepLayout(benchmark::State& state) {
    DragFixture fixture(static_cast<int>(state.range(0)));
    double travel = 0;
    for (auto _ : state) {
        travel = travel > 300 ? -300 : travel + 7;
        fixture.session.drag(travel, fixture.resting, true);
        const PictureNavigatorStripLayout layout(fixture.inputs, fixture.width, fixture.palette,
                                                 fixture.session);
        benchmark::DoNotOptimize(layout.cards().data());
    }
}
BENCHMARK(BM_DragStepLayout)->Arg(10)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

} // namespace
