#pragma once

#include "Overlay/RGBAColor.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <functional>

class QBrush;
class QPainter;
class QPainterPath;
class QPen;

// A soft shadow cast by what is drawn while it is set, as the glyph styles were designed with:
// its offset and blur are in device pixels and are not affected by the painter's transform. The
// offset is y-up whatever the painter's y direction, so (0, −o) falls downwards on the image.
//
// Casting draws the shape's coverage into a mask at device resolution, blurs it (Gaussian,
// σ = blur / 2, as three box passes whose cost does not grow with the radius), tints it with
// the colour and composites it at the offset; the caller then draws the shape itself.
class GlyphShadow {
public:
    GlyphShadow(RGBAColor color, QPointF offset, double blur);

    RGBAColor color() const { return m_color; }
    QPointF offset() const { return m_offset; }
    double blur() const { return m_blur; }

    // Casts the shadow of the filled path, then fills it.
    void fillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush) const;
    // Casts the shadow of the stroked path, then strokes it.
    void strokePath(QPainter& painter, const QPainterPath& path, const QPen& pen) const;
    // Casts the shadow of whatever `paint` draws through a painter with the same transform,
    // without drawing it. `deviceBounds` is where `paint` may draw, in device pixels.
    void cast(QPainter& painter, const QRectF& deviceBounds,
              const std::function<void(QPainter&)>& paint) const;

    // The Gaussian blur of a coverage mask, as an Alpha8 image of the same size: three box passes
    // each way, transparent beyond the edges. Callers leave a margin of marginFor(σ) pixels
    // around what they blur so that nothing is cut off.
    static QImage blurred(const QImage& alphaMask, double sigmaPixels);
    // How far (pixels) a blur of this σ spreads coverage.
    static int marginFor(double sigmaPixels);

private:
    RGBAColor m_color;
    QPointF m_offset;
    double m_blur;
};
