/*
 * Builds waveform test data: one function fills an analysis with constant values, the other places
 * such an analysis on a timeline by shared pointer, so several segments can use the same one.
 */
#pragma once

#include "Waveform/WaveformTimelineMap.h"

#include <QUuid>
#include <array>
#include <cmath>
#include <memory>

// An analysis of `seconds` of audio at 200 buckets a second whose every bucket reaches
// [low, high] full scale, with one colour all along, or no colour table at all.
inline std::shared_ptr<const WaveformAnalysisData> makeSteadyAnalysis(
    double seconds, float low, float high,
    std::optional<std::array<uint8_t, 3>> color = std::array<uint8_t, 3>{200, 40, 90}) {
    auto data = std::make_shared<WaveformAnalysisData>();
    // A fresh identity each time, so two analyses made from equal arguments still differ in it.
    data->renderIdentity = QUuid::createUuid();
    data->assetDuration = seconds;
    data->amplitudeBucketsPerSecond = 200;
    const auto buckets =
        static_cast<size_t>(WaveformAnalysisData::amplitudeBucketCount(seconds, 200));
    data->amplitudeMin.assign(buckets, WaveformAnalysisData::storedAmplitude(low));
    data->amplitudeMax.assign(buckets, WaveformAnalysisData::storedAmplitude(high));
    // Without a colour, the colour rate and table keep their defaults.
    if (color) {
        const auto frames =
            static_cast<size_t>(*WaveformAnalysisData::expectedColorFrameCount(seconds, 200));
        data->spectralColorsPerSecond = 200;
        // Each frame appends three bytes to one flat table, so 10 frames give 30 bytes.
        for (size_t f = 0; f < frames; ++f) {
            data->spectralColors.insert(data->spectralColors.end(), color->begin(), color->end());
        }
    }
    data->sampleRate = 48000;
    data->channelCount = 1;
    return data;
}

// Every call makes a new id, even for the same analysis and times.
inline WaveformTimelineSegment makeSegment(double start, double duration,
                                           std::shared_ptr<const WaveformAnalysisData> analysis) {
    return WaveformTimelineSegment{QUuid::createUuid(), start, duration, std::move(analysis)};
}
