/*
 * Keeps the latest fftSize samples of each channel in a ring and, once per hop, windows them, adds
 * up the channels' power spectra, groups the bins into bands and writes one byte per band. The
 * slot in the destination follows from the time of the window's centre. append() and
 * appendFrames() advance the same counters, so single frames and blocks can be mixed. A window
 * that is too quiet, or whose slot lies outside the asset or the destination, leaves the bytes
 * there as they were.
 */
#include "Waveform/StreamingSpectralProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

bool isPowerOfTwo(int value) {
    // A power of two has a single bit set, which value - 1 clears: 8 & 7 is 0, while 12 & 11 is 8.
    // The first test keeps 0 out.
    return value >= 1 && (value & (value - 1)) == 0;
}

// The square root gives small weights finer steps: 0.04 becomes 51, where a linear byte would be
// 10. Squaring byte / 255 gives the weight back.
uint8_t encodedWeight(double weight) {
    const double scaled = std::round(std::sqrt(std::max(weight, 0.0)) * 255.0);
    return static_cast<uint8_t>(std::clamp(scaled, 0.0, 255.0));
}

// The hot loops below run once per channel and frame; where the processor has AVX2 a second
// build of each, chosen once at load time, works on eight floats at a time.
#define ORSAN_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))

// window[k] = samples[k] × hann[k]; returns the largest absolute sample, at least `peak`. One
// pass over the samples, eight running maxima in vector registers (a plain std::max loop stays
// one value at a time, since the compiler may not reorder float comparisons).
ORSAN_VECTOR_CLONES float multiplyInto(const float* samples, const float* hann, float* window,
                                       int64_t count, float peak) {
    using Float8 = float __attribute__((vector_size(32)));
    Float8 lanes = {};
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        Float8 v;
        Float8 w;
        // Copied in and out with memcpy, because a ring is read from its write position, which
        // need not be aligned for a vector.
        std::memcpy(&v, samples + k, sizeof v);
        std::memcpy(&w, hann + k, sizeof w);
        const Float8 product = v * w;
        std::memcpy(window + k, &product, sizeof product);
        v = v < 0 ? -v : v;
        lanes = lanes > v ? lanes : v;
    }
    // Folds the eight maxima into the peak handed in, so calls can be chained over several pieces
    // and channels.
    for (int l = 0; l < 8; ++l) {
        peak = std::max(peak, lanes[l]);
    }
    // The up to seven values that fill no vector: a count of 20 leaves 4 here.
    for (; k < count; ++k) {
        window[k] = samples[k] * hann[k];
        peak = std::max(peak, std::fabs(samples[k]));
    }
    return peak;
}

ORSAN_VECTOR_CLONES void deinterleaveStereo(const float* samples, float* left, float* right,
                                            int64_t count) {
    for (int64_t k = 0; k < count; ++k) {
        left[k] = samples[2 * k];
        right[k] = samples[2 * k + 1];
    }
}

// power[k] = re² + im² for the (re, im) pairs of bins first ..< end.
ORSAN_VECTOR_CLONES void setPowers(const float* spectrum, float* power, int first, int end) {
    for (int k = first; k < end; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        power[k] = re * re + im * im;
    }
}

// power[k] += re² + im² for the (re, im) pairs of bins first ..< end.
ORSAN_VECTOR_CLONES void addPowers(const float* spectrum, float* power, int first, int end) {
    for (int k = first; k < end; ++k) {
        const float re = spectrum[2 * k];
        const float im = spectrum[2 * k + 1];
        power[k] += re * re + im * im;
    }
}

} // namespace

