#pragma once

#include <QImage>
#include <QSizeF>

// A finished watermark bitmap and the size at which the overlay stack draws it. The image is
// 8-bit RGBA in sRGB with premultiplied alpha; its pixel size is about `size` × backing scale.
// Opacity and placement are applied when it is drawn, never baked in.
struct WatermarkRaster {
    QImage image;
    // Points.
    QSizeF size;

    bool operator==(const WatermarkRaster&) const = default;
};
