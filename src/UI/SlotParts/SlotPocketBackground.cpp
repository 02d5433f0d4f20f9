/*
 * Paints a pocket's panel from two flags. paint() asks fillColor() and strokeColor() for the look,
 * then lays down the rounded fill first and the border over it. Both colour methods test the drop
 * target before the ghost, so a pocket that is both takes the drop target's colours.
 */
#include "UI/SlotParts/SlotPocketBackground.h"

#include "UI/SlotParts/SlotPocket.h"

#include <QPainter>
#include <QPainterPath>

std::optional<QColor> SlotPocketBackground::fillColor() const {
    if (isDropTarget) {
        return SlotPocket::dropFill();
    }
    if (isGhost) {
        return std::nullopt;
    }
    return SlotPocket::fill();
}

QColor SlotPocketBackground::strokeColor() const {
    if (isDropTarget) {
        return SlotPocket::accent();
    }
    return isGhost ? SlotPocket::ghostStroke() : SlotPocket::stroke();
}

void SlotPocketBackground::paint(QPainter& painter, const QRectF& bounds) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (const auto fill = fillColor()) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, SlotPocket::cornerRadius, SlotPocket::cornerRadius);
        painter.fillPath(shape, *fill);
    }
    // Inset by half the line, so that the border never spills outside the pocket.
    constexpr double lineWidth = 1.0;
    QPen pen(strokeColor(), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (isDashed()) {
        // Qt counts dash lengths in pen widths: at width 1, dashes of 4 units and gaps of 3.
        pen.setDashPattern({4.0, 3.0});
        pen.setDashOffset(0);
    }
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF inner =
        bounds.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    painter.drawRoundedRect(inner, SlotPocket::cornerRadius - lineWidth / 2,
                            SlotPocket::cornerRadius - lineWidth / 2);
    painter.restore();
}