std::expected<std::unique_ptr<StreamingSpectralProcessor>, AudioWaveformAnalysisError>
StreamingSpectralProcessor::make(double sampleRate, int channelCount, double assetDuration,
                                 const WaveformAnalysisConfiguration& configuration,
                                 int64_t destinationLength, DiagnosticCallback diagnosticFrame) {
    const AudioWaveformAnalysisError invalid{AudioWaveformAnalysisError::Kind::invalidAudioFormat,
                                             std::nullopt};
    const int size = configuration.fftSize;
    // DC and Nyquist are left out, so size / 2 - 1 bins are usable and there may be no more bands
    // than that: 3 for a size of 8. The negated comparisons also reject not a number.
    if (!isPowerOfTwo(size) || configuration.fftHopSize < 1 ||
        configuration.spectralBandCount < 1 || configuration.spectralBandCount >= size / 2 ||
        !(configuration.spectralPowerExponent > 0) || channelCount < 1 || !(sampleRate > 0) ||
        destinationLength < 1) {
        return std::unexpected(invalid);
    }
    const RealFFTPlan* plan = RealFFTPlan::forSize(size);
    if (plan == nullptr) {
        return std::unexpected(invalid);
    }
    std::unique_ptr<StreamingSpectralProcessor> processor(new StreamingSpectralProcessor());
    processor->m_sampleRate = sampleRate;
    processor->m_channelCount = channelCount;
    processor->m_assetDuration = assetDuration;
    processor->m_configuration = configuration;
    processor->m_size = size;
    processor->m_plan = plan;
    // The periodic Hann window; its scale cancels out of the weights.
    processor->m_hannWindow.resize(static_cast<size_t>(size));
    // Divided by size, not size - 1, so the window continues into its next period: a size of 4
    // gives 0, 0.5, 1, 0.5.
    for (int n = 0; n < size; ++n) {
        processor->m_hannWindow[static_cast<size_t>(n)] = static_cast<float>(
            0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / static_cast<double>(size))));
    }
    // One block holds all rings, channel c starting at c × size.
    processor->m_rings.assign(static_cast<size_t>(size) * channelCount, 0.0f);
    processor->m_orderedWindow = RealFFTPlan::allocate(static_cast<size_t>(size));
    // Room for size / 2 + 1 pairs of real and imaginary parts, bins 0 to Nyquist.
    processor->m_spectrum = RealFFTPlan::allocate(2 * (static_cast<size_t>(size) / 2 + 1));
    if (!processor->m_orderedWindow || !processor->m_spectrum) {
        return std::unexpected(invalid);
    }
    // Bin 0 stays at this 0 for good, as the power loops start at bin 1.
    processor->m_combinedPower.assign(static_cast<size_t>(size) / 2, 0.0f);
    processor->m_bandBinRanges = makeBandBinRanges(sampleRate, configuration);
    processor->m_bandDefinitions =
        makeBandDefinitions(sampleRate, configuration, processor->m_bandBinRanges);
    processor->m_diagnosticFrame = std::move(diagnosticFrame);
    return processor;
}

StreamingSpectralProcessor::~StreamingSpectralProcessor() = default;

// Places the band edges at equal frequency ratios and turns them into bins. Neighbouring bands
// share a bound, so no bin is skipped or counted twice between them.
std::vector<StreamingSpectralProcessor::BinRange>
StreamingSpectralProcessor::makeBandBinRanges(double sampleRate,
                                              const WaveformAnalysisConfiguration& configuration) {
    const int bands = std::max(configuration.spectralBandCount, 0);
    const int size = configuration.fftSize;
    const double low = configuration.minimumFrequency >= 1 ? configuration.minimumFrequency : 1.0;
    const double upper = std::min(sampleRate / 2, configuration.maximumFrequency);
    std::vector<BinRange> ranges(static_cast<size_t>(bands), BinRange{0, 0});
    // With no frequency range left, every band stays empty; renderFrame() then finds no energy and
    // writes nothing.
    if (!(low < upper) || bands == 0) {
        return ranges;
    }
    const auto edge = [&](int i) {
        return low * std::pow(upper / low, static_cast<double>(i) / bands);
    };
    const int half = size / 2;
    std::vector<int> bounds(static_cast<size_t>(bands) + 1);
    // The lowest edge rounds down to take in the bin it falls in, but not below 1, which keeps DC
    // out.
    bounds[0] = std::clamp(static_cast<int>(std::floor(edge(0) * size / sampleRate)), 1, half - 1);
    for (int i = 1; i <= bands; ++i) {
        const int ceiling = static_cast<int>(std::ceil(edge(i) * size / sampleRate));
        const int limit = i < bands ? half - 1 : half;
        // Each bound is at least one bin past the one before, as narrow low bands could otherwise
        // round to nothing. With 1024 points at 48 kHz a bin is 46.875 Hz: edges at 40, 60 and 90
        // Hz give bounds 1, 2 and 3, although 90 Hz alone would round up to 2. Inner bounds stop
        // at half - 1, so bands that pile up there come out empty.
        bounds[static_cast<size_t>(i)] =
            std::min(std::max(ceiling, bounds[static_cast<size_t>(i) - 1] + 1), limit);
    }
    for (int i = 0; i < bands; ++i) {
        ranges[static_cast<size_t>(i)] = {bounds[static_cast<size_t>(i)],
                                          bounds[static_cast<size_t>(i) + 1]};
    }
    return ranges;
}

