/*
 * Rasterises a path into an 8-bit alpha mask and derives faded, blurred masks from it. Both steps
 * first work out a region in device pixels, cut it to the limit and give an empty mask if nothing
 * is left; only then do they allocate images. Pixel (0, 0) of a coverage image is the region's top
 * left corner, so every access subtracts that origin.
 */
#include "Overlay/CoverageMask.h"

#include "Overlay/GlyphShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>

CoverageMask CoverageMask::of(const QPainterPath& path, const QTransform& toDevice, int reach,
                              const std::optional<QRect>& limit) {
    CoverageMask mask;
    const QRectF bounds = toDevice.map(path).boundingRect();
    // Written as a negated "less than" so that NaN and infinite sizes fail too; a path with no
    // width or no height is already invalid.
    if (path.isEmpty() || !bounds.isValid() || !(bounds.width() < 1.0e6) ||
        !(bounds.height() < 1.0e6)) {
        return mask;
    }
    // One pixel more for the antialiased edge.
    const int grow = std::max(reach, 0) + 1;
    // A reach of 4 grows each side by 5 pixels; a negative reach counts as 0.
    mask.region = bounds.toAlignedRect().adjusted(-grow, -grow, grow, grow);
    if (limit) {
        mask.region &= *limit;
    }
    if (mask.region.isEmpty()) {
        return CoverageMask{};
    }
    // Drawn opaque in the painter's native format: Qt fills such spans on this thread, while
    // it hands the spans of large antialiased fills in other formats to worker threads and
    // waits for them. The alpha is then taken out.
    QImage painted(mask.region.size(), QImage::Format_ARGB32_Premultiplied);
    mask.coverage = QImage(mask.region.size(), QImage::Format_Alpha8);
    if (painted.isNull() || mask.coverage.isNull()) {
        return CoverageMask{};
    }
    painted.fill(0);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Qt applies the left factor first: the path goes to device pixels, then shifts so that
        // the region's corner lands on (0, 0).
        painter.setTransform(toDevice *
                             QTransform::fromTranslate(-mask.region.x(), -mask.region.y()));
        painter.fillPath(path, Qt::black);
    }
    for (int y = 0; y < painted.height(); ++y) {
        const auto* in = reinterpret_cast<const quint32*>(painted.constScanLine(y));
        uchar* out = mask.coverage.scanLine(y);
        for (int x = 0; x < painted.width(); ++x) {
            // The top byte of an ARGB32 word is its alpha.
            out[x] = static_cast<uchar>(in[x] >> 24);
        }
    }
    return mask;
}

CoverageMask CoverageMask::blurred(double opacity, double sigma,
                                   const std::optional<QRect>& limit) const {
    const float alpha = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
    if (isEmpty() || !(alpha > 0)) {
        return CoverageMask{};
    }
    // Room for the blur to fade out; without a blur the region stays as it is.
    const int spread = sigma > 0 ? GlyphShadow::marginFor(sigma) + 1 : 0;
    CoverageMask cast;
    cast.region = region.adjusted(-spread, -spread, spread, spread);
    if (limit) {
        cast.region &= *limit;
    }
    if (cast.region.isEmpty()) {
        return CoverageMask{};
    }
    QImage source(cast.region.size(), QImage::Format_Alpha8);
    if (source.isNull()) {
        return CoverageMask{};
    }
    source.fill(0);
    // The cast region may be larger than the mask through the spread or smaller through the limit,
    // so only their overlap is copied and the rest stays 0.
    const QRect inside = region & cast.region;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // The two images have different origins: with the mask's left edge at 10 and the cast's at
        // 7, device column 10 is column 0 here and column 3 in the source.
        const uchar* in = coverage.constScanLine(y - region.y()) + (inside.left() - region.x());
        uchar* out = source.scanLine(y - cast.region.y()) + (inside.left() - cast.region.x());
        for (int x = 0; x < inside.width(); ++x) {
            // Adding 0.5 rounds to nearest: 255 at opacity 0.5 gives 127.5, stored as 128.
            out[x] = static_cast<uchar>(in[x] * alpha + 0.5f);
        }
    }
    cast.coverage = sigma > 0 ? GlyphShadow::blurred(source, sigma) : source;
    return cast;
}
