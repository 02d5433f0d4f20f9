// What plays at a DAW frame is asked for every time-display message, and the whole timeline
// is resolved again after every edit; both must stay far below a frame's duration.
#include "Timecode/SMPTETimecode.h"
#include "Timeline/TimelineResolver.h"

#include <benchmark/benchmark.h>

namespace {

// Slots of 30 s to 2 min laid back to back from one hour, every fifth one overlapping its
// predecessor by 10 s, as a reel-by-reel timeline with a few alternates looks.
VideoTimeline makeTimeline(int slotCount) {
    const FrameRate& rate = FrameRate::fps25();
    VideoTimeline timeline;
    timeline.frameRate = rate;
    timeline.isFrameRateEstablished = true;
    int64_t cursor = 25 * 3600;
    for (int i = 0; i < slotCount; ++i) {
        const int64_t seconds = 30 + (i * 37) % 90;
        if (i % 5 == 4) {
            cursor -= 250;
        }
        PictureVersion version;
        version.id = QUuid::createUuid();
        version.bookmark = QByteArray(64, 'b');
        version.displayName = QStringLiteral("reel %1.mov").arg(i);
        MediaInfo info;
        info.url = QStringLiteral("/media/reel %1.mov").arg(i);
        info.frameRate = i % 7 == 3 ? FrameRate::fps24() : rate;
        info.duration = MediaTime(seconds * 600, 600);
        version.mediaInfo = info;
        timeline.items.push_back(
            PictureSlot::make(std::nullopt, std::nullopt,
                              SMPTETimecode::fromAbsoluteFrames(cursor, rate)->description(), true,
                              false, false, {version}));
        cursor += seconds * 25;
    }
    return timeline;
}

void BM_ResolveFrame(benchmark::State& state) {
    const auto resolved = TimelineResolver::resolve(makeTimeline(static_cast<int>(state.range(0))));
    const int64_t first = resolved.firstStartFrame() - 100;
    const int64_t range = resolved.lastEndFrameExclusive() + 100 - first;
    // A stride that is prime to the range visits frames all over the timeline.
    int64_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolved.resolve(first + offset));
        offset = (offset + 7919) % range;
    }
}
BENCHMARK(BM_ResolveFrame)->Arg(10)->Arg(100)->Arg(1000);

void BM_ResolveTimeline(benchmark::State& state) {
    const auto timeline = makeTimeline(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(TimelineResolver::resolve(timeline));
    }
}
BENCHMARK(BM_ResolveTimeline)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
