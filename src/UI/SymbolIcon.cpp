/*
 * Draws named symbols as vector shapes and packs them into pixmaps and icons. A table maps names
 * to functions that draw on a shared grid; draw() looks the name up and scales the painter,
 * pixmap() calls draw() on a transparent image, and icon() calls pixmap() for two densities. A
 * name outside the table gives no drawing, a null pixmap or an empty icon.
 */
#include "UI/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// Every symbol is drawn on a 24 × 24 grid; the painter is scaled to the requested size.
constexpr double grid = 24.0;

using Drawing = std::function<void(QPainter&, const QColor&)>;

// The width is in grid units and scales with the symbol: 2.0 at size 12 comes out 1 unit wide.
QPen linePen(const QColor& color, double width = 2.0) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

QPainterPath triangle() {
    QPainterPath path;
    path.moveTo(12, 3);
    path.lineTo(22, 20.5);
    path.lineTo(2, 20.5);
    path.closeSubpath();
    return path;
}

void film(QPainter& p, const QColor& c) {
    p.setPen(linePen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
    p.drawLine(QPointF(7.5, 4), QPointF(7.5, 20));
    p.drawLine(QPointF(16.5, 4), QPointF(16.5, 20));
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (double y : {6.5, 10.5, 14.5}) {
        p.drawRect(QRectF(4.5, y, 1.6, 2));
        p.drawRect(QRectF(17.9, y, 1.6, 2));
    }
}

void exclamationTriangleFill(QPainter& p, const QColor& c) {
    // The mark is cut out of the filled triangle, so it shows whatever is behind.
    QPainterPath mark;
    mark.addRoundedRect(QRectF(11, 8, 2, 7), 1, 1);
    mark.addEllipse(QPointF(12, 17.5), 1.2, 1.2);
    // The outline also follows the cut-out, so a wider pen narrows the mark: half of 1.5 takes
    // 0.75 from either side of the 2-wide bar.
    p.setPen(linePen(c, 1.5));
    p.setBrush(c);
    p.drawPath(triangle().subtracted(mark));
}

void exclamationTriangle(QPainter& p, const QColor& c) {
    p.setPen(linePen(c, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(triangle());
    p.drawLine(QPointF(12, 9), QPointF(12, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 17.3), 1.1, 1.1);
}

const std::map<QString, Drawing>& drawings() {
    // Built on the first call and shared afterwards; the map sorts by name, which sets the order
    // of knownNames().
    static const std::map<QString, Drawing> table{
        {QStringLiteral("film"), film},
        {QStringLiteral("exclamationmark.triangle.fill"), exclamationTriangleFill},
        {QStringLiteral("exclamationmark.triangle"), exclamationTriangle},
    };
    return table;
}

} // namespace

QStringList SymbolIcon::knownNames() {
    QStringList names;
    for (const auto& entry : drawings())
        names.append(entry.first);
    return names;
}

bool SymbolIcon::isKnown(const QString& name) {
    return drawings().contains(name);
}

void SymbolIcon::draw(QPainter& painter, const QString& name, double size, const QColor& color) {
    const auto found = drawings().find(name);
    if (found == drawings().end() || size <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / grid, size / grid);
    found->second(painter, color);
    painter.restore();
}

QPixmap SymbolIcon::pixmap(const QString& name, double pointSize, const QColor& color,
                           double devicePixelRatio) {
    if (!isKnown(name) || pointSize <= 0 || devicePixelRatio <= 0)
        return {};
    // In device pixels, rounded up: 13 points at ratio 1.5 is 19.5, so the side is 20.
    const int side = std::max(1, int(std::ceil(pointSize * devicePixelRatio)));
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is changed and returned.
        QPainter painter(&image);
        draw(painter, name, side, color);
    }
    // Set after drawing, because draw() was given the side in device pixels; with the ratio
    // already set, the painter would scale the symbol a second time.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon SymbolIcon::icon(const QString& name, double pointSize, const QColor& color) {
    if (!isKnown(name))
        return {};
    QIcon result;
    for (double ratio : {1.0, 2.0})
        result.addPixmap(pixmap(name, pointSize, color, ratio));
    return result;
}
