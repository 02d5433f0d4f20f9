#pragma once

#include "Overlay/LoadedWatermarkImage.h"
#include "Overlay/WatermarkRaster.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>

// Crops a loaded watermark image to its content and scales it into the bitmap that is drawn.
// Stateless.
namespace WatermarkRasterizer {

// The rectangle clipped to the image and rounded outwards; the image itself (not a copy)
// when that is the whole image; none when nothing is left.
std::optional<QImage> crop(const QImage& image, const QRectF& rect);

// A bitmap of round(target × scale) pixels (at least 1 a side) with the (trimmed) image
// stretched over it, and the target size in points. None for a target of 0.5 points or less
// on a side, an empty source, or a bitmap beyond the image bounds of ImageDecoder.
std::optional<WatermarkRaster> makeRaster(const LoadedWatermarkImage& loaded, bool trimsEdges,
                                          QSizeF targetSize, double backingScale);

} // namespace WatermarkRasterizer
