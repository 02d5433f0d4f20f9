/*
 * Holds one tile's bitmap, size, centre and assignment behind a single mutex; the accessors lock
 * for one field at a time, while picture() copies what a paint needs under one lock, so a move in
 * between cannot mix old and new values.
 */
#include "UI/WaveformBand/WaveformTileSlot.h"

std::optional<double> WaveformTileSlot::assignment() const {
    std::lock_guard lock(m_mutex);
    return m_assignment;
}

void WaveformTileSlot::setAssignment(std::optional<double> tileStart) {
    std::lock_guard lock(m_mutex);
    m_assignment = tileStart;
}

QImage WaveformTileSlot::image() const {
    std::lock_guard lock(m_mutex);
    return m_image;
}

void WaveformTileSlot::setImage(const QImage& image) {
    std::lock_guard lock(m_mutex);
    m_image = image;
}

QSizeF WaveformTileSlot::size() const {
    std::lock_guard lock(m_mutex);
    return m_size;
}

void WaveformTileSlot::setSize(QSizeF size) {
    std::lock_guard lock(m_mutex);
    m_size = size;
}

QPointF WaveformTileSlot::center() const {
    std::lock_guard lock(m_mutex);
    return m_center;
}

void WaveformTileSlot::setCenter(QPointF center) {
    std::lock_guard lock(m_mutex);
    m_center = center;
}

std::optional<WaveformTileSlot::Picture> WaveformTileSlot::picture() const {
    std::lock_guard lock(m_mutex);
    // A tile start without a bitmap also counts as nothing to draw, since the two are set by
    // separate calls.
    if (!m_assignment || m_image.isNull()) {
        return std::nullopt;
    }
    return Picture{m_image, m_size, m_center};
}

void WaveformTileSlot::release() {
    // Size and centre keep their old values; picture() yields nothing until both other fields are
    // set again.
    std::lock_guard lock(m_mutex);
    m_assignment.reset();
    m_image = QImage();
}