// The frequencies are the exact edges before rounding to bins, so a band's bins need not match
// them precisely.
std::vector<SpectralBandDiagnosticDefinition>
StreamingSpectralProcessor::makeBandDefinitions(double sampleRate,
                                                const WaveformAnalysisConfiguration& configuration,
                                                const std::vector<BinRange>& ranges) {
    const int bands = static_cast<int>(ranges.size());
    const double low = std::max(configuration.minimumFrequency, 1.0);
    const double upper = std::min(sampleRate / 2, configuration.maximumFrequency);
    std::vector<SpectralBandDiagnosticDefinition> definitions;
    definitions.reserve(ranges.size());
    for (int i = 0; i < bands; ++i) {
        SpectralBandDiagnosticDefinition definition;
        definition.index = i;
        definition.lowerBin = ranges[static_cast<size_t>(i)].first;
        definition.upperBinExclusive = ranges[static_cast<size_t>(i)].second;
        definition.lowerFrequency = low * std::pow(upper / low, static_cast<double>(i) / bands);
        definition.upperFrequency = low * std::pow(upper / low, static_cast<double>(i + 1) / bands);
        definition.centerFrequency =
            std::sqrt(definition.lowerFrequency * definition.upperFrequency);
        // A single band gets position 0 instead of 0 / 0.
        definition.palettePosition =
            static_cast<float>(static_cast<double>(i) / std::max(bands - 1, 1));
        definitions.push_back(definition);
    }
    return definitions;
}

// Zeroing the valid count makes the next transform wait for a full window of new samples. The
// window, bands and plan stay as make() set them.
void StreamingSpectralProcessor::reset() {
    std::fill(m_rings.begin(), m_rings.end(), 0.0f);
    m_writeIndex = 0;
    m_validSampleCount = 0;
    m_samplesSinceTransform = 0;
    m_hasProducedTransform = false;
}

// The first transform waits for a full window, later ones for a hop: with a size of 1024 and a hop
// of 256, first 1024, then 256. The result is at least 1, so the loop in appendFrames() always
// moves on.
int64_t StreamingSpectralProcessor::samplesUntilTransform() const {
    if (m_validSampleCount < m_size) {
        return m_size - m_validSampleCount;
    }
    if (m_hasProducedTransform) {
        return std::max<int64_t>(m_configuration.fftHopSize - m_samplesSinceTransform, 1);
    }
    return 1;
}

// Once the ring is full, the write position is also that of the oldest sample, which renderFrame()
// relies on.
void StreamingSpectralProcessor::advance(int64_t count) {
    m_writeIndex = (m_writeIndex + count) % m_size;
    m_validSampleCount = std::min<int64_t>(m_validSampleCount + count, m_size);
    m_samplesSinceTransform += count;
}

void StreamingSpectralProcessor::append(std::span<const float> frame, double frameEndTime,
                                        std::vector<uint8_t>& destination) {
    for (int c = 0; c < m_channelCount; ++c) {
        m_rings[static_cast<size_t>(c) * m_size + m_writeIndex] =
            static_cast<size_t>(c) < frame.size() ? frame[static_cast<size_t>(c)] : 0.0f;
    }
    // Asked before advance(), which changes the counters the answer is made from.
    const bool transformNow = samplesUntilTransform() == 1;
    advance(1);
    if (transformNow) {
        m_samplesSinceTransform = 0;
        m_hasProducedTransform = true;
        renderFrame(frameEndTime, destination);
    }
}

