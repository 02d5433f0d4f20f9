#include "UI/Kit/DragStartGesture.h"

#include <QApplication>
#include <QMouseEvent>

void DragStartGesture::press(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) {
        m_pressPosition = event.position();
    }
}

bool DragStartGesture::takeDragStart(const QMouseEvent& event) {
    if (!m_pressPosition || (event.position() - *m_pressPosition).manhattanLength() <
                                QApplication::startDragDistance()) {
        return false;
    }
    m_pressPosition.reset();
    return true;
}
