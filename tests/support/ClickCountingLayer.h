#pragma once

#include <QColor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

// A layer painted in one colour that counts the presses routed to it: a stand-in for the
// picture or for what lies behind it, telling where light is and who took a click.
class ClickCountingLayer : public QWidget {
public:
    explicit ClickCountingLayer(QColor colour, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_colour(colour) {}

    int presses = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter(this).fillRect(event->rect(), m_colour);
    }
    void mousePressEvent(QMouseEvent* event) override {
        ++presses;
        event->accept();
    }

private:
    QColor m_colour;
};
