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
    // Drawn in the painter's native format, whose blending has fast paths that do not hand
    // spans to worker threads; the bytes are reordered into RGBA once at the end.
    , m_image(pixelSize(points, scale), QImage::Format_ARGB32_Premultiplied) {
    if (m_image.isNull()) {
        return;
    }
    m_image.fill(0);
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
    QImage image = std::exchange(m_image, QImage());
    if (image.isNull()) {
        return image;
    }
    // 0xAARRGGBB words to R, G, B, A bytes (little-endian words: red and blue trade places);
    // premultiplied either way.
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        auto* __restrict line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 pixel = line[x];
            line[x] = (pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16);
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}