// Cuts the input into runs that end at the next transform or at the end of the input. With a size
// of 1024 and a hop of 256, 1500 frames into an empty processor make runs of 1024, 256 and 220,
// with two transforms. Frame indices count from the start of interleaved, and startTime is the
// time of its frame 0, not of first.
void StreamingSpectralProcessor::appendFrames(const float* interleaved, int stride, int channels,
                                              int64_t first, int64_t end, double startTime,
                                              std::vector<uint8_t>& destination) {
    // Further source channels are ignored; missing ones are filled with zeros below.
    const int used = std::min(channels, m_channelCount);
    int64_t i = first;
    while (i < end) {
        const int64_t needed = samplesUntilTransform();
        const int64_t run = std::min(needed, end - i);
        // Copy the run into the rings, wrapping at the ring's end.
        int64_t copied = 0;
        while (copied < run) {
            const int64_t piece = std::min(run - copied, m_size - m_writeIndex);
            const float* source = interleaved + (i + copied) * stride;
            float* rings = m_rings.data() + m_writeIndex;
            if (used == 2 && m_channelCount == 2 && stride == 2) {
                // Stereo, the common case, in one pass over the samples.
                deinterleaveStereo(source, rings, rings + m_size, piece);
            } else {
                for (int c = 0; c < m_channelCount; ++c) {
                    float* ring = rings + static_cast<size_t>(c) * m_size;
                    if (c < used) {
                        for (int64_t k = 0; k < piece; ++k) {
                            ring[k] = source[k * stride + c];
                        }
                    } else {
                        std::fill(ring, ring + piece, 0.0f);
                    }
                }
            }
            advance(piece);
            copied += piece;
        }
        i += run;
        // A run cut short by the end of the input transforms nothing; its samples stay counted,
        // and the next call completes the hop.
        if (run == needed) {
            m_samplesSinceTransform = 0;
            m_hasProducedTransform = true;
            // The time just after the run's last frame, computed as a caller appending frame by
            // frame would.
            const double last = static_cast<double>(i - 1) / m_sampleRate + startTime;
            renderFrame(last + 1.0 / m_sampleRate, destination);
        }
    }
}

