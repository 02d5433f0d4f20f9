#pragma once

#include "Platform/CancellationToken.h"
#include "Waveform/WaveformModels.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

// Makes the display colour of every colour frame of an analysis once, at its end, so that
// drawing the waveform never looks at the spectrum again.
namespace SpectralColorTimeline {

enum class Error {
    // The token asked to stop; the bytes made so far are dropped. Not a failure of the
    // analysis.
    cancelled,
    // The duration is negative or not finite, or the rate is not above 0: no frame count.
    noColorFrameCount,
};

// Three bytes (red, green, blue) per colour frame at framesPerSecond, frame i taken at
// min(i / rate, assetDuration) from the palette WaveformPalette::orsan() and the production hue
// transfer. Progress (0 ... 1, on the calling thread) and the token are looked at every 128
// frames; a finished run reports 1.0 last.
std::expected<std::vector<uint8_t>, Error>
make(const WaveformAnalysisData& analysis, double framesPerSecond,
     const std::function<void(double)>& progress = {},
     const std::optional<CancellationToken>& cancellation = std::nullopt);

} // namespace SpectralColorTimeline
