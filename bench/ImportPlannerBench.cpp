// The planner groups a dropped batch once at opening, re-places the whole plan after every
// change (and, under the current-timecode scheme, for every DAW timecode that moves), and the
// planner window reads the derived lists and the preview on every redraw.
#include "Import/ImportFileAccess.h"
#include "Import/ImportPlanModel.h"
#include "Import/ImportPlanner.h"
#include "ReelTimelineFixture.h"

#include <QStringList>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Names as a batch from an editor's export folder comes: episodes in versions, dated reels,
// plain cuts with version tags and a few stray files.
QString realisticName(int i) {
    switch (i % 6) {
    case 0:
        return QStringLiteral("Show_S01E%1_Cut_v%2.mov")
            .arg(i / 6 % 40 + 1, 2, 10, QChar('0'))
            .arg(i % 4 + 1);
    case 1:
        return QStringLiteral("Reel %1 2024-05-%2.mov")
            .arg(i / 6 + 1)
            .arg(i % 28 + 1, 2, 10, QChar('0'));
    case 2:
        return QStringLiteral("Trailer Final rev%1 %2.mp4").arg(i % 3 + 1).arg(i / 6);
    case 3:
        return QStringLiteral("Сцена %1 версия v%2.mov").arg(i / 6 + 1).arg(i % 5);
    case 4:
        return QStringLiteral("ep%1.mov").arg(i + 100);
    default:
        return QStringLiteral("notes %1.txt").arg(i);
    }
}

std::vector<ImportPlanRow> realisticRows(int count) {
    std::vector<ImportPlanRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString name = realisticName(i);
        ImportPlanRow row;
        row.id = QUuid::createUuid();
        row.url = QUrl::fromLocalFile(QStringLiteral("/media/export/") + name);
        row.inspection = name.endsWith(QLatin1String(".txt"))
                             ? ImportPlanRow::Inspection::notAVideo()
                             : ImportPlanRow::Inspection::pending();
        row.episodeNumber = ImportPlanner::episodeNumber(name);
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_GroupIntoSlots(benchmark::State& state) {
    const std::vector<ImportPlanRow> rows = realisticRows(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ImportPlanner::groupIntoSlots(rows));
    }
}
BENCHMARK(BM_GroupIntoSlots)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Slots an hour apart, each with three versions of files that were inspected.
VideoTimeline timelineOf(int slotCount) {
    VideoTimeline timeline;
    timeline.frameRate = FrameRate::fps25();
    timeline.isFrameRateEstablished = true;
    for (int i = 0; i < slotCount; ++i) {
        std::vector<PictureVersion> versions;
        for (int v = 0; v < 3; ++v) {
            PictureVersion version = PictureVersion::forMovieFile(
                QStringLiteral("/media/timeline/slot %1 v%2.mov").arg(i).arg(v),
                QByteArray(64, 'b'), false);
            version.mediaInfo = inspectedMovie(600 + i);
            versions.push_back(std::move(version));
        }
        timeline.items.push_back(PictureSlot::make(
            std::nullopt, std::nullopt,
            SMPTETimecode::fromAbsoluteFrames(int64_t(i % 99) * 90000, FrameRate::fps25())
                ->description(),
            true, false, false, std::move(versions)));
    }
    return timeline;
}

// Realistic names group into fewer slots; numbered clips give one new slot per file.
QList<QUrl> urlsOf(int count, bool oneSlotPerFile) {
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const QString name =
            oneSlotPerFile ? QStringLiteral("Clip %1.mov").arg(i) : realisticName(i);
        urls.push_back(QUrl::fromLocalFile(QStringLiteral("/media/export/") + name));
    }
    return urls;
}

std::unique_ptr<ImportPlanModel> openPlan(int fileCount, int timelineSlots, ImportSchemeKind scheme,
                                          std::optional<SMPTETimecode> incoming,
                                          bool oneSlotPerFile = false) {
    auto access = std::make_shared<ImportFileAccess>();
    const VideoTimeline timeline = timelineOf(timelineSlots);
    auto plan = std::make_unique<ImportPlanModel>(
        ImportPlanOpening::of(urlsOf(fileCount, oneSlotPerFile), timeline, std::nullopt), timeline,
        nullptr, access, incoming, scheme, "01:00:00:00", "00:10:00:00");
    for (const ImportPlanRow& row : plan->allRows()) {
        if (row.inspection.kind == ImportPlanRow::Inspection::Kind::pending) {
            plan->setInspection(ImportPlanRow::Inspection::ready(inspectedMovie(120), true),
                                row.id);
        }
    }
    return plan;
}

void BM_ReplacePerDawTimecode(benchmark::State& state) {
    const auto plan =
        openPlan(200, 200, ImportSchemeKind::fromCurrentTC,
                 SMPTETimecode::fromAbsoluteFrames(90000, FrameRate::fps25()).value());
    int64_t frame = 90000;
    for (auto _ : state) {
        // Each timecode is a frame on from the last, as the DAW sends them while it rolls.
        plan->receiveIncomingTimecode(
            SMPTETimecode::fromAbsoluteFrames(++frame, FrameRate::fps25()).value());
    }
}
BENCHMARK(BM_ReplacePerDawTimecode)->Unit(benchmark::kMillisecond);

void BM_DerivedListsAndPreview(benchmark::State& state) {
    const auto plan = openPlan(100, 100, ImportSchemeKind::hourGrid, std::nullopt,
                               /*oneSlotPerFile=*/true);
    if (plan->newSlots().size() != 100) {
        state.SkipWithError("the plan does not hold 100 new slots");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(plan->checkedSlots());
        benchmark::DoNotOptimize(plan->newSlotCount());
        benchmark::DoNotOptimize(plan->newVersionCount());
        benchmark::DoNotOptimize(plan->slotsAwaitingTimecode());
        benchmark::DoNotOptimize(plan->automaticallyGroupedSlots());
        benchmark::DoNotOptimize(plan->plannedSlotIDs());
        benchmark::DoNotOptimize(plan->previewTimeline());
    }
}
BENCHMARK(BM_DerivedListsAndPreview)->Unit(benchmark::kMicrosecond);

} // namespace