void StreamingSpectralProcessor::renderFrame(double frameEndTime,
                                             std::vector<uint8_t>& destination) {
    const int size = m_size;
    const int half = size / 2;
    float peak = 0;
    float* window = m_orderedWindow.get();
    const float* spectrum = m_spectrum.get();
    const float* hann = m_hannWindow.data();
    for (int c = 0; c < m_channelCount; ++c) {
        const float* ring = m_rings.data() + static_cast<size_t>(c) * size;
        // Oldest to newest: the ring from the write position on, then its start.
        const int64_t tail = size - m_writeIndex;
        // With a size of 8 and the write position at 3, samples 3 to 7 come first, then 0 to 2.
        // The peak is taken before the Hann factor and runs on through both pieces and all
        // channels.
        peak = multiplyInto(ring + m_writeIndex, hann, window, tail, peak);
        peak = multiplyInto(ring, hann + tail, window + tail, size - tail, peak);
        // Transformed before the next channel, which reuses the same window and spectrum buffers.
        m_plan->execute(window, m_spectrum.get());
        // Bin 0 (DC) stays out; so does Nyquist.
        if (c == 0) {
            // The first channel overwrites the previous frame's powers, so nothing has to be
            // cleared.
            setPowers(spectrum, m_combinedPower.data(), 1, half);
        } else {
            addPowers(spectrum, m_combinedPower.data(), 1, half);
        }
    }

    const double peakDBFS = peak > 0 ? 20.0 * std::log10(static_cast<double>(peak))
                                     : -std::numeric_limits<double>::infinity();
    if (m_configuration.spectralNoiseFloorDBFS > peakDBFS) {
        return;
    }
    const size_t bands = m_bandBinRanges.size();
    std::vector<double> powerSums(bands, 0.0);
    std::vector<float> energies(bands, 0.0f);
    double total = 0;
    for (size_t b = 0; b < bands; ++b) {
        const auto [lower, upper] = m_bandBinRanges[b];
        // An empty band keeps its zero energy and gets a zero byte.
        if (upper <= lower) {
            continue;
        }
        // Four running sums, so that the additions of a wide band do not wait on each other.
        double partial[4] = {0, 0, 0, 0};
        int k = lower;
        for (; k + 4 <= upper; k += 4) {
            for (int lane = 0; lane < 4; ++lane) {
                partial[lane] += m_combinedPower[static_cast<size_t>(k + lane)];
            }
        }
        for (; k < upper; ++k) {
            partial[0] += m_combinedPower[static_cast<size_t>(k)];
        }
        const double sum =
            std::max(((partial[0] + partial[1]) + (partial[2] + partial[3])) / m_channelCount, 0.0);
        powerSums[b] = sum;
        // An exponent below 1 lifts weak bands: with 0.5, sums of 100 and 1 become 10 and 1.
        energies[b] = static_cast<float>(std::pow(sum, m_configuration.spectralPowerExponent));
        total += energies[b];
    }
    // Silence can pass a noise floor of −∞; this stops it before the division by the total.
    if (!(total > 0)) {
        return;
    }
    const double centerTime = frameEndTime - size / (2.0 * m_sampleRate);
    if (centerTime < 0 || centerTime > m_assetDuration) {
        return;
    }
    // With a size of 1024 and a hop of 256, a first window starting at time 0 is centred on sample
    // 512 and goes to slot 2.
    const double frameIndex = std::round(centerTime * m_sampleRate / m_configuration.fftHopSize);
    const auto bandCount = static_cast<int64_t>(bands);
    // Compared as doubles, before the cast to an index, and the whole slot must fit, so no frame
    // is written in part.
    if (frameIndex < 0 || static_cast<double>(destination.size()) <
                              (frameIndex + 1) * static_cast<double>(bandCount)) {
        return;
    }
    const auto offset = static_cast<size_t>(frameIndex) * bands;
    for (size_t b = 0; b < bands; ++b) {
        destination[offset + b] = encodedWeight(energies[b] / total);
    }
    if (!m_diagnosticFrame) {
        return;
    }

    SpectralDiagnosticFrame frame;
    frame.centerTime = centerTime;
    frame.windowPeakDBFS = peakDBFS;
    // Bin 0 holds no power, so any bin with some replaces it.
    int dominant = 0;
    for (int k = 1; k < half; ++k) {
        if (m_combinedPower[static_cast<size_t>(k)] >
            m_combinedPower[static_cast<size_t>(dominant)]) {
            dominant = k;
        }
    }
    frame.dominantFFTBin = dominant;
    frame.dominantFFTFrequency = dominant * m_sampleRate / size;
    frame.meanFFTBinPowers.resize(static_cast<size_t>(half));
    for (int k = 0; k < half; ++k) {
        frame.meanFFTBinPowers[static_cast<size_t>(k)] =
            m_combinedPower[static_cast<size_t>(k)] / static_cast<float>(m_channelCount);
    }
    frame.bandDefinitions = m_bandDefinitions;
    // Takes its values as a copy, so the raw means stay as they are in the frame beside their
    // normalized form.
    const auto normalized = [](std::vector<float> values) {
        double sum = 0;
        for (float v : values) {
            sum += v;
        }
        if (sum > 0) {
            for (float& v : values) {
                v = static_cast<float>(v / sum);
            }
        }
        return values;
    };
    frame.rawBandMeanPowers.resize(bands);
    for (size_t b = 0; b < bands; ++b) {
        // Dividing by the bin count makes narrow and wide bands comparable: a sum of 4 over 1 bin
        // and of 400 over 100 both give 4.
        const int bins = m_bandBinRanges[b].second - m_bandBinRanges[b].first;
        frame.rawBandMeanPowers[b] = bins > 0 ? static_cast<float>(powerSums[b] / bins) : 0.0f;
    }
    frame.normalizedRawBandPowers = normalized(frame.rawBandMeanPowers);
    frame.displayBandEnergies = energies;
    frame.preQuantizationWeights.resize(bands);
    std::vector<float> squares(bands);
    frame.encodedWeights.resize(bands);
    for (size_t b = 0; b < bands; ++b) {
        frame.preQuantizationWeights[b] = static_cast<float>(energies[b] / total);
        frame.encodedWeights[b] = destination[offset + b];
        // Undoes the square root of encodedWeight(), from the rounded byte: 51 gives 0.2 and then
        // 0.04. The rounding shifts the total, hence the normalizing afterwards.
        const float w = destination[offset + b] / 255.0f;
        squares[b] = w * w;
    }
    frame.finalColorWeights = normalized(std::move(squares));
    // Runs on the appending thread, before the append call that completed the hop returns.
    m_diagnosticFrame(frame);
}
