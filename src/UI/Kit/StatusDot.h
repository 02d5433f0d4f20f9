#pragma once

#include <QColor>
#include <QWidget>

// A small filled circle that shows a state by its colour: the HUI light, the waveform's state.
class StatusDot : public QWidget {
public:
    StatusDot(int diameter, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::transparent;
};
