/*
 * Paints a one-unit line in the rail's colour and lets mouse events through.
 */
#include "UI/SlotParts/SlotVersionElbow.h"

#include "UI/SlotParts/SlotPocket.h"

#include <QPainter>

SlotVersionElbow::SlotVersionElbow(QWidget* parent)
    : QWidget(parent) {
    setFixedWidth(width);
    setMinimumHeight(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SlotVersionElbow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Floored to a whole row: height 25 gives 12, not 12.5.
    const double middle = std::floor(height() / 2.0);
    painter.fillRect(QRectF(lineStart, middle, width - lineStart, 1), SlotPocket::railColor());
}
