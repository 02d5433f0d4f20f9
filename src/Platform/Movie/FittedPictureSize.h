#pragma once

#include <QSize>

// The size in whole pixels of a picture of the given display aspect (width ÷ height) shown whole
// and undistorted inside bounds of whole pixels: the full width or the full height of the
// bounds, the other side rounded to the nearest pixel (at least one). The decode side renders
// frames at this size and the surface draws an image of exactly this size pixel for pixel, so
// both must take it from here. An aspect that is not a positive finite number, or empty bounds,
// give an empty size.
QSize fittedPictureSize(double displayAspectRatio, QSize bounds);
