/*
 * Feeds hand-picked drifts and timestamps to the drift monitor, and hand-picked samples to the
 * playback metrics, and compares exact results. The monitor sorts a drift into dead zone,
 * observation or hard resync, and counts consecutive large drifts between calls, so the order of
 * observations matters. A hard resync starts a cooldown measured from its own timestamp. The
 * metrics tests fix the percentile rule, the summary text and how resync intervals are collected.
 */
#include "Playback/DriftMonitor.h"
#include "Playback/PlaybackMetrics.h"
#include "support/HostClockUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace HostClockUnits;

namespace {

using Decision = DriftMonitor::Decision;

// Feeds the drifts 40 ms apart, beginning at start, and returns one decision per drift. Three
// drifts therefore span 80 ms.
std::vector<Decision> run(DriftMonitor& monitor, const std::vector<double>& drifts,
                          uint64_t start = 100 * s) {
    std::vector<Decision> decisions;
    for (size_t i = 0; i < drifts.size(); ++i) {
        decisions.push_back(monitor.observe(drifts[i], start + i * 40'000'000));
    }
    return decisions;
}

} // namespace

TEST(DriftMonitor, DeadZoneAndThresholdBoundaries) {
    struct Case {
        double drift;
        Decision decision;
    };
    // Both limits include their own value: 0.75 is still inside the dead zone, and 2.0 is already
    // large but only the first in a row, so it is just observed. NaN must not pass as being in
    // sync.
    const Case cases[] = {{0.75, Decision::insideDeadZone}, {-0.75, Decision::insideDeadZone},
                          {0.7500001, Decision::observe},   {1.999, Decision::observe},
                          {2.0, Decision::observe},         {NAN, Decision::observe}};
    for (const auto& c : cases) {
        DriftMonitor monitor(PlaybackSyncConfiguration::conservativeInitial());
        EXPECT_EQ(monitor.observe(c.drift, s), c.decision) << c.drift;
    }
    DriftMonitor monitor(PlaybackSyncConfiguration::conservativeInitial());
    monitor.observe(2.0, s);
    EXPECT_EQ(monitor.consecutiveLargeMeasurements, 1); // 2.0 counts as large
    monitor.observe(1.999, s);
    EXPECT_EQ(monitor.consecutiveLargeMeasurements, 0);
}

TEST(DriftMonitor, HardResyncNeedsThreeLargeInARow) {
    const auto config = PlaybackSyncConfiguration::conservativeInitial();
    DriftMonitor a(config);
    EXPECT_EQ(run(a, {2.5, 2.5, 2.5}),
              (std::vector{Decision::observe, Decision::observe, Decision::hardResync}));
    DriftMonitor b(config);
    // The 1.0 breaks the row, so the two drifts after it count as one and two. The next call
    // supplies the third.
    EXPECT_EQ(run(b, {2.5, 1.0, 2.5, 2.5}), std::vector(4, Decision::observe));
    EXPECT_EQ(b.observe(2.5, 101 * s), Decision::hardResync);
    DriftMonitor c(config);
    // Size alone decides: large drifts of alternating sign still add up.
    EXPECT_EQ(run(c, {-3.0, 3.0, -3.0}).back(), Decision::hardResync);
}

TEST(DriftMonitor, CooldownAfterHardResync) {
    DriftMonitor monitor(PlaybackSyncConfiguration::conservativeInitial());
    run(monitor, {3, 3, 3}, 10 * s);
    // The third drift triggers the resync, so t is 10 s + 80 ms. Reading the optional relies on
    // that resync having happened.
    const uint64_t t = *monitor.lastHardResyncAtNanoseconds;
    EXPECT_EQ(monitor.observe(10, t + 999'999'999), Decision::cooldown);
    EXPECT_EQ(monitor.consecutiveLargeMeasurements, 0);
    EXPECT_EQ(monitor.observe(10, t + s), Decision::observe); // judged, counts as large
    EXPECT_EQ(monitor.consecutiveLargeMeasurements, 1);
    EXPECT_EQ(monitor.observe(10, t + s / 2), Decision::cooldown); // neither counts nor clears
    EXPECT_EQ(monitor.consecutiveLargeMeasurements, 1);
    EXPECT_EQ(monitor.observe(10, t - 1), Decision::observe); // earlier: judged normally
    EXPECT_EQ(monitor.consecutiveLargeMeasurements, 2);
}

TEST(PlaybackMetrics, PercentileIsNearestRankUpwards) {
    EXPECT_EQ(PlaybackMetrics::percentile({}, 0.5), 0.0);
    for (double p : {0.0, 0.5, 0.95, 1.0}) {
        EXPECT_EQ(PlaybackMetrics::percentile({7.0}, p), 7.0);
    }
    // The zero-based index is ceil((n - 1) × p): here ceil(1 × 0.5) = 1, the second value.
    EXPECT_EQ(PlaybackMetrics::percentile({1.0, 2.0}, 0.5), 2.0);
    std::vector<double> twenty;
    for (int i = 1; i <= 20; ++i) {
        twenty.push_back(i);
    }
    EXPECT_EQ(PlaybackMetrics::percentile(twenty, 0.95), 20.0); // ceil(19 × 0.95) = 19
    twenty.push_back(21);
    EXPECT_EQ(PlaybackMetrics::percentile(twenty, 0.95), 20.0); // ceil(20 × 0.95) = 19
}

TEST(PlaybackMetrics, Summaries) {
    PlaybackMetrics metrics;
    metrics.driftSamples = {0.5, -1.0, 2.0};
    // The average keeps signs: (0.5 - 1.0 + 2.0) / 3 = 0.5. The other figures use the sizes 0.5,
    // 1.0 and 2.0, where the median has index 1 and p95 has index ceil(2 × 0.95) = 2.
    EXPECT_EQ(metrics.summary(), "samples=3 average_drift=0.500fr median_abs=1.000fr "
                                 "p95_abs=2.000fr maximum_abs=2.000fr hard_resyncs=0 "
                                 "average_resync_interval=n/a");
    metrics.recordHardResync(5 * s);
    EXPECT_TRUE(metrics.summary().endsWith("hard_resyncs=1 average_resync_interval=n/a"));
    metrics.recordHardResync(7 * s + s / 2);
    EXPECT_TRUE(metrics.summary().endsWith("hard_resyncs=2 average_resync_interval=2.500s"));
    metrics.recordHardResync(6 * s); // earlier: counts, adds no interval, becomes the last
    EXPECT_EQ(metrics.hardResyncCount, 3);
    EXPECT_EQ(metrics.resyncIntervalsSeconds, std::vector<double>{2.5});
    EXPECT_EQ(metrics.lastResyncAtNanoseconds, 6 * s);

    metrics.reset();
    metrics.hardResyncCount = 2;
    // Without samples the drift figures and the interval are left out, even though resyncs were
    // counted.
    EXPECT_EQ(metrics.summary(), "samples=0 hard_resyncs=2");
}
