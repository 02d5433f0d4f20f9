#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

// A borderless button whose label is one symbol alone, drawn by name in one colour. The chrome's
// icon buttons are all of this kind; they keep the symbol and colour they show, so that a change
// of either is one call and an equal call redraws nothing. The keyboard's focus, once the
// keyboard has moved it, is the application's ring round the button, light enough for the dark
// plates the light symbols stand on (the window's own where the symbol is dark).
//
// Main thread only.
class PlainIconButton : public QToolButton {
    Q_OBJECT
public:
    PlainIconButton(const QString& symbolName, double symbolSize, const QColor& color,
                    QWidget* parent = nullptr);

    void setSymbol(const QString& name, const QColor& color);
    const QString& symbolName() const { return m_symbolName; }
    const QColor& symbolColor() const { return m_symbolColor; }
    double symbolSize() const { return m_symbolSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbolName;
    QColor m_symbolColor;
    double m_symbolSize;
};
