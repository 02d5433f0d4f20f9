#pragma once

#include <QColor>
#include <QColorDialog>
#include <QPointer>
#include <QPushButton>

// A swatch of a colour that opens a colour chooser without an opacity control. Every colour
// the user picks in the open chooser is reported at once, so the picture follows the chooser;
// setting the colour from the program reports nothing.
class ColorWell : public QPushButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // The chooser while it is open; none otherwise.
    QColorDialog* dialog() const { return m_dialog; }

signals:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openDialog();

    QColor m_color = Qt::white;
    QPointer<QColorDialog> m_dialog;
};
