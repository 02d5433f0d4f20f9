#pragma once

#include <QPointF>
#include <optional>

class QMouseEvent;

// A left-button press that becomes a drag once the pointer has moved the desktop's drag
// distance, as the slot lists' rows and pockets start theirs. The press is used up by the drag
// or ended by the release.
class DragStartGesture {
public:
    // A left-button press starts watching; other buttons leave the gesture as it is.
    void press(const QMouseEvent& event);
    // True once, when the pointer of a watched press has moved far enough; the press is then
    // used up, so one gesture starts one drag.
    bool takeDragStart(const QMouseEvent& event);
    // Whether a press is watched and not yet used up.
    bool isPressed() const { return m_pressPosition.has_value(); }
    void reset() { m_pressPosition.reset(); }

private:
    std::optional<QPointF> m_pressPosition;
};
