/*
 * Fits a picture into bounds by comparing the two aspects, then centres the result.
 */
#include "UI/Kit/AspectFit.h"

#include <cmath>

QRectF aspectFitRect(double displayAspectRatio, const QRectF& bounds) {
    // Written as a negated comparison so that NaN is refused too; the check for empty bounds keeps
    // the division below from meeting a zero height.
    if (!(displayAspectRatio > 0.0) || !std::isfinite(displayAspectRatio) || bounds.isEmpty()) {
        return {};
    }
    const double boundsAspect = bounds.width() / bounds.height();
    QSizeF fitted;
    if (displayAspectRatio > boundsAspect) {
        // Wider than the bounds: full width, bars above and below.
        fitted = QSizeF(bounds.width(), bounds.width() / displayAspectRatio);
    } else {
        // Taller: full height, bars left and right.
        fitted = QSizeF(bounds.height() * displayAspectRatio, bounds.height());
    }
    // Half the spare space goes on each side: aspect 2 in 100 × 100 gives 100 × 50, placed 25
    // down.
    const QPointF topLeft(bounds.left() + (bounds.width() - fitted.width()) / 2.0,
                          bounds.top() + (bounds.height() - fitted.height()) / 2.0);
    return QRectF(topLeft, fitted);
}

double displayAspectRatioOf(const QSizeF& size) {
    // The 0 returned here makes aspectFitRect give an empty rectangle.
    if (size.isEmpty()) {
        return 0.0;
    }
    return size.width() / size.height();
}
