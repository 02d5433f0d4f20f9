#include "Overlay/GlyphBitmap.h"

#include <QColorSpace>
#include <algorithm>
#include <cmath>

namespace {

int roundedUpPixels(double points, double scale) {
    const double pixels = std::ceil(points * scale);
    if (!(pixels >= 1)) {
        return 1; // also for NaN
    }
    // Beyond this QImage cannot allocate anyway; the bitmap then reports itself invalid.
    return static_cast<int>(std::min(pixels, 1.0e6));
}

} // namespace

QSize GlyphBitmap::pixelSize(QSizeF points, double scale) {
    return QSize(roundedUpPixels(points.width(), scale), roundedUpPixels(points.height(), scale));
}

GlyphBitmap::GlyphBitmap(QSizeF points, double scale, YAxis yAxis)
    : m_points(points)
    , m_scale(scale)
    , m_image(pixelSize(points, scale), QImage::Format_RGBA8888_Premultiplied) {
    if (m_image.isNull()) {
        return;
    }
    m_image.setColorSpace(QColorSpace::SRgb);
    m_image.fill(Qt::transparent);
    m_painter = std::make_unique<QPainter>(&m_image);
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (yAxis == YAxis::up) {
        m_painter->translate(0, m_image.height());
        m_painter->scale(scale, -scale);
    } else {
        m_painter->scale(scale, scale);
    }
}

GlyphBitmap::~GlyphBitmap() = default;

bool GlyphBitmap::isValid() const {
    return m_painter != nullptr;
}

QPainter& GlyphBitmap::painter() {
    return *m_painter;
}

QImage GlyphBitmap::takeImage() {
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
    return std::exchange(m_image, QImage());
}
