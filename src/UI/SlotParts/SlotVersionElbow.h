#pragma once

#include <QWidget>

// The elbow in front of a version row: a horizontal hairline from 25 to 50 points at mid-height,
// which meets the rail's vertical line when both start at the same left edge.
class SlotVersionElbow : public QWidget {
public:
    static constexpr int width = 50;
    static constexpr int lineStart = 25;

    explicit SlotVersionElbow(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
