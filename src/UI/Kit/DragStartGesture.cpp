/*
 * Sorts one widget's mouse events into a drag or a click. The stored press position is the whole
 * state: a left press sets it, and starting a drag or releasing a button clears it, so whichever
 * comes first decides.
 */
#include "UI/Kit/DragStartGesture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

DragStartGesture::DragStartGesture(QWidget& widget, Actions actions)
    : QObject(&widget)
    , m_actions(std::move(actions)) {
    widget.installEventFilter(this);
}

bool DragStartGesture::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // The second press of a double click is a press like any other.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto& press = static_cast<const QMouseEvent&>(*event);
        if (press.button() == Qt::LeftButton) {
            m_pressPosition = press.position();
        }
        event->accept();
        return true;
    }
    case QEvent::MouseMove: {
        const auto& move = static_cast<const QMouseEvent&>(*event);
        event->accept();
        // Manhattan length adds both axes: with a drag distance of 10, a move of (6, 4) starts the
        // drag and (6, 3) does not.
        if (!m_pressPosition || (move.position() - *m_pressPosition).manhattanLength() <
                                    QApplication::startDragDistance()) {
            return true;
        }
        // Cleared before the callback, which may destroy this object, and so that later moves
        // cannot start a second drag.
        m_pressPosition.reset();
        if (m_actions.startDrag) {
            m_actions.startDrag();
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto& release = static_cast<const QMouseEvent&>(*event);
        // Read before the reset below, which would otherwise lose every click.
        const bool clicked = m_pressPosition && release.button() == Qt::LeftButton;
        m_pressPosition.reset();
        if (!m_actions.click) {
            return false;
        }
        event->accept();
        if (clicked) {
            m_actions.click(release.modifiers().testFlag(Qt::ControlModifier));
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
