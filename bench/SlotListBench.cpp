// The slot list of the control bar for a timeline of 200 slots of three versions each: how long
// opening the panel takes (the view made, laid out and shown), and one hover step of a live
// reorder, in which a dragged slot entering another pocket moves through the model's timeline
// hub and the list follows the new order.
#include "Model/AppModel.h"
#include "Model/AppModelTestSupport.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/SlotList/TimelineSlotPocket.h"
#include "UI/SlotList/VideoTimelineListView.h"
#include "WidgetBenchSupport.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int slotCount = 200;
constexpr int versionsPerSlot = 3;

VideoTimeline largeTimeline() {
    std::vector<PictureSlot> placed;
    for (int i = 0; i < slotCount; ++i) {
        std::vector<PictureVersion> versions;
        for (int v = 0; v < versionsPerSlot; ++v) {
            versions.push_back(TimelineTestSupport::inspected(
                QStringLiteral("reel %1 %2").arg(i).arg(v), FrameRate::fps25(), 10));
        }
        const QString start =
            SMPTETimecode::fromAbsoluteFrames(3600 * 25 + i * 250, FrameRate::fps25())
                ->description();
        placed.push_back(TimelineTestSupport::slot(start, std::move(versions)));
    }
    return TimelineTestSupport::timeline(std::move(placed));
}

struct Fixture {
    Fixture()
        : model(h.make()) {
        AppModelTestSupport::publishTimeline(model, largeTimeline());
    }
    std::unique_ptr<VideoTimelineListView> open() {
        auto view = std::make_unique<VideoTimelineListView>(
            VideoTimelineListView::Services{model.timelineEditor(), model.movieIntake(),
                                            model.panels()},
            AppLanguage::english, [] { return AppLanguage::english; });
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
    AppModelTestSupport::Harness h;
    AppModel& model;
};

void BM_OpenSlotListOf200SlotsOf3Versions(benchmark::State& state) {
    widgetApplication();
    Fixture fixture;
    for (auto _ : state) {
        std::unique_ptr<VideoTimelineListView> view = fixture.open();
        benchmark::DoNotOptimize(view->pockets().size());
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSlotListOf200SlotsOf3Versions)->Unit(benchmark::kMillisecond);

void BM_LiveReorderHoverStep(benchmark::State& state) {
    widgetApplication();
    Fixture fixture;
    std::unique_ptr<VideoTimelineListView> view = fixture.open();
    const QUuid dragged = fixture.model.timelineEditor().timeline().items.front().id;
    const std::unique_ptr<QMimeData> data(view->beginDrag(SlotDragPayload::slot(dragged)));
    bool toLast = true;
    for (auto _ : state) {
        // Back and forth between the two ends: each step moves the slot across the whole list.
        const auto& items = fixture.model.timelineEditor().timeline().items;
        TimelineSlotPocket* target = view->pocket(toLast ? items.back().id : items.front().id);
        QDragEnterEvent enter(QPoint(10, 2), Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(target, &leave);
        toLast = !toLast;
    }
    view->endDrag();
}
BENCHMARK(BM_LiveReorderHoverStep)->Unit(benchmark::kMillisecond);

} // namespace
