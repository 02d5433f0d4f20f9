/*
 * Lays a child widget over a scroll area and strokes a rounded ring on it. The constructor makes
 * the widget an event filter on the area; from then on the area's resize, show and focus events
 * lead to follow(), which settles geometry, stacking and visibility together. The filter only
 * listens: the area still handles each of these events itself.
 */
#include "UI/Kit/ScrollAreaFocusRing.h"

#include "UI/Kit/ControlStyle.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

ScrollAreaFocusRing::ScrollAreaFocusRing(QAbstractScrollArea& area)
    : QWidget(&area)
    , m_area(&area) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    area.installEventFilter(this);
    // The area may already be shown and focused, with no event to come.
    follow();
}

bool ScrollAreaFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Show:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScrollAreaFocusRing::follow() {
    if (!m_area) {
        return;
    }
    const QWidget* window = m_area->window();
    const bool shows = m_area->hasFocus() && window != nullptr &&
                       window->testAttribute(Qt::WA_KeyboardFocusChange);
    setGeometry(m_area->rect());
    // Above the view, which the area puts in front of its other children as it lays them out.
    raise();
    setVisible(shows);
}

void ScrollAreaFocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double width = ControlStyle::focusRingWidth;
    // A pen's stroke is centred on its path, so the path moves in by half the width; otherwise the
    // outer half would be clipped.
    const QRectF ring = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(QPen(ControlStyle::focusColour(palette()), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(ring, 3, 3);
}
