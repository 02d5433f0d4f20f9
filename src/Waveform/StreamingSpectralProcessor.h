#pragma once

#include "Platform/RealFFTPlan.h"
#include "Waveform/AudioWaveformAnalysisError.h"
#include "Waveform/SpectralBandDiagnosticDefinition.h"
#include "Waveform/SpectralDiagnosticFrame.h"
#include "Waveform/WaveformModels.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// Turns the decoded sample frames of one audio track into the band bytes of an analysis: every
// H samples (once the window of N is full) a Hann-windowed FFT of the last N samples of each
// channel, its power summed per logarithmic band, the bands' share of the frame's energy written
// as √weight × 255 into the frame whose time lies nearest the window's centre.
//
// Owned by one analysis and fed by its thread alone.
class StreamingSpectralProcessor {
public:
    using DiagnosticCallback = std::function<void(const SpectralDiagnosticFrame&)>;
    // Bins lower ..< upper of one band.
    using BinRange = std::pair<int, int>;

    // invalidAudioFormat unless N is a power of two, H ≥ 1, 1 ≤ B < N / 2, the power exponent
    // is above 0, there is at least one channel, the rate is above 0, the destination holds at
    // least one byte, and the FFT can be set up.
    static std::expected<std::unique_ptr<StreamingSpectralProcessor>, AudioWaveformAnalysisError>
    make(double sampleRate, int channelCount, double assetDuration,
         const WaveformAnalysisConfiguration& configuration, int64_t destinationLength,
         DiagnosticCallback diagnosticFrame = {});

    ~StreamingSpectralProcessor();
    StreamingSpectralProcessor(const StreamingSpectralProcessor&) = delete;
    StreamingSpectralProcessor& operator=(const StreamingSpectralProcessor&) = delete;

    // One sample frame (missing channels count as 0, extra ones are ignored), `frameEndTime`
    // being the time just after it.
    void append(std::span<const float> frame, double frameEndTime,
                std::vector<uint8_t>& destination);
    // Frames first … end − 1 of an interleaved buffer with `stride` values per frame, of which
    // the first `channels` are read; frame i starts at i / rate + startTime. The same as
    // appending them one by one.
    void appendFrames(const float* interleaved, int stride, int channels, int64_t first,
                      int64_t end, double startTime, std::vector<uint8_t>& destination);
    // Forgets every buffered sample: the window fills anew before the next frame.
    void reset();

    const std::vector<BinRange>& bandBinRanges() const { return m_bandBinRanges; }
    const std::vector<SpectralBandDiagnosticDefinition>& bandDefinitions() const {
        return m_bandDefinitions;
    }

    static std::vector<BinRange>
    makeBandBinRanges(double sampleRate, const WaveformAnalysisConfiguration& configuration);
    static std::vector<SpectralBandDiagnosticDefinition>
    makeBandDefinitions(double sampleRate, const WaveformAnalysisConfiguration& configuration,
                        const std::vector<BinRange>& ranges);

private:
    StreamingSpectralProcessor() = default;
    void renderFrame(double frameEndTime, std::vector<uint8_t>& destination);
    // Samples still to come before the next transform.
    int64_t samplesUntilTransform() const;
    void advance(int64_t count);

    double m_sampleRate = 0;
    int m_channelCount = 0;
    double m_assetDuration = 0;
    WaveformAnalysisConfiguration m_configuration;
    int m_size = 0;
    const RealFFTPlan* m_plan = nullptr;
    std::vector<float> m_hannWindow;
    // One ring of the last N samples per channel, channel after channel.
    std::vector<float> m_rings;
    int64_t m_writeIndex = 0;
    int64_t m_validSampleCount = 0;
    int64_t m_samplesSinceTransform = 0;
    bool m_hasProducedTransform = false;
    RealFFTPlan::Buffer m_orderedWindow;
    RealFFTPlan::Buffer m_spectrum;
    std::vector<float> m_combinedPower;
    std::vector<BinRange> m_bandBinRanges;
    std::vector<SpectralBandDiagnosticDefinition> m_bandDefinitions;
    DiagnosticCallback m_diagnosticFrame;
};
