#pragma once

#include "Model/DefaultWindowSize.h"

#include <array>
#include <optional>

// The share of the picture's own size that the main window's content is fitted to: the full
// picture, half or a quarter of it. The raw value is the factor.
enum class VideoWindowScale { actual, half, quarter };

namespace VideoWindowScales {

constexpr std::array<VideoWindowScale, 3> allCases = {
    VideoWindowScale::actual, VideoWindowScale::half, VideoWindowScale::quarter};

// 1.0, 0.5 or 0.25.
double rawValue(VideoWindowScale scale);
// Exactly 1.0, 0.5 or 0.25; any other number gives none.
std::optional<VideoWindowScale> fromRawValue(double factor);

// The scale a sizing policy fits the window to: actual, half and quarter name one each;
// rememberLast and fullScreen fit to none.
std::optional<VideoWindowScale> forDefaultWindowSize(DefaultWindowSize size);

} // namespace VideoWindowScales
