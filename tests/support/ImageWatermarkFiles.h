#pragma once

#include "support/TestImages.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

// The watermark images of the controller and model tests, drawn here and written as real image
// files.
namespace ImageWatermarkFiles {

// A 1000 × 1000 logo: transparent but for an opaque 400 × 100 bar at (300, 450).
inline QImage logo() {
    QImage image(1000, 1000, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(300, 450, 400, 100, QColor(200, 30, 40));
    return image;
}

// An opaque 400 × 100 picture whose corners all differ: nothing to trim.
inline QImage photo() {
    QImage image(400, 100, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 255 / 399, y * 255 / 99, 90));
        }
    }
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format = "png") {
    return TestImages::encoded(image, format);
}

inline QString write(const QDir& folder, const QString& name, const QByteArray& bytes) {
    return TestImages::writeFile(folder.path(), name, bytes);
}

} // namespace ImageWatermarkFiles
