#pragma once

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

// The panel behind a pocket's rows: marked as the place a drag would land, or as the ghost of
// the slot being dragged. The drop-target fill wins over the ghost look; a ghost's border stays
// dashed even while it is the drop target.
struct SlotPocketBackground {
    bool isDropTarget = false;
    bool isGhost = false;

    // Only the rows are dimmed, never the panel and its border.
    double contentOpacity() const { return isGhost ? 0.45 : 1.0; }
    // None: the panel is not filled.
    std::optional<QColor> fillColor() const;
    QColor strokeColor() const;
    bool isDashed() const { return isGhost; }

    bool operator==(const SlotPocketBackground&) const = default;

    // The rounded panel and its border, drawn inside the rectangle.
    void paint(QPainter& painter, const QRectF& bounds) const;
};
