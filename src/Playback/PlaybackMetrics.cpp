/*
 * Collects signed drift samples and the times of hard resyncs, then condenses them into one log
 * line. recordHardResync derives the intervals itself, while drift samples are appended straight
 * to the public vector. summary() changes nothing, so reset() has to be called before the next
 * session or its figures mix with the old ones.
 */
#include "Playback/PlaybackMetrics.h"

#include "Diagnostics/LogLine.h"
#include "Platform/NumberText.h"

#include <algorithm>
#include <cmath>

void PlaybackMetrics::reset() {
    driftSamples.clear();
    resyncIntervalsSeconds.clear();
    hardResyncCount = 0;
    lastResyncAtNanoseconds.reset();
}

void PlaybackMetrics::recordHardResync(uint64_t atNanoseconds) {
    hardResyncCount += 1;
    // The first resync has no predecessor and gives no interval. A time earlier than the last one
    // is skipped too, as the unsigned subtraction would wrap to a huge number; it still counts as
    // a resync and becomes the new reference.
    if (lastResyncAtNanoseconds && atNanoseconds >= *lastResyncAtNanoseconds) {
        resyncIntervalsSeconds.push_back(
            static_cast<double>(atNanoseconds - *lastResyncAtNanoseconds) / 1'000'000'000.0);
    }
    lastResyncAtNanoseconds = atNanoseconds;
}

double PlaybackMetrics::percentile(const std::vector<double>& ascending, double fraction) {
    if (ascending.empty()) {
        return 0.0;
    }
    const auto n = static_cast<double>(ascending.size());
    // For 10 values and 0.95, 9 × 0.95 = 8.55 rounds up to index 9, the largest. For 4 values and
    // 0.5, 1.5 rounds up to index 2, so the median is the upper middle value, not a mean.
    const auto index = static_cast<int64_t>(std::ceil((n - 1) * fraction));
    if (index <= 0) {
        return ascending.front();
    }
    // A fraction above 1 ends at the last value instead of reading past the end.
    return ascending[std::min<size_t>(ascending.size() - 1, static_cast<size_t>(index))];
}

QString PlaybackMetrics::summary() const {
    // The figures below need at least one sample: the average divides by the count and back()
    // requires an element.
    if (driftSamples.empty()) {
        return LogLine().field("samples", 0).field("hard_resyncs", hardResyncCount);
    }
    double sum = 0;
    for (double sample : driftSamples) {
        sum += sample;
    }
    // Signed, so drift to both sides cancels out: +1 and −1 average 0, while their magnitudes both
    // stay 1.
    const double average = sum / static_cast<double>(driftSamples.size());
    std::vector<double> magnitudes;
    magnitudes.reserve(driftSamples.size());
    for (double sample : driftSamples) {
        magnitudes.push_back(std::abs(sample));
    }
    // percentile() expects ascending order, and back() is the maximum only once sorted.
    std::sort(magnitudes.begin(), magnitudes.end());

    QString interval = QStringLiteral("n/a");
    if (!resyncIntervalsSeconds.empty()) {
        double intervalSum = 0;
        for (double seconds : resyncIntervalsSeconds) {
            intervalSum += seconds;
        }
        interval =
            NumberText::fixed(intervalSum / static_cast<double>(resyncIntervalsSeconds.size()), 3) +
            QLatin1Char('s');
    }

    const auto frames = [](double value) -> QString {
        return NumberText::fixed(value, 3) + QStringLiteral("fr");
    };
    return LogLine()
        .field("samples", driftSamples.size())
        .field("average_drift", frames(average))
        .field("median_abs", frames(percentile(magnitudes, 0.5)))
        .field("p95_abs", frames(percentile(magnitudes, 0.95)))
        .field("maximum_abs", frames(magnitudes.back()))
        .field("hard_resyncs", hardResyncCount)
        .field("average_resync_interval", interval);
}
