#pragma once

#include <QRectF>

class QPainter;

// The vertical hairline that joins a pocket's version rows, 24 points from their left edge.
struct SlotVersionRail {
    static constexpr double lineX = 24;

    // Draws the line over the whole height of the rectangle.
    static void paint(QPainter& painter, const QRectF& bounds);
};
