#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The drift measurements and hard resyncs of one playback session, summarised
// in one log line when the session ends.
struct PlaybackMetrics {
    std::vector<double> driftSamples;
    int64_t hardResyncCount = 0;
    std::vector<double> resyncIntervalsSeconds;
    std::optional<uint64_t> lastResyncAtNanoseconds;

    void reset();
    void recordHardResync(uint64_t atNanoseconds);
    QString summary() const;

    // Nearest rank taken upwards on 0…n − 1 of an ascending list; 0 for an empty one.
    static double percentile(const std::vector<double>& ascending, double fraction);
};
