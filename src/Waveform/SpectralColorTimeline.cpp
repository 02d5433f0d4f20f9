/*
 * Walks the colour frames in time order, reads the band distribution at each frame's time, and
 * writes its mapped colour as three bytes. The last mapped distribution and its bytes are carried
 * along the loop, so the frames have to be visited one after the other.
 */
#include "Waveform/SpectralColorTimeline.h"

#include "Waveform/SpectralColorMapper.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace SpectralColorTimeline {

namespace {

uint8_t colorByte(double component) {
    // 0.5 scales to 127.5 and becomes 128. The negated test below also turns not a number into 0,
    // which a cast could not do reliably.
    const double scaled = std::round(component * 255.0);
    if (!(scaled >= 0)) {
        return 0;
    }
    return scaled > 255 ? uint8_t{255} : static_cast<uint8_t>(scaled);
}

} // namespace

std::expected<std::vector<uint8_t>, Error>
make(const WaveformAnalysisData& analysis, double framesPerSecond,
     const std::function<void(double)>& progress,
     const std::optional<CancellationToken>& cancellation) {
    const std::optional<int64_t> count =
        WaveformAnalysisData::expectedColorFrameCount(analysis.assetDuration, framesPerSecond);
    if (!count) {
        return std::unexpected(Error::noColorFrameCount);
    }
    const int64_t n = *count;
    std::vector<uint8_t> bytes(static_cast<size_t>(n) * 3, 0);
    const SpectralColorMapper mapper(WaveformPalette::orsan(), PrismaticHueTransfer::production());
    std::vector<float> previous;
    std::array<uint8_t, 3> rgb{};
    for (int64_t i = 0; i < n; ++i) {
        if (i % 128 == 0) {
            // Asked before the progress call, so a cancelled run reports no further progress.
            if (cancellation && cancellation->isCancelled()) {
                return std::unexpected(Error::cancelled);
            }
            if (progress) {
                progress(static_cast<double>(i) / static_cast<double>(n));
            }
        }
        double t = static_cast<double>(i) / framesPerSecond;
        // Rounding in the frame count can put the last frame past the end.
        if (!(t < analysis.assetDuration)) {
            t = analysis.assetDuration;
        }
        std::vector<float> distribution = analysis.spectralDistribution(t);
        // The mapper is a pure function: a spectrum that repeats exactly (line-up tone, a held
        // synthetic note) keeps the colour of the frame before without mapping it again.
        if (i == 0 || distribution != previous) {
            // Frame 0 is mapped whatever it holds: an empty distribution would equal the still
            // empty previous and leave rgb black.
            const SpectralSRGBColor color = mapper.sRGBColor(distribution, true);
            rgb = {colorByte(color.red), colorByte(color.green), colorByte(color.blue)};
            previous = std::move(distribution);
        }
        std::copy(rgb.begin(), rgb.end(), bytes.data() + i * 3);
    }
    if (progress) {
        progress(1.0);
    }
    return bytes;
}

} // namespace SpectralColorTimeline
