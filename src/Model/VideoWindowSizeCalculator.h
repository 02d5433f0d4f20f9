#pragma once

#include "Model/VideoWindowScale.h"

#include <QSizeF>

// The rule that fits the main window's content to a picture: the picture at the chosen scale,
// shrunk uniformly until it fits the largest content the screen allows, never enlarged beyond
// the chosen scale. Sizes are in points (device-independent pixels).
namespace VideoWindowSizeCalculator {

// (0, 0) when the native size has no area. Each side of the result is rounded down to a whole
// point.
QSizeF fittedContentSize(QSizeF nativePointSize, VideoWindowScale videoScale,
                         QSizeF maximumContentSize);

} // namespace VideoWindowSizeCalculator
