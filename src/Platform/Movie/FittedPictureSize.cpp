#include "Platform/Movie/FittedPictureSize.h"

#include <algorithm>
#include <cmath>

QSize fittedPictureSize(double displayAspectRatio, QSize bounds) {
    if (!(displayAspectRatio > 0.0) || !std::isfinite(displayAspectRatio) || bounds.isEmpty()) {
        return {};
    }
    const double boundsAspect = static_cast<double>(bounds.width()) / bounds.height();
    if (displayAspectRatio > boundsAspect) {
        // Wider than the bounds: full width, bars above and below.
        const long height = std::lround(bounds.width() / displayAspectRatio);
        return QSize(bounds.width(),
                     static_cast<int>(std::clamp<long>(height, 1, bounds.height())));
    }
    // Taller (or the same): full height, bars left and right.
    const long width = std::lround(bounds.height() * displayAspectRatio);
    return QSize(static_cast<int>(std::clamp<long>(width, 1, bounds.width())), bounds.height());
}
