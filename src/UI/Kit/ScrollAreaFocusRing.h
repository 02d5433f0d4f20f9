#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;

// Shows that a scroll area has the keyboard's focus, which it takes so that the arrow and page
// keys scroll it: the area's own view covers it whole, so the ring is drawn over what it shows,
// along its inside edge, in ControlStyle's focus colour, once the keyboard has moved the focus
// there. It takes no clicks.
//
// Main thread only.
class ScrollAreaFocusRing : public QWidget {
    Q_OBJECT
public:
    // Becomes a child of the area and follows it from now on.
    explicit ScrollAreaFocusRing(QAbstractScrollArea& area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QAbstractScrollArea> m_area;
};
