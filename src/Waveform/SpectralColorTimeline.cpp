#include "Waveform/SpectralColorTimeline.h"

#include "Waveform/SpectralColorMapper.h"

#include <cmath>

namespace SpectralColorTimeline {

namespace {

uint8_t colorByte(double component) {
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
    for (int64_t i = 0; i < n; ++i) {
        if (i % 128 == 0) {
            if (cancellation && cancellation->isCancelled()) {
                return std::unexpected(Error::cancelled);
            }
            if (progress) {
                progress(static_cast<double>(i) / static_cast<double>(n));
            }
        }
        double t = static_cast<double>(i) / framesPerSecond;
        if (!(t < analysis.assetDuration)) {
            t = analysis.assetDuration;
        }
        const std::vector<float> distribution = analysis.spectralDistribution(t);
        const SpectralSRGBColor color = mapper.sRGBColor(distribution, true);
        uint8_t* out = bytes.data() + i * 3;
        out[0] = colorByte(color.red);
        out[1] = colorByte(color.green);
        out[2] = colorByte(color.blue);
    }
    if (progress) {
        progress(1.0);
    }
    return bytes;
}

} // namespace SpectralColorTimeline
