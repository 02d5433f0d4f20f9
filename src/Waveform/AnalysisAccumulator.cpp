/*
 * Reduces a stream of decoded audio to amplitude extremes per time bucket and spectral band bytes,
 * then packs both with colours into one result. make() checks the input and sizes the arrays;
 * consume() screens a buffer and passes it to consumeSamples(), which trims it to the asset's
 * duration, folds it into the buckets and feeds the same frames to the spectral processor. Buffers
 * are expected in time order, as a jump resets the spectral window. finalize() comes last, since
 * it moves the band bytes out.
 */
#include "Waveform/AnalysisAccumulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The lowest and highest of `count` (at least 1) values. Running extremes in vector registers: a
// plain loop over std::min stays one value at a time, since the compiler may not reorder float
// comparisons.
void extremaOf(const float* values, int64_t count, float& low, float& high) {
    using Float4 = float __attribute__((vector_size(16)));
    int64_t i = 0;
    low = high = values[0];
    // The first eight values seed two registers of four lanes; shorter input goes straight to the
    // plain loop at the end.
    if (count >= 8) {
        Float4 lows[2];
        Float4 highs[2];
        // Copying with memcpy allows for sample pointers that are not aligned to 16 bytes.
        std::memcpy(&lows[0], values, sizeof(Float4));
        std::memcpy(&lows[1], values + 4, sizeof(Float4));
        highs[0] = lows[0];
        highs[1] = lows[1];
        // With 19 values this handles 8 to 15, and the last loop takes 16 to 18.
        for (i = 8; i + 8 <= count; i += 8) {
            for (int l = 0; l < 2; ++l) {
                Float4 v;
                std::memcpy(&v, values + i + 4 * l, sizeof v);
                // The comparison and choice work lane by lane, so the four running extremes stay
                // separate until they are folded below.
                lows[l] = v < lows[l] ? v : lows[l];
                highs[l] = v > highs[l] ? v : highs[l];
            }
        }
        for (int l = 0; l < 2; ++l) {
            for (int k = 0; k < 4; ++k) {
                low = std::min(low, lows[l][k]);
                high = std::max(high, highs[l][k]);
            }
        }
    }
    for (; i < count; ++i) {
        low = std::min(values[i], low);
        high = std::max(high, values[i]);
    }
}

} // namespace

std::expected<std::unique_ptr<AnalysisAccumulator>, AudioWaveformAnalysisError>
AnalysisAccumulator::make(double assetDuration, const AudioTrackDescriptor& source,
                          const WaveformAnalysisConfiguration& configuration,
                          StreamingSpectralProcessor::DiagnosticCallback diagnosticFrame) {
    const AudioWaveformAnalysisError invalid{AudioWaveformAnalysisError::Kind::invalidAudioFormat,
                                             std::nullopt};
    // Writing !(x > 0) rather than x <= 0 also turns away values that are not a number.
    if (!(configuration.amplitudeBucketsPerSecond > 0) || !std::isfinite(assetDuration) ||
        !(assetDuration > 0) || assetDuration > kLongestDurationSeconds ||
        !(source.sampleRate > 0) || configuration.fftHopSize < 1 ||
        configuration.spectralBandCount < 1) {
        return std::unexpected(invalid);
    }
    std::unique_ptr<AnalysisAccumulator> accumulator(new AnalysisAccumulator());
    accumulator->m_assetDuration = assetDuration;
    accumulator->m_source = source;
    accumulator->m_configuration = configuration;
    const auto buckets = static_cast<size_t>(WaveformAnalysisData::amplitudeBucketCount(
        assetDuration, configuration.amplitudeBucketsPerSecond));
    accumulator->m_amplitudeMinimum.assign(buckets, 0.0f);
    accumulator->m_amplitudeMaximum.assign(buckets, 0.0f);
    // The flags tell a bucket that has received samples from one still holding its starting zeros.
    accumulator->m_amplitudeTouched.assign(buckets, 0);
    // One spectral frame per hop: 48000 Hz with a hop of 1024 gives 46.875 frames per second.
    accumulator->m_spectralFramesPerSecond = source.sampleRate / configuration.fftHopSize;
    const int64_t frames = WaveformAnalysisData::spectralFrameCount(
        assetDuration, accumulator->m_spectralFramesPerSecond);
    accumulator->m_spectralData.assign(
        static_cast<size_t>(frames) * static_cast<size_t>(configuration.spectralBandCount), 0);
    // Made after the band array is sized, because it is given the array's length.
    auto processor = StreamingSpectralProcessor::make(
        source.sampleRate, source.channelCount, assetDuration, configuration,
        static_cast<int64_t>(accumulator->m_spectralData.size()), std::move(diagnosticFrame));
    if (!processor) {
        return std::unexpected(processor.error());
    }
    accumulator->m_spectralProcessor = std::move(*processor);
    return accumulator;
}

