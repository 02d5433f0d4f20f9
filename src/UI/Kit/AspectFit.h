#pragma once

#include <QRectF>
#include <QSizeF>

// Where a picture of the given display aspect (width ÷ height) lies inside the bounds when it is
// shown whole and undistorted: as large as fits, centred, with bars on the two sides it does not
// fill. An aspect that is not a positive finite number, or empty bounds, give an empty rectangle
// (nothing is drawn).
QRectF aspectFitRect(double displayAspectRatio, const QRectF& bounds);

// The display aspect of a picture of this size; 0 for an empty size.
double displayAspectRatioOf(const QSizeF& size);
