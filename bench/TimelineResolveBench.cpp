// What plays at a DAW frame is asked for every time-display message, and the whole timeline
// is resolved again after every edit; both must stay far below a frame's duration.
#include "ReelTimelineFixture.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/TimelineResolver.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ResolveFrame(benchmark::State& state) {
    const auto resolved =
        TimelineResolver::resolve(reelTimeline(static_cast<int>(state.range(0)), ReelRates::mixed));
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
    const auto timeline = reelTimeline(static_cast<int>(state.range(0)), ReelRates::mixed);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TimelineResolver::resolve(timeline));
    }
}
BENCHMARK(BM_ResolveTimeline)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