std::expected<void, AudioWaveformAnalysisError>
AnalysisAccumulator::consume(const AudioSampleReader::Buffer& buffer) {
    const double pts = buffer.presentationTime.seconds();
    // Checked before the sample pointer, so an empty buffer with a null pointer is no error. The
    // expected next time stays as it was.
    if (buffer.frameCount < 1 || !std::isfinite(pts)) {
        return {};
    }
    if (buffer.samples == nullptr || buffer.channelCount < 1) {
        return std::unexpected(AudioWaveformAnalysisError{
            AudioWaveformAnalysisError::Kind::invalidSampleBuffer, std::nullopt});
    }
    // The channels read are capped at the track's count, but the stride stays the buffer's own:
    // six interleaved values with a two-channel track means reading two and stepping six.
    consumeSamples(buffer.frameCount, pts, std::min(buffer.channelCount, m_source.channelCount),
                   buffer.samples, buffer.channelCount);
    return {};
}

void AnalysisAccumulator::consumeSamples(int64_t sampleCount, double pts, int activeChannelCount,
                                         const float* interleaved, int stride) {
    const double rate = m_source.sampleRate;
    // The first buffer has nothing to compare with. At 48000 Hz two samples last about 0.04 ms, so
    // the 1 ms limit applies; below 2000 Hz the two samples are the wider limit.
    if (m_expectedNextPresentationTime &&
        std::fabs(pts - *m_expectedNextPresentationTime) > std::max(2.0 / rate, 0.001)) {
        m_spectralProcessor->reset();
    }
    // Set before the range check, so that a continuous run starting before 0 does not look like a
    // jump when it enters the range.
    m_expectedNextPresentationTime = pts + static_cast<double>(sampleCount) / rate;

    // A buffer wholly before 0 or from the duration on adds nothing (and its times, which may
    // be anything a file states, never reach the integer arithmetic below).
    if (!(pts < m_assetDuration) || pts + static_cast<double>(sampleCount) / rate < 0) {
        return;
    }
    const auto timeOf = [&](int64_t i) { return static_cast<double>(i) / rate + pts; };
    // The frames inside 0 ..< duration form one run; find its ends with the same arithmetic
    // as each frame's own time.
    int64_t first =
        std::clamp<int64_t>(static_cast<int64_t>(std::ceil(-pts * rate)), 0, sampleCount);
    // The computed index can be off by rounding, so these two loops move it until it is the first
    // frame whose own time is at least 0.
    while (first > 0 && timeOf(first - 1) >= 0) {
        --first;
    }
    while (first < sampleCount && timeOf(first) < 0) {
        ++first;
    }
    // The lower limit is first, which keeps the run from having a negative length.
    int64_t end = std::clamp<int64_t>(
        static_cast<int64_t>(std::ceil((m_assetDuration - pts) * rate)), first, sampleCount);
    while (end > first && timeOf(end - 1) >= m_assetDuration) {
        --end;
    }
    while (end < sampleCount && timeOf(end) < m_assetDuration) {
        ++end;
    }
    if (end <= first) {
        return;
    }

    const double bucketsPerSecond = m_configuration.amplitudeBucketsPerSecond;
    const auto bucketCount = static_cast<int64_t>(m_amplitudeTouched.size());
    const auto bucketOf = [&](int64_t i) {
        return static_cast<int64_t>(std::floor(timeOf(i) * bucketsPerSecond));
    };
    // Bucket by bucket: the frames of one bucket are found from the bucket's end time, then
    // checked with each frame's own arithmetic, and folded in one pass.
    int64_t i = first;
    while (i < end) {
        const int64_t bucket = bucketOf(i);
        // The lower limit i + 1 makes the loop advance whatever the rounding. At 48000 Hz, 100
        // buckets per second and pts 0, bucket 0 ends at 0.01 s, so next is 480.
        int64_t next = std::clamp<int64_t>(
            static_cast<int64_t>(std::ceil(((bucket + 1) / bucketsPerSecond - pts) * rate)), i + 1,
            end);
        while (next > i + 1 && bucketOf(next - 1) != bucket) {
            --next;
        }
        while (next < end && bucketOf(next) == bucket) {
            ++next;
        }
        // A bucket index outside the arrays is skipped, yet its frames still count as passed.
        if (bucket >= 0 && bucket < bucketCount && activeChannelCount > 0) {
            const auto b = static_cast<size_t>(bucket);
            float low = 0;
            float high = 0;
            // When all interleaved values are read, the run is one contiguous block and can go
            // through the vector pass; otherwise the unread channels must be stepped over.
            if (activeChannelCount == stride) {
                extremaOf(interleaved + i * stride, (next - i) * stride, low, high);
            } else {
                low = high = interleaved[i * stride];
                for (int64_t k = i; k < next; ++k) {
                    for (int c = 0; c < activeChannelCount; ++c) {
                        low = std::min(interleaved[k * stride + c], low);
                        high = std::max(high, interleaved[k * stride + c]);
                    }
                }
            }
            // A bucket can span two buffers, so earlier extremes are merged in. On the first visit
            // they are left out: samples from 0.2 to 0.5 would otherwise get a minimum of 0 from
            // the starting value.
            if (m_amplitudeTouched[b]) {
                low = std::min(low, m_amplitudeMinimum[b]);
                high = std::max(m_amplitudeMaximum[b], high);
            }
            m_amplitudeMinimum[b] = low;
            m_amplitudeMaximum[b] = high;
            m_amplitudeTouched[b] = 1;
        }
        i = next;
    }
    // The processor gets the same trimmed run, with pts still the time of frame 0 of the buffer,
    // not of first.
    m_spectralProcessor->appendFrames(interleaved, stride, activeChannelCount, first, end, pts,
                                      m_spectralData);
}

