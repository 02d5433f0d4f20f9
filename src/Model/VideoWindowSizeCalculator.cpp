#include "Model/VideoWindowSizeCalculator.h"

#include <algorithm>
#include <cmath>

namespace VideoWindowSizeCalculator {

namespace {

// The side that limits the fit is scaled by maximum / scaled, whose product comes out a hair
// below the maximum for many sizes (1079 × (949 / 1079) is 948.999…). Rounding that down would
// leave the window one point short of the screen, so a value within a millionth of a point below
// a whole number counts as that number. Real sizes are pixel counts over small factors and never
// come that close to a whole number otherwise.
double roundedDown(double points) {
    return std::floor(points + 1e-6);
}

} // namespace

QSizeF fittedContentSize(QSizeF nativePointSize, VideoWindowScale videoScale,
                         QSizeF maximumContentSize) {
    if (!(nativePointSize.width() > 0) || !(nativePointSize.height() > 0)) {
        return QSizeF(0, 0);
    }
    const double factor = VideoWindowScales::rawValue(videoScale);
    const double scaledWidth = nativePointSize.width() * factor;
    const double scaledHeight = nativePointSize.height() * factor;
    // A screen without room (a maximum of 0 or less) gives no area rather than a negative one.
    const double r = std::max(0.0, std::min({1.0, maximumContentSize.width() / scaledWidth,
                                             maximumContentSize.height() / scaledHeight}));
    return QSizeF(roundedDown(scaledWidth * r), roundedDown(scaledHeight * r));
}

} // namespace VideoWindowSizeCalculator
