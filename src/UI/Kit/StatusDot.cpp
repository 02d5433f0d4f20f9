/*
 * Paints a disc filling a fixed square and repaints only when the colour changes; until setColor
 * is called it is transparent.
 */
#include "UI/Kit/StatusDot.h"

#include <QPainter>

StatusDot::StatusDot(int diameter, QWidget* parent)
    : QWidget(parent) {
    setFixedSize(diameter, diameter);
}

void StatusDot::setColor(const QColor& color) {
    if (color != m_color) {
        m_color = color;
        update();
    }
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen would add a rim in its own colour.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()));
}