std::expected<WaveformAnalysisData, SpectralColorTimeline::Error>
AnalysisAccumulator::finalize(const std::function<void(double)>& colorProgress,
                              const std::optional<CancellationToken>& cancellation) {
    WaveformAnalysisData data;
    const size_t buckets = m_amplitudeTouched.size();
    data.amplitudeMin.assign(buckets, 0);
    data.amplitudeMax.assign(buckets, 0);
    for (size_t b = 0; b < buckets; ++b) {
        // Buckets that no sample reached keep 0 for both extremes.
        if (m_amplitudeTouched[b]) {
            data.amplitudeMin[b] = WaveformAnalysisData::storedAmplitude(m_amplitudeMinimum[b]);
            data.amplitudeMax[b] = WaveformAnalysisData::storedAmplitude(m_amplitudeMaximum[b]);
        }
    }
    data.renderIdentity = QUuid::createUuid();
    data.assetDuration = m_assetDuration;
    data.amplitudeBucketsPerSecond = m_configuration.amplitudeBucketsPerSecond;
    data.spectralFramesPerSecond = m_spectralFramesPerSecond;
    data.spectralBandCount = m_configuration.spectralBandCount;
    // This empties the accumulator's band array, so no samples may be consumed and no second
    // result made afterwards.
    data.spectralBands = std::move(m_spectralData);
    // The colour rate stays 0 until the colours exist.
    data.spectralColorsPerSecond = 0;
    data.sampleRate = m_source.sampleRate;
    data.channelCount = m_source.channelCount;
    data.audioTrackID = m_source.trackID;

    // Reads the half-filled result, so the bands and rates above must be in place first.
    auto colors = SpectralColorTimeline::make(data, m_configuration.amplitudeBucketsPerSecond,
                                              colorProgress, cancellation);
    if (!colors) {
        return std::unexpected(colors.error());
    }
    data.spectralColors = std::move(*colors);
    // The colours were made at the amplitude bucket rate, so the same rate is recorded for them.
    data.spectralColorsPerSecond = m_configuration.amplitudeBucketsPerSecond;
    return data;
}
