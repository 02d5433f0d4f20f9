#pragma once

#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

class QEvent;
class QWidget;

// The mouse handling of a row or pocket of the slot lists that can be dragged: a left-button
// press becomes a drag once the pointer has moved the desktop's drag distance, and, where the
// row can be chosen, a click when it is released before that. It watches the widget's mouse
// events (those its children pass on included), so the widget keeps no mouse handlers of its
// own. Every release ends the press; one press starts one drag at the most.
class DragStartGesture : public QObject {
public:
    struct Actions {
        // The widget may be retired while the drag runs: nothing of it, nor of the gesture, is
        // touched once this returns.
        std::function<void()> startDrag;
        // A left press released before it became a drag; `extending` when Control was held.
        // None: releases go on to the widget's parents.
        std::function<void(bool extending)> click;
    };

    DragStartGesture(QWidget& widget, Actions actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Actions m_actions;
    std::optional<QPointF> m_pressPosition;
};
