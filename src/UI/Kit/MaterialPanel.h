#pragma once

#include <QWidget>

// The translucent dark plate every notice, bar and pill of the picture area sits on, so that
// its text stays readable over any picture. A rounded rectangle of the given corner radius, or a
// capsule (corner radius half the height) when asked for.
//
// Main thread only.
class MaterialPanel : public QWidget {
public:
    enum class Shape { roundedRectangle, capsule };

    // The plate's fill: dark and mostly opaque, so white text reads over a white frame.
    static QColor fillColor();

    MaterialPanel(double cornerRadius, QWidget* parent = nullptr);
    MaterialPanel(Shape shape, QWidget* parent = nullptr);

    Shape shape() const { return m_shape; }
    // The radius the plate is drawn with at its present size.
    double cornerRadius() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape m_shape;
    double m_radius;
};
