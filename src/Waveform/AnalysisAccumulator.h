#pragma once

#include "Platform/CancellationToken.h"
#include "Platform/Movie/AudioSampleReader.h"
#include "Waveform/AudioWaveformAnalysisError.h"
#include "Waveform/SpectralColorTimeline.h"
#include "Waveform/StreamingSpectralProcessor.h"
#include "Waveform/WaveformModels.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Folds the decoded samples of one audio track into an analysis: the lowest and highest sample
// of every amplitude bucket, and (through the streaming spectral processor) the band bytes; at
// the end it has the colours made. Every array has its final size from the start, so the
// samples go into place as they come. Owned by the analysing thread alone.
class AnalysisAccumulator {
public:
    // No analysis covers more than a day: a file claiming more would size the arrays without
    // bound.
    static constexpr double kLongestDurationSeconds = 86'400;

    // invalidAudioFormat for a duration that is not finite, not above 0 or longer than a day, a
    // bucket rate not above 0, or a configuration the processor refuses.
    static std::expected<std::unique_ptr<AnalysisAccumulator>, AudioWaveformAnalysisError>
    make(double assetDuration, const AudioTrackDescriptor& source,
         const WaveformAnalysisConfiguration& configuration,
         StreamingSpectralProcessor::DiagnosticCallback diagnosticFrame = {});

    // One decoded buffer. A buffer without samples or without a finite time is ignored;
    // invalidSampleBuffer for one whose samples cannot be read.
    std::expected<void, AudioWaveformAnalysisError>
    consume(const AudioSampleReader::Buffer& buffer);

    // `sampleCount` frames of `stride` interleaved values from `pts` seconds on, of which the
    // first `activeChannelCount` are read. A buffer that does not start where the previous one
    // ended (by more than 2 samples or 1 ms) starts the spectral window anew; samples outside
    // 0 ..< duration are dropped.
    void consumeSamples(int64_t sampleCount, double pts, int activeChannelCount,
                        const float* interleaved, int stride);

    // The finished analysis with a new identity and its colours. Fails only when the token
    // stops the colour stage.
    std::expected<WaveformAnalysisData, SpectralColorTimeline::Error>
    finalize(const std::function<void(double)>& colorProgress,
             const std::optional<CancellationToken>& cancellation);

private:
    AnalysisAccumulator() = default;

    double m_assetDuration = 0;
    AudioTrackDescriptor m_source;
    WaveformAnalysisConfiguration m_configuration;
    std::vector<float> m_amplitudeMinimum;
    std::vector<float> m_amplitudeMaximum;
    std::vector<uint8_t> m_amplitudeTouched;
    std::vector<uint8_t> m_spectralData;
    double m_spectralFramesPerSecond = 0;
    std::unique_ptr<StreamingSpectralProcessor> m_spectralProcessor;
    std::optional<double> m_expectedNextPresentationTime;
};
