#include "Overlay/TimecodeOverlayCanvas.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

std::optional<TimecodeGlyphLayout> TimecodeOverlayCanvas::layout() const {
    if (!glyphSet)
        return std::nullopt;
    return TimecodeGlyphLayout::make(*glyphSet, timecode);
}

void TimecodeOverlayCanvas::draw(QPainter& painter, const QRectF& frame) const {
    const std::optional<TimecodeGlyphLayout> laidOut = layout();
    if (!laidOut)
        return;
    painter.save();
    painter.translate(frame.center() -
                      QPointF(laidOut->canvasSize.width() / 2, laidOut->canvasSize.height() / 2));
    draw(painter, *laidOut, glyphSet->background);
    painter.restore();
}

void TimecodeOverlayCanvas::draw(QPainter& painter, const TimecodeGlyphLayout& layout,
                                 const std::optional<GlyphBackgroundStyle>& background) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (background) {
        // Circular corners stand in for continuous ones; the radius is clamped to half the
        // shorter side like any rounded rectangle.
        QPainterPath plate;
        plate.addRoundedRect(layout.backgroundRect, background->cornerRadius,
                             background->cornerRadius);
        painter.fillPath(plate, background->color.toColor());
    }
    // An image rendered at the screen's scale is one device pixel at most larger than its rect
    // (its size was rounded up). It is copied pixel for pixel to the nearest device pixel: no
    // resampling softens it, and the copy is Qt's fast blend rather than a filtered transform,
    // which is many times slower. Any other image (a set made for another screen, a rotated
    // painter) is stretched into its rect.
    const QTransform device = painter.deviceTransform();
    const bool upright =
        device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
    const QTransform world = painter.worldTransform();
    const QTransform worldInDevicePixels = device.inverted() * world;
    for (const TimecodeGlyphLayout::Placement& placement : layout.placements) {
        const QImage& image = placement.glyph.image;
        const QRectF pixels = device.mapRect(placement.rect);
        if (upright && std::abs(pixels.width() - image.width()) < 1 &&
            std::abs(pixels.height() - image.height()) < 1 && image.devicePixelRatio() == 1) {
            painter.setWorldTransform(worldInDevicePixels);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QPointF(std::round(pixels.left()), std::round(pixels.top())), image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setWorldTransform(world);
        } else {
            painter.drawImage(placement.rect, image);
        }
    }
    painter.restore();
}
