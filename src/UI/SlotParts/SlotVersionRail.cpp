/*
 * Fills a one-unit-wide strip in the rail colour, offset by lineX from the rectangle's left edge.
 */
#include "UI/SlotParts/SlotVersionRail.h"

#include "UI/SlotParts/SlotPocket.h"

#include <QPainter>

void SlotVersionRail::paint(QPainter& painter, const QRectF& bounds) {
    painter.fillRect(QRectF(bounds.left() + lineX, bounds.top(), 1, bounds.height()),
                     SlotPocket::railColor());
}
