#pragma once

#include <QImage>
#include <QSizeF>

// A finished watermark bitmap and the size at which the stack view draws it. The image is
// sRGB, 8 bits per component with premultiplied alpha, about `size` × backing scale pixels.
struct WatermarkRaster {
    QImage image;
    // Points.
    QSizeF size;
};
