// A cache hit reads one record of about 9 MB for an hour of 48 kHz audio; it should cost little
// more than reading the file. Every store lists the folder for its cleanup, so its cost grows
// with the number of cached files.
#include "Waveform/WaveformCache.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// An hour of a 48 kHz track as the analysis lays it out: 720,000 buckets, 168,751 spectral
// frames of 24 bands and 720,001 colours.
WaveformAnalysisData analysis(double seconds) {
    WaveformAnalysisData data;
    data.renderIdentity = QUuid::createUuid();
    data.assetDuration = seconds;
    data.amplitudeBucketsPerSecond = 200;
    const auto buckets = static_cast<size_t>(
        WaveformAnalysisData::amplitudeBucketCount(seconds, data.amplitudeBucketsPerSecond));
    data.amplitudeMin.resize(buckets);
    data.amplitudeMax.resize(buckets);
    for (size_t i = 0; i < buckets; ++i) {
        data.amplitudeMin[i] = static_cast<int16_t>(-static_cast<int>(i % 30000));
        data.amplitudeMax[i] = static_cast<int16_t>(i % 30000);
    }
    data.spectralFramesPerSecond = 46.875;
    data.spectralBandCount = 24;
    data.spectralBands.resize(
        static_cast<size_t>(WaveformAnalysisData::spectralFrameCount(seconds, 46.875)) * 24);
    for (size_t i = 0; i < data.spectralBands.size(); ++i) {
        data.spectralBands[i] = static_cast<uint8_t>(i * 7);
    }
    data.spectralColorsPerSecond = 200;
    data.spectralColors.resize(
        static_cast<size_t>(*WaveformAnalysisData::expectedColorFrameCount(seconds, 200)) * 3);
    for (size_t i = 0; i < data.spectralColors.size(); ++i) {
        data.spectralColors[i] = static_cast<uint8_t>(i * 13);
    }
    data.sampleRate = 48000;
    data.channelCount = 2;
    data.audioTrackID = 1;
    return data;
}

WaveformCacheFingerprint fingerprint(int index) {
    return {QStringLiteral("/Movies/reel%1.mov").arg(index),
            1024,
            0.5,
            1,
            48000,
            48000,
            48000,
            2,
            4,
            1,
            QStringLiteral("0/1 +inf 0")};
}

void BM_CacheLoad(benchmark::State& state) {
    const QTemporaryDir folder;
    const WaveformCache cache(folder.path(), int64_t{512} * 1024 * 1024);
    if (!cache.storeAndWait(analysis(3600), fingerprint(0))) {
        state.SkipWithError("store failed");
        return;
    }
    for (auto _ : state) {
        auto loaded = cache.loadAndWait(fingerprint(0));
        if (!loaded) {
            state.SkipWithError("load missed");
            return;
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["file_bytes"] =
        static_cast<double>(QFile(cache.fileName(fingerprint(0))).size());
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond);

// The peer of BM_CacheLoad: the same file read whole into memory.
void BM_CacheFilePlainRead(benchmark::State& state) {
    const QTemporaryDir folder;
    const WaveformCache cache(folder.path(), int64_t{512} * 1024 * 1024);
    if (!cache.storeAndWait(analysis(3600), fingerprint(0))) {
        state.SkipWithError("store failed");
        return;
    }
    for (auto _ : state) {
        QFile file(cache.fileName(fingerprint(0)));
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
}
BENCHMARK(BM_CacheFilePlainRead)->Unit(benchmark::kMillisecond);

// A one-minute record stored beside 100 others; the bound is large, so the cleanup lists and
// measures but removes nothing.
void BM_CacheStoreAndCleanup(benchmark::State& state) {
    const QTemporaryDir folder;
    const WaveformCache cache(folder.path(), int64_t{512} * 1024 * 1024);
    const auto minute = analysis(60);
    for (int i = 1; i <= 100; ++i) {
        if (!cache.storeAndWait(minute, fingerprint(i))) {
            state.SkipWithError("store failed");
            return;
        }
    }
    for (auto _ : state) {
        if (!cache.storeAndWait(minute, fingerprint(0))) {
            state.SkipWithError("store failed");
            return;
        }
    }
}
BENCHMARK(BM_CacheStoreAndCleanup)->Unit(benchmark::kMillisecond);

} // namespace
