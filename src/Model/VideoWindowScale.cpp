/*
 * Maps window scales to their factors and back, and sizing policies to scales. The factors stand
 * in rawValue alone: the way back tries each scale of allCases through it.
 */
#include "Model/VideoWindowScale.h"

namespace VideoWindowScales {

double rawValue(VideoWindowScale scale) {
    switch (scale) {
    case VideoWindowScale::actual:
        return 1.0;
    case VideoWindowScale::half:
        return 0.5;
    case VideoWindowScale::quarter:
        return 0.25;
    }
    // A value outside the enumerators counts as full size.
    return 1.0;
}

std::optional<VideoWindowScale> fromRawValue(double factor) {
    for (const VideoWindowScale scale : allCases) {
        // An exact comparison works because a double holds these powers of two without rounding.
        if (rawValue(scale) == factor) {
            return scale;
        }
    }
    return std::nullopt;
}

std::optional<VideoWindowScale> forDefaultWindowSize(DefaultWindowSize size) {
    switch (size) {
    case DefaultWindowSize::actual:
        return VideoWindowScale::actual;
    case DefaultWindowSize::half:
        return VideoWindowScale::half;
    case DefaultWindowSize::quarter:
        return VideoWindowScale::quarter;
    case DefaultWindowSize::rememberLast:
    case DefaultWindowSize::fullScreen:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace VideoWindowScales
