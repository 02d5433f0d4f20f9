#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <mutex>
#include <optional>

// One reusable place for a tile bitmap in the waveform band: which tile it shows (the tile's
// timeline start, nothing while free), the bitmap, its size in points and its centre in the
// band. The main thread assigns it; the display tick moves it and the band's paint reads it,
// each under the slot's own lock.
class WaveformTileSlot {
public:
    struct Picture {
        QImage image;
        QSizeF size;
        QPointF center;
    };

    std::optional<double> assignment() const;
    void setAssignment(std::optional<double> tileStart);

    QImage image() const;
    void setImage(const QImage& image);
    QSizeF size() const;
    void setSize(QSizeF size);
    QPointF center() const;
    void setCenter(QPointF center);

    // Everything the paint needs, read at once; nothing while free.
    std::optional<Picture> picture() const;

    // Free: no tile, no bitmap.
    void release();

private:
    mutable std::mutex m_mutex;
    std::optional<double> m_assignment;
    QImage m_image;
    QSizeF m_size;
    QPointF m_center;
};
