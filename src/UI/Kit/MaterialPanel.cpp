/*
 * Paints a translucent rounded plate behind whatever the widget holds, working out the corner
 * radius anew at each paint so that a capsule follows its height.
 */
#include "UI/Kit/MaterialPanel.h"

#include <QPainter>
#include <QPainterPath>

QColor MaterialPanel::fillColor() {
    return QColor(30, 30, 30, 200);
}

MaterialPanel::MaterialPanel(double cornerRadius, QWidget* parent)
    : QWidget(parent)
    , m_shape(Shape::roundedRectangle)
    , m_radius(cornerRadius) {
    setAttribute(Qt::WA_TranslucentBackground);
}

MaterialPanel::MaterialPanel(Shape shape, QWidget* parent)
    : QWidget(parent)
    , m_shape(shape)
    , m_radius(0) {
    setAttribute(Qt::WA_TranslucentBackground);
}

double MaterialPanel::cornerRadius() const {
    // A capsule 36 pixels high gets a radius of 18, which makes its ends half circles; m_radius is
    // not used for it.
    return m_shape == Shape::capsule ? height() / 2.0 : m_radius;
}

void MaterialPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    const double radius = cornerRadius();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), radius, radius);
    painter.drawPath(path);
}
