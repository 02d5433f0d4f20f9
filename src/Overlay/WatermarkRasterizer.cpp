/*
 * Turns a loaded watermark image and a target size in points into an sRGB pixel bitmap. makeRaster
 * chooses the source rectangle, has crop cut it out, checks the pixel size against the decoder's
 * bounds, and only then allocates and paints. A step that cannot go on returns none, so the caller
 * gets a finished raster or nothing.
 */
#include "Overlay/WatermarkRasterizer.h"

#include "Platform/ImageDecoder.h"

#include <QColorSpace>
#include <QPainter>
#include <cmath>

std::optional<QImage> WatermarkRasterizer::crop(const QImage& image, const QRectF& rect) {
    const QRectF clipped = rect.intersected(QRectF(0, 0, image.width(), image.height()));
    // The negated comparison also refuses a NaN side, which a plain <= 0 would let through.
    if (!(clipped.width() > 0) || !(clipped.height() > 0)) {
        return std::nullopt;
    }
    // Edge pixels covered only in part are kept whole: a span from 10.4 to 20.2 becomes 10 to 21,
    // 11 pixels.
    const auto left = static_cast<int>(std::floor(clipped.left()));
    const auto top = static_cast<int>(std::floor(clipped.top()));
    const auto right = static_cast<int>(std::ceil(clipped.right()));
    const auto bottom = static_cast<int>(std::ceil(clipped.bottom()));
    const QRect whole = QRect(left, top, right - left, bottom - top);
    if (whole.width() <= 0 || whole.height() <= 0) {
        return std::nullopt;
    }
    if (whole == image.rect()) {
        return image;
    }
    QImage part = image.copy(whole);
    if (part.isNull()) {
        return std::nullopt;
    }
    return part;
}

std::optional<WatermarkRaster> WatermarkRasterizer::makeRaster(const LoadedWatermarkImage& loaded,
                                                               bool trimsEdges, QSizeF targetSize,
                                                               double backingScale) {
    const QRectF source =
        trimsEdges ? loaded.trimRect : QRectF(0, 0, loaded.image.width(), loaded.image.height());
    // The limit applies to points, before scaling: 0.5 points at scale 2 would make a whole pixel,
    // yet is refused.
    if (!(source.width() > 0) || !(source.height() > 0) || !(targetSize.width() > 0.5) ||
        !(targetSize.height() > 0.5)) {
        return std::nullopt;
    }
    const std::optional<QImage> cropped = crop(loaded.image, source);
    if (!cropped) {
        return std::nullopt;
    }
    // std::round rounds halves away from zero.
    const double pixelWidth = std::max(1.0, std::round(targetSize.width() * backingScale));
    // 100.3 points at scale 2 give 200.6, so 201 pixels; 0.6 points at scale 0.5 give 0.3, which
    // rounds to 0 and is raised to 1.
    const double pixelHeight = std::max(1.0, std::round(targetSize.height() * backingScale));
    // A filled image of extreme proportions would ask for many gigabytes; such a bitmap is
    // refused like an image too large to decode.
    if (!(pixelWidth <= ImageDecoder::maximumSide) || !(pixelHeight <= ImageDecoder::maximumSide) ||
        !ImageDecoder::fitsDecodeBounds(static_cast<int64_t>(pixelWidth),
                                        static_cast<int64_t>(pixelHeight))) {
        return std::nullopt;
    }
    QImage bitmap(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight),
                  QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull()) {
        return std::nullopt;
    }
    // This labels the bitmap and converts no pixels.
    bitmap.setColorSpace(QColorSpace::SRgb);
    {
        // The stretched image covers every pixel of the bitmap, so it is written over the
        // uninitialised memory instead of being blended onto a cleared one.
        QPainter painter(&bitmap);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Width and height stretch independently, so the proportions hold only if targetSize has
        // those of the source.
        painter.drawImage(QRectF(0, 0, pixelWidth, pixelHeight), *cropped);
    }
    // The painter has ended by here; copying a QImage still being painted on would duplicate its
    // pixels.
    return WatermarkRaster{bitmap, targetSize};
}
