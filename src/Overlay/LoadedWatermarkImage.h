#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

// A decoded and analysed watermark image; immutable once made.
struct LoadedWatermarkImage {
    // The first image of the file as decoded (premultiplied RGBA, sRGB); shared, not copied.
    QImage image;
    // Some pixel's alpha is below 255.
    bool hasTransparency = false;
    // The content rectangle in pixels of `image` (x from the left, y from the top); the
    // whole image when there is no narrower content.
    QRectF trimRect;
    // The margins around the content are transparent or of one colour, so trimming means
    // something.
    bool hasUniformBackground = false;
    // Identity of the file's bytes; part of the raster key.
    QString identity;
};
