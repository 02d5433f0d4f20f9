#include "Overlay/TimecodeOverlayCanvas.h"

#include <QPainter>
#include <QPainterPath>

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
    for (const TimecodeGlyphLayout::Placement& placement : layout.placements)
        painter.drawImage(placement.rect, placement.glyph.image);
    painter.restore();
}
