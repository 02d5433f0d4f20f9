// The planner window under the current-timecode scheme: every DAW timecode that moves a start
// re-places the plan, and the table, the controls and the preview strip follow the publish.
// One such step for 100 new slots over a timeline of 100 slots must fit in a frame (16 ms).
#include "Import/ImportFileAccess.h"
#include "Import/ImportPlanModel.h"
#include "Platform/PublishedAppLanguage.h"
#include "Platform/UserDefaults.h"
#include "ReelTimelineFixture.h"
#include "UI/ImportPlanner/ImportPlannerTable.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "WidgetBenchSupport.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Slots an hour apart with one inspected file each.
VideoTimeline timelineOf(int slotCount) {
    VideoTimeline timeline;
    timeline.frameRate = FrameRate::fps25();
    timeline.isFrameRateEstablished = true;
    for (int i = 0; i < slotCount; ++i) {
        PictureVersion version = PictureVersion::forMovieFile(
            QStringLiteral("/media/timeline/slot %1.mov").arg(i), QByteArray(64, 'b'), false);
        version.mediaInfo = inspectedMovie(600);
        // The start is a whole number of hours: 90000 frames are one hour at 25 fps, so slot 3
        // starts at frame 270000, which is 03:00:00:00. The modulus keeps the hour at 98 or below,
        // so slot 99 wraps round and shares the start of slot 0.
        timeline.items.push_back(PictureSlot::make(
            std::nullopt, std::nullopt,
            SMPTETimecode::fromAbsoluteFrames(int64_t(i % 99) * 90000, FrameRate::fps25())
                ->description(),
            true, false, false, {version}));
    }
    return timeline;
}

// Only the handing over of a timecode is timed; the plan, its inspections and the shown window are
// set up once before the loop.
void BM_PlannerWindowFollowsOneDawTimecode(benchmark::State& state) {
    widgetApplication();
    QList<QUrl> urls;
    for (int i = 0; i < 100; ++i) {
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/media/export/Clip %1.mov").arg(i)));
    }
    const VideoTimeline timeline = timelineOf(100);
    ImportPlanModel plan(ImportPlanOpening::of(urls, timeline, std::nullopt), timeline, nullptr,
                         std::make_shared<ImportFileAccess>(),
                         SMPTETimecode::fromAbsoluteFrames(90000, FrameRate::fps25()).value(),
                         ImportSchemeKind::fromCurrentTC, "01:00:00:00", "00:10:00:00");
    // The clips are just paths, so each row is given a finished inspection by its id.
    for (const ImportPlanRow& row : plan.allRows()) {
        plan.setInspection(ImportPlanRow::Inspection::ready(inspectedMovie(120), true), row.id);
    }
    // The measured load depends on grouping giving each clip a slot of its own. After
    // SkipWithError the function runs on, but the loop below makes no iterations.
    if (plan.newSlots().size() != 100 || plan.timelineSlots().size() != 100) {
        state.SkipWithError("the plan does not hold 100 new and 100 existing slots");
    }
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.plist"));
    PublishedAppLanguage language(defaults);
    // The view is declared after the plan and the language it is given, so it is destroyed before
    // them.
    ImportPlannerView view(
        plan, language, [] {}, [] {});
    view.resize(860, 520);
    view.show();
    int64_t frame = 90000;
    for (auto _ : state) {
        // The frame is raised before use: the first pass sends 90001, or 01:00:00:01, one past the
        // timecode the plan opened with, and no pass repeats a timecode.
        plan.receiveIncomingTimecode(
            SMPTETimecode::fromAbsoluteFrames(++frame, FrameRate::fps25()).value());
    }
}
BENCHMARK(BM_PlannerWindowFollowsOneDawTimecode)->Unit(benchmark::kMillisecond);

// Times the table by itself: with the hour grid and no incoming timecode, nothing in the loop
// changes the plan, so each pass rebuilds from the same slots.
void BM_TableRebuild(benchmark::State& state) {
    widgetApplication();
    QList<QUrl> urls;
    for (int i = 0; i < 100; ++i) {
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/media/export/Clip %1.mov").arg(i)));
    }
    const VideoTimeline timeline = timelineOf(100);
    ImportPlanModel plan(ImportPlanOpening::of(urls, timeline, std::nullopt), timeline, nullptr,
                         std::make_shared<ImportFileAccess>(), std::nullopt,
                         ImportSchemeKind::hourGrid, "01:00:00:00", "00:10:00:00");
    // Declared before the table so that it outlives it.
    ImportPlannerTable::State tableState;
    ImportPlannerTable table(plan, AppLanguage::english, tableState);
    table.resize(860, 400);
    table.show();
    for (auto _ : state) {
        table.rebuild();
    }
}
BENCHMARK(BM_TableRebuild)->Unit(benchmark::kMillisecond);

} // namespace
