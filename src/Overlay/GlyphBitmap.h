#pragma once

#include <QImage>
#include <QPainter>
#include <QSize>
#include <QSizeF>
#include <memory>

// A bitmap to draw one glyph or watermark into: premultiplied 8-bit RGBA in sRGB, starting fully
// transparent, of points × scale pixels rounded up (at least 1 each way), with a painter that
// draws in points (scaled by the backing scale) with antialiasing on and an explicit y direction.
//
// With YAxis::up the origin is the bottom-left corner of the pixel grid and y grows upwards; a
// fraction of a pixel left by rounding up the height lies at the top. With YAxis::down the origin
// is the top-left corner and y grows downwards.
class GlyphBitmap {
public:
    enum class YAxis { up, down };

    GlyphBitmap(QSizeF points, double scale, YAxis yAxis);
    ~GlyphBitmap();
    GlyphBitmap(const GlyphBitmap&) = delete;
    GlyphBitmap& operator=(const GlyphBitmap&) = delete;

    // ceil(points × scale) each way, at least 1.
    static QSize pixelSize(QSizeF points, double scale);

    // False when the bitmap could not be allocated; then nothing can be drawn or taken.
    bool isValid() const;
    double scale() const { return m_scale; }
    QSizeF pointSize() const { return m_points; }

    // The painter, active while the bitmap has not been taken.
    QPainter& painter();
    // Ends painting and hands over the image; the bitmap is empty afterwards.
    QImage takeImage();

private:
    QSizeF m_points;
    double m_scale;
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
};
